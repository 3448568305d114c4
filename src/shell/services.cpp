// The shell's own services, called by the page through __ORVIK__.shell():
// native dialogs, the opener, the version, the home directory, the window colour,
// and what the settings dialog shows about programs on this machine.

#include <utility>

#include "lib/applications.hpp"
#include "shell/desktop.hpp"
#include "shell/gtk_glue.hpp"

namespace orvik::shell {

using nlohmann::json;

namespace {

// Options of the page are read leniently: a key of the wrong type counts as absent.
bool flag(const json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

std::string text(const json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// [{name, extensions: ["json"]}] → GTK filters; "*" matches every file.
void add_filters(GtkFileChooser* chooser, const json& args) {
    auto filters = args.find("filters");
    if (filters == args.end() || !filters->is_array()) return;
    for (const json& entry : *filters) {
        if (!entry.is_object()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        const std::string name = text(entry, "name");
        if (!name.empty()) gtk_file_filter_set_name(filter, name.c_str());
        auto extensions = entry.find("extensions");
        if (extensions != entry.end() && extensions->is_array()) {
            for (const json& extension : *extensions) {
                if (!extension.is_string()) continue;
                const std::string suffix = extension;
                gtk_file_filter_add_pattern(filter, suffix == "*" ? "*" : ("*." + suffix).c_str());
            }
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

struct DialogCall {
    bool multiple;
    Reply reply;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* call = static_cast<DialogCall*>(data);
    json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (call->multiple) {
            answer = json::array();
            GSList* names = gtk_file_chooser_get_filenames(chooser);
            for (GSList* item = names; item; item = item->next) {
                answer.push_back(static_cast<char*>(item->data));
            }
            g_slist_free_full(names, g_free);
        } else if (char* name = gtk_file_chooser_get_filename(chooser)) {
            answer = name;
            g_free(name);
        }
    }
    call->reply.resolve(answer);
    delete call;
    g_object_unref(dialog);
}

// Dialogs answer later: the page's promise waits while the window's loop runs on.
void show_dialog(Desktop& desktop, GtkFileChooserAction action, const json& args, Reply reply) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, desktop.window, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    const bool multiple =
        action == GTK_FILE_CHOOSER_ACTION_OPEN || action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
            ? flag(args, "multiple")
            : false;
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        const std::string suggested = text(args, "defaultPath");
        if (g_path_is_absolute(suggested.c_str())) {
            char* folder = g_path_get_dirname(suggested.c_str());
            char* name = g_path_get_basename(suggested.c_str());
            gtk_file_chooser_set_current_folder(chooser, folder);
            gtk_file_chooser_set_current_name(chooser, name);
            g_free(folder);
            g_free(name);
        } else if (!suggested.empty()) {
            gtk_file_chooser_set_current_name(chooser, suggested.c_str());
        }
    }
    if (action != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) add_filters(chooser, args);
    connect_signal(dialog, "response", on_dialog_response,
                   new DialogCall{multiple, std::move(reply)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

CommandResult set_background(Desktop& desktop, const CommandArgs& args) {
    auto colour = colour_argument(args);
    if (!colour) return fail(colour.error());
    return null_or_error(paint_backgrounds(desktop, colour.value()));
}

json path_or_null(const std::optional<std::string>& path) { return path ? json(*path) : json(nullptr); }

CommandResult desktop_entry(const CommandArgs& args) {
    auto path = args.string("path");
    if (!path) return fail(path.error());
    auto entry = read_desktop_entry(path.value());
    if (!entry) return fail(entry.error());
    return json{{"name", entry->name}, {"exec", entry->exec}, {"program", entry->program}, {"args", entry->args}};
}

}  // namespace

void run_shell_service(Desktop& desktop, const std::string& service, const json& raw_args,
                       Reply reply) {
    const CommandArgs args(service, raw_args);
    if (service == "dialog.open") {
        show_dialog(desktop,
                    flag(args.raw(), "directory") ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN,
                    args.raw(), std::move(reply));
        return;
    }
    if (service == "dialog.save") {
        show_dialog(desktop, GTK_FILE_CHOOSER_ACTION_SAVE, args.raw(), std::move(reply));
        return;
    }
    CommandResult result = fail("Service " + service + " not found");
    if (service == "app.version") {
        result = json(ORVIK_VERSION);
    } else if (service == "app.homeDir") {
        // GLib reads $HOME first, as the rest of the program does for "~".
        result = json(std::string(g_get_home_dir()));
    } else if (service == "terminal.system") {
        result = path_or_null(system_terminal_program());
    } else if (service == "path.resolve") {
        auto command = args.string("command");
        result = command ? CommandResult(path_or_null(resolve_command(command.value())))
                         : CommandResult(fail(command.error()));
    } else if (service == "desktopEntry.read") {
        result = desktop_entry(args);
    } else if (service == "window.setBackgroundColor") {
        result = set_background(desktop, args);
    } else if (service == "opener.openUrl") {
        auto url = args.string("url");
        result = url ? null_or_error(open_url(url.value())) : CommandResult(fail(url.error()));
    } else if (service == "opener.openPath") {
        auto path = args.string("path");
        result = path ? null_or_error(open_path(path.value())) : CommandResult(fail(path.error()));
    }
    reply.settle(result);
}

}  // namespace orvik::shell
