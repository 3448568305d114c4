// The main window: a GtkWindow whose client-side title bar (a GtkHeaderBar with
// the standard buttons and no title) is painted in the page's background
// colour, so the strip above the web content looks like part of it.

#include "shell/window.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>

#include "app_icon_svg.hpp"
#include "lib/base/error_codes.hpp"
#include "lib/base/events.hpp"
#include "lib/config/location.hpp"
#include "lib/config/store.hpp"
#include "lib/runs/run_manager.hpp"
#include "shell/bridge.hpp"
#include "shell/gtk_glue.hpp"

namespace orvik::shell {

namespace {

constexpr int kInitialWidth = 1400;
constexpr int kInitialHeight = 860;
constexpr int kMinimumWidth = 360;
constexpr int kMinimumHeight = 480;
// #F7F9FC, the light theme's window colour, so a light page shows no change at start.
constexpr Colour kInitialColour{247 / 255.0, 249 / 255.0, 252 / 255.0, 1};

// CSS numbers must not follow the user's locale (a decimal comma breaks the sheet).
std::string css_number(double value) {
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    return std::string(buffer, end.ptr);
}

// GTK's CSS colours hold channels between 0 and 1 only, so that is where values
// outside the range end up.
std::string css_colour(double red, double green, double blue, double alpha) {
    auto percent = [](double channel) {
        return css_number(std::clamp(channel, 0.0, 1.0) * 100) + "%";
    };
    return "rgba(" + percent(red) + ", " + percent(green) + ", " + percent(blue) + ", " +
           css_number(std::clamp(alpha, 0.0, 1.0)) + ")";
}

// The application ends with its last window, so nothing more is needed to quit.
void on_destroy(GtkWidget*, gpointer data) {
    auto& desktop = *static_cast<Desktop*>(data);
    desktop.view = nullptr;
    desktop.window = nullptr;
}

// The icon from the theme once Orvik is installed; from inside the program
// when it runs from its build folder, where no theme knows it.
void set_application_icon(GtkWindow* window) {
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kApplicationIdentifier)) {
        gtk_window_set_icon_name(window, kApplicationIdentifier);
        return;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
    if (!loader) return;
    // Drawn at the largest size the window manager asks for; it scales down.
    gdk_pixbuf_loader_set_size(loader, 256, 256);
    const bool written = gdk_pixbuf_loader_write(
        loader, reinterpret_cast<const guchar*>(kAppIconSvg), sizeof kAppIconSvg - 1, nullptr);
    // A failed write has closed the loader already.
    const bool read = written && gdk_pixbuf_loader_close(loader, nullptr);
    if (GdkPixbuf* icon = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
        gtk_window_set_icon(window, icon);
    }
    g_object_unref(loader);
}

// The sheet that carries the window's colour and the colour it holds, kept
// with the window.
struct WindowSheet {
    GtkCssProvider* provider;
    std::string painted;
};
constexpr const char* kWindowSheetKey = "orvik-window-sheet";

WindowSheet* window_sheet(const Desktop& desktop) {
    if (!desktop.window) return nullptr;
    return static_cast<WindowSheet*>(g_object_get_data(G_OBJECT(desktop.window), kWindowSheetKey));
}

// window.close() in the page, or a WebDriver session closing its window.
void on_view_close(WebKitWebView*, gpointer data) { request_quit(*static_cast<Desktop*>(data)); }

// The title bar's close button and Ctrl+W: the window decides.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    request_quit(*static_cast<Desktop*>(data));
    // The window closes itself when it may; the toolkit must not.
    return TRUE;
}

}  // namespace

