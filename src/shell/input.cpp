// Keyboard and pointer conventions of a desktop program around the web view.
//
// Ctrl+Q quits and Ctrl+W closes the window. They are application
// accelerators, which GTK tries before the focused widget sees the key, so
// they work wherever the focus is in the page.
//
// WebKit's own context menu (Back, Forward, Reload, Open Link…) belongs to a
// browser and never shows over the interface. Inside an editable field the
// usual editing entries stay, and over selected text Copy stays. The page's
// own context menus are not affected: WebKit only asks for its menu when the
// page left the contextmenu event alone.

#include "shell/input.hpp"

#include <algorithm>
#include <iterator>

#include "shell/gtk_glue.hpp"

namespace orvik::shell {

namespace {

// What a text field's menu offers: editing, spelling, input methods, emoji.
constexpr WebKitContextMenuAction kEditingActions[] = {
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
    WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
    WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU,
    WEBKIT_CONTEXT_MENU_ACTION_BOLD,
    WEBKIT_CONTEXT_MENU_ACTION_ITALIC,
    WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE,
    WEBKIT_CONTEXT_MENU_ACTION_OUTLINE,
};
constexpr WebKitContextMenuAction kSelectionActions[] = {WEBKIT_CONTEXT_MENU_ACTION_COPY};

bool is_separator(WebKitContextMenuItem* item) {
    return webkit_context_menu_item_is_separator(item);
}

// Keeps the items whose action is one of `kept`, and separators only where
// they still separate two kept items.
template <std::size_t N>
void keep_only(WebKitContextMenu* menu, const WebKitContextMenuAction (&kept)[N]) {
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* node = items; node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        if (is_separator(item)) continue;
        const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
        if (std::find(std::begin(kept), std::end(kept), action) == std::end(kept)) {
            webkit_context_menu_remove(menu, item);
        }
    }
    g_list_free(items);

    WebKitContextMenuItem* previous = nullptr;
    items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* node = items; node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        const bool leading = previous == nullptr || is_separator(previous);
        if (is_separator(item) && (leading || node->next == nullptr)) {
            webkit_context_menu_remove(menu, item);
        } else {
            previous = item;
        }
    }
    g_list_free(items);
    // A separator left at the end once the items after it went.
    const guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0) {
        WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, count - 1);
        if (is_separator(last)) webkit_context_menu_remove(menu, last);
    }
}

// TRUE keeps WebKit from showing any menu.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
    if (webkit_hit_test_result_context_is_editable(hit)) {
        keep_only(menu, kEditingActions);
    } else if (webkit_hit_test_result_context_is_selection(hit)) {
        keep_only(menu, kSelectionActions);
    } else {
        return TRUE;
    }
    return webkit_context_menu_get_n_items(menu) == 0;
}

void on_quit(GSimpleAction*, GVariant*, gpointer data) {
    auto& desktop = *static_cast<Desktop*>(data);
    // Destroying the window ends the application like closing it does, and
    // lets WebKit end its helper processes in order; with runs alive the
    // window asks first.
    if (desktop.window) {
        request_quit(desktop);
    } else if (desktop.application) {
        g_application_quit(G_APPLICATION(desktop.application));
    }
}

void on_close(GSimpleAction*, GVariant*, gpointer data) {
    request_quit(*static_cast<Desktop*>(data));
}

void on_startup(GApplication* application, gpointer data) {
    const GActionEntry entries[] = {
        {"quit", on_quit, nullptr, nullptr, nullptr, {}},
        {"close", on_close, nullptr, nullptr, nullptr, {}},
    };
    g_action_map_add_action_entries(G_ACTION_MAP(application), entries, G_N_ELEMENTS(entries),
                                    data);
    auto* gtk_application = GTK_APPLICATION(application);
    const char* const quit_keys[] = {"<Primary>q", nullptr};
    const char* const close_keys[] = {"<Primary>w", nullptr};
    gtk_application_set_accels_for_action(gtk_application, "app.quit", quit_keys);
    gtk_application_set_accels_for_action(gtk_application, "app.close", close_keys);
}

}  // namespace

void install_application_shortcuts(GtkApplication* application, Desktop& desktop) {
    connect_signal(application, "startup", on_startup, &desktop);
}

void install_input_conventions(Desktop& desktop) {
    connect_signal(desktop.view, "context-menu", on_context_menu, &desktop);
}

}  // namespace orvik::shell
