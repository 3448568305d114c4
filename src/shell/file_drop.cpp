// Files and folders dropped on the window from outside reach the page as the
// event orvik://file-drop {paths: [absolute local paths]}.
//
// WebKit asks for the drag's data while the pointer moves over the page as
// well as at the drop, so data alone does not mean a drop: the paths are
// remembered per drag and sent once, when both the drop and its data have
// arrived, in whichever order. Our handlers run before WebKit's own and return
// FALSE, so WebKit's handling (and the page's own dragging) is untouched.

#include <utility>

#include "shell/desktop.hpp"
#include "shell/gtk_glue.hpp"

namespace orvik::shell {

namespace {

void follow(Desktop& desktop, GdkDragContext* context) {
    if (desktop.drag == context) return;
    desktop.drag = context;
    desktop.drag_paths.reset();
    desktop.drag_dropped = false;
    desktop.drag_delivered = false;
}

void deliver_if_complete(Desktop& desktop) {
    if (!desktop.drag_dropped || !desktop.drag_paths || desktop.drag_delivered) return;
    desktop.drag_delivered = true;
    const std::vector<std::string> paths = std::move(*desktop.drag_paths);
    // Forget the drag: GDK may hand the next drag a context at the same address.
    desktop.drag = nullptr;
    desktop.drag_paths.reset();
    if (!paths.empty()) emit_to_page(desktop, kFileDropEvent, nlohmann::json{{"paths", paths}});
}

void on_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                      guint, guint, gpointer user_data) {
    auto& desktop = *static_cast<Desktop*>(user_data);
    follow(desktop, context);
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return;
    std::vector<std::string> paths;
    for (gchar** uri = uris; *uri; ++uri) {
        // Only local files have a path the core can use; other URIs are skipped.
        if (char* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            if (g_path_is_absolute(path)) paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    desktop.drag_paths = std::move(paths);
    deliver_if_complete(desktop);
}

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer user_data) {
    auto& desktop = *static_cast<Desktop*>(user_data);
    follow(desktop, context);
    desktop.drag_dropped = true;
    deliver_if_complete(desktop);
    return FALSE;
}

}  // namespace

void install_file_drop(Desktop& desktop) {
    connect_signal(desktop.view, "drag-data-received", on_data_received, &desktop);
    connect_signal(desktop.view, "drag-drop", on_drop, &desktop);
}

}  // namespace orvik::shell
