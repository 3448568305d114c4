// Start-up of the desktop program: the core's state and the page's verbs, the window
// with its web view, the bridge, and then the agent server, which is started
// without waiting; after that the application's main loop runs until the
// window closes.
//
// The program is a GtkApplication with the id app.orvik.launcher. On a session
// bus that makes it one instance per session: a second start hands its
// activation to the running one, which raises its window, and then exits
// instead of opening a window of its own that would fight over the agent
// server's port. Without a session bus GLib runs every start on its own.

#include "shell/shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "lib/config/location.hpp"
#include "lib/config/store.hpp"
#include "lib/system/rendering.hpp"
#include "page/page_verbs.hpp"
#include "shell/bridge.hpp"
#include "shell/desktop.hpp"
#include "shell/file_drop.hpp"
#include "shell/gtk_glue.hpp"
#include "shell/input.hpp"
#include "shell/navigation.hpp"
#include "shell/scheme.hpp"
#include "shell/services.hpp"
#include "shell/window.hpp"

namespace orvik::shell {

namespace {

constexpr const char* kHeadlessHint = "; use --headless to run only the agent server\n";
// How often the window's start-up looks whether the agent server has bound or failed.
constexpr guint kStatusPollMs = 20;

// The running program: the window's shared state and start-up's own flags.
struct Program {
    Desktop desktop;
    // Whether the first activation has built the window (it happens once).
    bool started = false;
    // The process's exit status when the application ends without an error of its own.
    int exit_status = 0;
    // A WebDriver session is given the one main window, once.
    bool automation_view_handed_out = false;
};

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// "WAYLAND_DISPLAY=wayland-0 / DISPLAY=:99": the displays that were tried.
std::string displays_tried() {
    std::string tried;
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        if (!tried.empty()) tried += " / ";
        tried += std::string(name) + "=" + value;
    }
    return tried;
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto& program = *static_cast<Program*>(data);
    // The session drives the one main window; there are no others to give it.
    if (program.automation_view_handed_out || !program.desktop.view) return nullptr;
    program.automation_view_handed_out = true;
    return program.desktop.view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Orvik");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    connect_signal(session, "create-web-view", on_create_web_view, data);
}

// WebKit's cache and stored data go under the application id, beside the
// configuration folder's name, rather than under the program's name.
WebKitWebContext* create_web_context() {
    gchar* cache = g_build_filename(g_get_user_cache_dir(), kApplicationIdentifier, nullptr);
    gchar* data = g_build_filename(g_get_user_data_dir(), kApplicationIdentifier, nullptr);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-cache-directory", cache, "base-data-directory", data, nullptr);
    g_free(cache);
    g_free(data);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return context;
}

WebKitWebView* create_web_view(Desktop& desktop, WebKitWebContext* context) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    install_bridge(desktop, content);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Without a graphics processor, compositing runs on a software OpenGL and
    // every frame (a scroll step, a keystroke) costs hundreds of milliseconds;
    // painting straight into the window keeps the board responsive there.
    // WebKit's own WEBKIT_DISABLE_COMPOSITING_MODE still decides when set.
    const bool told = g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") != nullptr;
    const bool chosen = !told && paint_without_compositing(g_getenv("LIBGL_ALWAYS_SOFTWARE"));
    if (chosen) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    // Painted without compositing, every frame of an endless animation repaints the
    // bounding box of everything that changed in it; the page tones such animations down.
    if (told || chosen) tell_page_it_paints_in_software(content);
    // A view that a WebDriver session may drive has to be built as such.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
        settings, "is-controlled-by-automation", desktop.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    return view;
}

// Prints the agent server's status line once, as soon as the server has
// bound its port or given up, so a user starting Orvik from a terminal sees
// where agents connect, as with --headless.
void report_mcp_status(Desktop& desktop) {
    g_timeout_add(
        kStatusPollMs,
        [](gpointer data) -> gboolean {
            const auto& polled = *static_cast<Desktop*>(data);
            const auto line = mcp::status_line(mcp::get_mcp_status(*polled.mcp_state));
            if (!line) return G_SOURCE_CONTINUE;
            std::fprintf(stderr, "%s\n", line->c_str());
            std::fflush(stderr);
            return G_SOURCE_REMOVE;
        },
        &desktop);
}

// The first activation builds everything; a later one, from a second start
// on the same session bus, only brings the window to the front.
void on_activate(GApplication* application, gpointer data) {
    auto& program = *static_cast<Program*>(data);
    Desktop& desktop = program.desktop;
    if (desktop.window) {
        gtk_window_present(desktop.window);
        return;
    }
    if (program.started) return;
    program.started = true;
    desktop.application = GTK_APPLICATION(application);

    // The agent server's status exists before anything can ask for it.
    desktop.mcp_state = mcp::make_mcp_state();
    desktop.verbs =
        make_page_verbs(cross_thread_emitter(desktop), desktop.mcp_state, window_verbs(desktop));

    WebKitWebContext* context = create_web_context();
    desktop.context = context;
    install_scheme(context);
    if (desktop.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        connect_signal(context, "automation-started", on_automation_started, &program);
    }

    WebKitWebView* view = create_web_view(desktop, context);
    if (!view) {
        std::fputs("orvik: fatal: cannot create the web view\n", stderr);
        program.exit_status = 1;
        return;
    }
    create_main_window(desktop, view);
    install_navigation_policy(desktop);
    install_file_drop(desktop);
    install_input_conventions(desktop);
    webkit_web_view_load_uri(view, kEntryUri);

    mcp::start_mcp_server(mcp::default_app_handle(cross_thread_emitter(desktop)),
                          desktop.mcp_state);
    report_mcp_status(desktop);
}

}  // namespace

int run_desktop(const Options& options) {
    if (!has_display()) {
        std::fprintf(stderr, "no display found (DISPLAY / WAYLAND_DISPLAY unset)%s", kHeadlessHint);
        return 1;
    }
    g_set_prgname("orvik");
    g_set_application_name("Orvik");
    // Opening the display here, before the application starts, turns a display
    // that is named but cannot be reached into the same one line as no display
    // at all, instead of GTK's abort.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display found (cannot open %s)%s", displays_tried().c_str(),
                     kHeadlessHint);
        return 1;
    }

    // Lives as long as the process: the agent server thread keeps its emitter
    // after the window has closed, until the process ends.
    auto* program = new Program();
    program->desktop.automation = options.automation;

    // A window driven by WebDriver is a test's own: it must neither raise a
    // user's running Orvik instead of opening, nor be raised by one.
    const GApplicationFlags flags =
        options.automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
    GtkApplication* application = gtk_application_new(kApplicationIdentifier, flags);
    connect_signal(application, "activate", on_activate, program);
    install_application_shortcuts(application, program->desktop);
    // The command line is ours (main.cpp), so GApplication sees none of it.
    const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
    g_object_unref(application);
    return status != 0 ? status : program->exit_status;
}

}  // namespace orvik::shell
