// Files and folders dropped on the window from outside reach the page as the
// event orvik://file-drop {paths: [absolute local paths]}.
//
// WebKit asks for the drag's data while the pointer moves over the page as
// well as at the drop, so data alone does not mean a drop: the paths are
// remembered per drag and sent once, when both the drop and its data have
// arrived, in whichever order. Our handlers run before WebKit's own and return
// FALSE, so WebKit's handling (and the page's own dragging) is untouched.

#include "shell/file_drop.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/gtk_glue.hpp"

namespace orvik::shell {

namespace {

// An OS-level drag in progress over the web view; lives as long as the view.
struct Drag {
    Desktop* desktop = nullptr;
    GdkDragContext* context = nullptr;
    std::optional<std::vector<std::string>> paths;
    bool dropped = false;
    bool delivered = false;
};

void follow(Drag& drag, GdkDragContext* context) {
    if (drag.context == context) return;
    drag.context = context;
    drag.paths.reset();
    drag.dropped = false;
    drag.delivered = false;
}

void deliver_if_complete(Drag& drag) {
    if (!drag.dropped || !drag.paths || drag.delivered) return;
    drag.delivered = true;
    const std::vector<std::string> paths = std::move(*drag.paths);
    // Forget the drag: GDK may hand the next drag a context at the same address.
    drag.context = nullptr;
    drag.paths.reset();
    if (!paths.empty())
        emit_to_page(*drag.desktop, kFileDropEvent, nlohmann::json{{"paths", paths}});
}

void on_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                      guint, guint, gpointer user_data) {
    auto& drag = *static_cast<Drag*>(user_data);
    follow(drag, context);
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
    drag.paths = std::move(paths);
    deliver_if_complete(drag);
}

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer user_data) {
    auto& drag = *static_cast<Drag*>(user_data);
    follow(drag, context);
    drag.dropped = true;
    deliver_if_complete(drag);
    return FALSE;
}

}  // namespace

void install_file_drop(Desktop& desktop) {
    auto* drag = new Drag();
    drag->desktop = &desktop;
    g_object_set_data_full(G_OBJECT(desktop.view), "orvik-drag", drag,
                           [](gpointer data) { delete static_cast<Drag*>(data); });
    connect_signal(desktop.view, "drag-data-received", on_data_received, drag);
    connect_signal(desktop.view, "drag-drop", on_drop, drag);
}

}  // namespace orvik::shell