Status paint_window(Desktop& desktop, const Colour& c, bool with_view) {
    WindowSheet* sheet = window_sheet(desktop);
    if (!sheet || !desktop.view) return error_code("noWindow").with();
    if (with_view) {
        // The strip above the page and the page's own background change together.
        const GdkRGBA colour{std::clamp(c.red, 0.0, 1.0), std::clamp(c.green, 0.0, 1.0),
                             std::clamp(c.blue, 0.0, 1.0), std::clamp(c.alpha, 0.0, 1.0)};
        webkit_web_view_set_background_color(desktop.view, &colour);
    }
    if (!std::isfinite(c.red) || !std::isfinite(c.green) || !std::isfinite(c.blue) ||
        !std::isfinite(c.alpha)) {
        return error_code("colourNotFinite").with();
    }
    const std::string colour = css_colour(c.red, c.green, c.blue, c.alpha);
    // Loading a sheet restyles the whole window; the same colour again changes nothing.
    if (colour == sheet->painted) return ok_status();
    // The header bar also loses the theme's gradient, shadow and bottom rule, in
    // the focused and the backdrop state alike. Without a compositor the
    // client-side decoration is drawn solid: a band of resize border around
    // the window that the theme paints in its own colours, so it takes the
    // window colour too. (With a compositor the decoration is a transparent
    // margin with a shadow, which stays as the theme draws it.)
    // The theme draws the title buttons in its own (light) colours, faint on a
    // dark window: on a dark colour they take the interface's dark-theme
    // foreground (#f1f1f1), dimmed while the window is in the background.
    const double luminance = 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
    const std::string buttons =
        luminance < 0.5
            ? ".orvik-titlebar button, .orvik-titlebar button image { color: #f1f1f1; "
              "-gtk-icon-shadow: none; }\n"
              ".orvik-titlebar button:backdrop, .orvik-titlebar button:backdrop image { "
              "color: rgba(241, 241, 241, 0.6); }\n"
              ".orvik-titlebar button:hover { background-color: rgba(255, 255, 255, 0.12); "
              "background-image: none; border-color: transparent; box-shadow: none; }\n"
            : "";
    const std::string css =
        buttons + ".orvik-window, .orvik-window:backdrop { background-color: " + colour +
        "; background-image: none; }\n"
        ".orvik-titlebar, .orvik-titlebar:backdrop { background-color: " +
        colour + "; background-image: none; box-shadow: none; border-color: transparent; }\n" +
        ".orvik-window.solid-csd decoration, .orvik-window.solid-csd decoration:backdrop { "
        "background-color: " +
        colour + "; background-image: none; box-shadow: none; border-color: " + colour + "; }\n";
    GError* error = nullptr;
    if (!gtk_css_provider_load_from_data(sheet->provider, css.c_str(), -1, &error)) {
        std::string text = error->message;
        g_error_free(error);
        return error_code("paintFailed").with(text);
    }
    sheet->painted = colour;
    return ok_status();
}

void create_main_window(Desktop& desktop, WebKitWebView* view) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    desktop.window = GTK_WINDOW(window);
    desktop.view = view;
    // The application lives as long as it has this window; on Wayland the
    // window also takes its app id, which names the desktop entry.
    if (desktop.application) gtk_window_set_application(desktop.window, desktop.application);
    gtk_window_set_title(desktop.window, "");
    set_application_icon(desktop.window);
    gtk_window_set_resizable(desktop.window, TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "orvik-window");

    GtkWidget* header_bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_bar), TRUE);
    // An empty custom title keeps the bar from showing any title text.
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(header_bar),
                                    gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    gtk_style_context_add_class(gtk_widget_get_style_context(header_bar), "orvik-titlebar");
    gtk_window_set_titlebar(desktop.window, header_bar);

    auto* sheet = new WindowSheet{gtk_css_provider_new(), {}};
    g_object_set_data_full(G_OBJECT(window), kWindowSheetKey, sheet, [](gpointer data) {
        auto* owned = static_cast<WindowSheet*>(data);
        g_object_unref(owned->provider);
        delete owned;
    });
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window),
                                              GTK_STYLE_PROVIDER(sheet->provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    // The minimum belongs to the web content, not to the window with its title
    // bar: the page is what must never be smaller than 360 × 480.
    gtk_widget_set_size_request(GTK_WIDGET(view), kMinimumWidth, kMinimumHeight);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    paint_window(desktop, kInitialColour, true);

    // The default size is that of the content below the header bar.
    gtk_window_set_default_size(desktop.window, kInitialWidth, kInitialHeight);

    connect_signal(window, "destroy", on_destroy, &desktop);
    connect_signal(view, "close", on_view_close, &desktop);
    connect_signal(window, "delete-event", on_delete, &desktop);
    gtk_widget_show_all(window);
    gtk_window_present(desktop.window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
}

void request_quit(Desktop& desktop) {
    if (!desktop.window) return;
    const std::size_t running = runs::process_runs().running_count();
    if (running == 0 || desktop.quitting) {
        gtk_widget_destroy(GTK_WIDGET(desktop.window));
        return;
    }
    // Asked once: closing again means it.
    if (desktop.asking_to_quit) {
        stop_runs_and_quit(desktop);
        return;
    }
    desktop.asking_to_quit = true;
    emit_to_page(desktop, kQuitRequestedEvent, nlohmann::json{{"running", running}});
}

void stop_runs_and_quit(Desktop& desktop) {
    if (desktop.quitting) return;
    desktop.quitting = true;
    desktop.asking_to_quit = false;
    // Stopping may take the whole grace of a run that ignores SIGTERM; the
    // window keeps drawing meanwhile and closes once every run has ended.
    std::thread([&desktop] {
        runs::process_runs().stop_all(std::chrono::seconds(5));
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto& owner = *static_cast<Desktop*>(data);
                if (owner.window) gtk_widget_destroy(GTK_WIDGET(owner.window));
                return G_SOURCE_REMOVE;
            },
            &desktop);
    }).detach();
}

}  // namespace orvik::shell
