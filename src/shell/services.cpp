// The page's verbs that need the window itself: native dialogs, the opener,
// the home directory and the window colour. The table of every verb, with
// these among them, is src/page/page_verbs.cpp.

#include "shell/services.hpp"

#include <memory>
#include <utility>

#include "shell/gtk_glue.hpp"
#include "shell/opener.hpp"
#include "shell/window.hpp"

namespace orvik::shell {

using nlohmann::json;

namespace {

// Options of the page are read leniently: a key of the wrong type counts as absent.
bool flag(const json& args, const char* key) {
    auto it = args.find(key);
    // On JSON that is not an object, find() gives end(), so null or array args read as false
    // instead of raising an error.
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

std::string text(const json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// [{name, extensions: ["json"]}] → GTK filters; "*" matches every file.
void add_filters(GtkFileChooser* chooser, const json& args) {
    auto filters = args.find("filters");
    // Without a filter list the chooser gets no filter, so it shows every file.
    if (filters == args.end() || !filters->is_array()) return;
    for (const json& entry : *filters) {
        if (!entry.is_object()) continue;
        // The filter starts with a floating reference that the chooser takes over in add_filter,
        // so it is not unreferenced here.
        GtkFileFilter* filter = gtk_file_filter_new();
        const std::string name = text(entry, "name");
        if (!name.empty()) gtk_file_filter_set_name(filter, name.c_str());
        auto extensions = entry.find("extensions");
        if (extensions != entry.end() && extensions->is_array()) {
            for (const json& extension : *extensions) {
                if (!extension.is_string()) continue;
                const std::string suffix = extension;
                // "json" becomes "*.json", but "*" is passed on as it is, since "*.*" would leave
                // out names without a dot.
                gtk_file_filter_add_pattern(filter, suffix == "*" ? "*" : ("*." + suffix).c_str());
            }
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// What the response handler needs after show_dialog has returned. It is allocated there and
// deleted by on_dialog_response.
struct DialogCall {
    bool multiple;
    AnswerLater answer;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* call = static_cast<DialogCall*>(data);
    // Null stays the answer when the user cancels or closes the dialog. Otherwise the page gets
    // one path as a string, or an array of paths if "multiple" was in force, even when just one
    // was picked.
    json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (call->multiple) {
            answer = json::array();
            GSList* names = gtk_file_chooser_get_filenames(chooser);
            for (GSList* item = names; item; item = item->next) {
                // The JSON value copies each name, so the list and its strings can be freed
                // afterwards.
                answer.push_back(static_cast<char*>(item->data));
            }
            g_slist_free_full(names, g_free);
        } else if (char* name = gtk_file_chooser_get_filename(chooser)) {
            answer = name;
            g_free(name);
        }
    }
    call->answer(answer);
    delete call;
    // Drops the reference that show_dialog got from gtk_file_chooser_native_new. Nothing else here
    // releases the dialog.
    g_object_unref(dialog);
}

// Dialogs answer later: the page's promise waits while the window's loop runs on.
void show_dialog(Desktop& desktop, GtkFileChooserAction action, const json& args,
                 AnswerLater answer) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, desktop.window, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // GTK does not allow multiple selection when saving, so the page's flag is ignored there and a
    // save answers with a single path.
    const bool multiple =
        action == GTK_FILE_CHOOSER_ACTION_OPEN || action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
            ? flag(args, "multiple")
            : false;
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        const std::string suggested = text(args, "defaultPath");
        // "/home/a/out.json" sets the folder to "/home/a" and the name to "out.json". A bare
        // "out.json" sets the name alone and leaves the folder to GTK.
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
    // The handler now owns the DialogCall and the dialog reference. Connecting comes before
    // showing, so no response can be missed.
    connect_signal(dialog, "response", on_dialog_response,
                   new DialogCall{multiple, std::move(answer)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

// Several of these verbs hold a reference to `desktop`, so it must outlive the returned table.
WindowVerbs window_verbs(Desktop& desktop) {
    WindowVerbs verbs;
    verbs.paint = [&desktop](const Colour& colour, bool with_view) {
        return paint_window(desktop, colour, with_view);
    };
    verbs.open_dialog = [&desktop](const CommandArgs& args, AnswerLater answer) {
        // The arguments are read before show_dialog returns; only `answer` is kept until the user
        // responds.
        show_dialog(desktop,
                    flag(args.raw(), "directory") ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN,
                    args.raw(), std::move(answer));
    };
    verbs.save_dialog = [&desktop](const CommandArgs& args, AnswerLater answer) {
        show_dialog(desktop, GTK_FILE_CHOOSER_ACTION_SAVE, args.raw(), std::move(answer));
    };
    // GLib reads $HOME first, as the rest of the program does for "~".
    verbs.home_dir = [](const CommandArgs&) -> CommandResult {
        return json(std::string(g_get_home_dir()));
    };
    verbs.open_url = [](const CommandArgs& args) -> CommandResult {
        auto url = args.string("url");
        if (!url) return url.failure();
        // This calls the namespace's open_url, which refuses any scheme but http, https and mailto
        // with "urlNotAllowed".
        return null_or_error(open_url(url.value()));
    };
    verbs.answer_quit = [&desktop](const CommandArgs& args) -> CommandResult {
        const json& raw = args.raw();
        // Only a literal true counts; 1 or "true" does not. The checks come first because indexing
        // a const JSON value needs an object that has the key.
        const bool stop = raw.is_object() && raw.contains("stopRuns") && raw["stopRuns"] == true;
        if (stop) {
            stop_runs_and_quit(desktop);
        } else {
            desktop.asking_to_quit = false;
        }
        return json(nullptr);
    };
    verbs.open_path = [](const CommandArgs& args) -> CommandResult {
        auto path = args.string("path");
        if (!path) return path.failure();
        // For a file such as "/a/b.txt" the folder "/a" is opened; a relative path is refused with
        // "pathNotAbsolute".
        return null_or_error(open_path(path.value()));
    };
    return verbs;
}

}  // namespace orvik::shell
