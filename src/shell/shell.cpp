// Start-up of the desktop program: the core's state and commands, the window
// with its web view, the bridge, and then the agent server, which is started
// without waiting; after that GTK's main loop runs until the window closes.

#include "shell/shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "lib/startup.hpp"
#include "shell/desktop.hpp"
#include "shell/gtk_glue.hpp"

namespace orvik::shell {

namespace {

constexpr const char* kNoDisplay =
    "no display found (DISPLAY / WAYLAND_DISPLAY unset); use --headless to run only the agent "
    "server\n";

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The set_window_background_color command needs the window, so the shell adds it.
void add_window_commands(Desktop& desktop) {
    desktop.commands.add(
        "set_window_background_color", [&desktop](const CommandArgs& args) -> CommandResult {
            auto colour = colour_argument(args);
            if (!colour) return fail(colour.error());
            const Colour c = colour.value();
            return null_or_error(paint_window_background(desktop, c.red, c.green, c.blue, c.alpha));
        });
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto& desktop = *static_cast<Desktop*>(data);
    // The session drives the one main window; there are no others to give it.
    if (desktop.automation_view_handed_out || !desktop.view) return nullptr;
    desktop.automation_view_handed_out = true;
    return desktop.view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Orvik");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    connect_signal(session, "create-web-view", on_create_web_view, data);
}

WebKitWebView* create_web_view(Desktop& desktop, WebKitWebContext* context) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    install_bridge(desktop, content);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // A view that a WebDriver session may drive has to be built as such.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
        settings, "is-controlled-by-automation", desktop.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    return view;
}

}  // namespace

int run_desktop(const Options& options) {
    if (!has_display()) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    g_set_prgname("orvik");
    g_set_application_name("Orvik");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("orvik: fatal: cannot open the display\n", stderr);
        return 1;
    }

    // Lives as long as the process: the agent server thread keeps its emitter
    // after the window has closed, until the process ends.
    auto* desktop = new Desktop();
    desktop->automation = options.automation;
    AppCore core = make_app_core();
    desktop->mcp_state = std::move(core.mcp_state);
    desktop->commands = std::move(core.commands);
    add_window_commands(*desktop);

    WebKitWebContext* context = webkit_web_context_get_default();
    install_scheme(context);
    if (options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        connect_signal(context, "automation-started", on_automation_started, desktop);
    }

    WebKitWebView* view = create_web_view(*desktop, context);
    if (!view) {
        std::fputs("orvik: fatal: cannot create the web view\n", stderr);
        return 1;
    }
    create_main_window(*desktop, view);
    install_navigation_policy(*desktop);
    install_file_drop(*desktop);
    webkit_web_view_load_uri(view, kEntryUri);

    mcp::start_mcp_server(mcp::default_app_handle(cross_thread_emitter(*desktop)),
                          desktop->mcp_state);

    gtk_main();
    return 0;
}

}  // namespace orvik::shell
