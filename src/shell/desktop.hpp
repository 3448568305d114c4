#pragma once

// Shared between the files of the shell: the one window and what hangs off it.
// Every function here runs on the GTK main thread unless it says otherwise.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lib/command_table.hpp"
#include "lib/result.hpp"
#include "mcp/mcp_server.hpp"

namespace orvik::shell {

inline constexpr const char* kScheme = "orvik";
inline constexpr const char* kEntryUri = "orvik://localhost/index.html";
inline constexpr const char* kFileDropEvent = "orvik://file-drop";

struct Desktop {
    bool automation = false;
    GtkApplication* application = nullptr;
    // Whether the first activation has built the window (it happens once).
    bool started = false;
    // The process's exit status when the application ends without an error of its own.
    int exit_status = 0;
    mcp::SharedMcpState mcp_state;
    CommandTable commands;
    // The web view's context, with WebKit's cache and data under the application id.
    WebKitWebContext* context = nullptr;

    GtkWindow* window = nullptr;
    GtkWidget* header_bar = nullptr;
    // Null once the window is gone, so late events find nothing to talk to.
    WebKitWebView* view = nullptr;
    GtkCssProvider* background_css = nullptr;
    bool automation_view_handed_out = false;

    // An OS-level drag in progress over the web view (see file_drop.cpp).
    GdkDragContext* drag = nullptr;
    std::optional<std::vector<std::string>> drag_paths;
    bool drag_dropped = false;
    bool drag_delivered = false;
};

// One answer owed to the page. Resolves or rejects once; an answer dropped
// without either rejects, so the page's promise never hangs.
class Reply {
public:
    Reply(WebKitScriptMessageReply* reply, JSCContext* context);
    Reply(Reply&& other) noexcept;
    Reply& operator=(Reply&&) = delete;
    Reply(const Reply&) = delete;
    ~Reply();

    void resolve(const nlohmann::json& value);
    void reject(const std::string& text);
    // Resolves with the value or rejects with the error text.
    void settle(const CommandResult& result);
    // The same for a value that is JSON text already.
    void settle_text(const Result<std::string>& result);

private:
    void send(const nlohmann::json& envelope);
    void send_text(const std::string& envelope);
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// window.cpp
struct Colour {
    double red, green, blue, alpha;
};
// The four numbers "red", "green", "blue", "alpha" of a call, or the argument error.
Result<Colour> colour_argument(const CommandArgs& args);
void create_main_window(Desktop& desktop, WebKitWebView* view);
// Paints the header bar and the window background; channels 0..1.
Status paint_window_background(Desktop& desktop, double red, double green, double blue,
                               double alpha);
// The web view's own background; channels 0..255.
Status paint_view_background(Desktop& desktop, double red, double green, double blue, double alpha);
// Both of the above in one colour; channels 0..255.
Status paint_backgrounds(Desktop& desktop, const Colour& colour);

// scheme.cpp: serves the embedded interface at orvik://localhost/.
void install_scheme(WebKitWebContext* context);
// Whether a URI belongs to the window's own origin.
bool is_own_origin(const char* uri);

// navigation.cpp: keeps the web view on its own origin.
void install_navigation_policy(Desktop& desktop);

// bridge.cpp
void install_bridge(Desktop& desktop, WebKitUserContentManager* manager);
// Delivers an event to the page's listeners.
void emit_to_page(Desktop& desktop, const std::string& event, const nlohmann::json& payload);
// An emitter that may be called from any thread; delivery happens on the main thread.
std::function<void(const std::string&, const nlohmann::json&)> cross_thread_emitter(
    Desktop& desktop);

// services.cpp: dialog.*, opener.*, app.version, window.setBackgroundColor.
void run_shell_service(Desktop& desktop, const std::string& service, const nlohmann::json& args,
                       Reply reply);

// opener.cpp
Status open_url(const std::string& url);
Status open_path(const std::string& path);
bool is_browser_url(const char* uri);

// file_drop.cpp
void install_file_drop(Desktop& desktop);

// input.cpp: Ctrl+Q and Ctrl+W, set up when the application starts.
void install_application_shortcuts(GtkApplication* application, Desktop& desktop);
// input.cpp: WebKit's context menu only where text is edited or selected.
void install_input_conventions(Desktop& desktop);

}  // namespace orvik::shell
