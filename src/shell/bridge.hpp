#pragma once

// The bridge between the page and the core: window.__ORVIK__, its answers,
// and the events sent to the page.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/base/result.hpp"
#include "page/command_table.hpp"
#include "shell/desktop.hpp"
#include "shell/parcels.hpp"

namespace orvik::shell {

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
    void reject(const Error& error);
    // Resolves with the value or rejects with the error text.
    void settle(const CommandResult& result);
    // The same for a value that is JSON text already.
    void settle_text(Result<std::string> result);
    // The same for an answer made on a worker, sent as a parcel when packed.
    void settle_answer(WorkerAnswer answer);

private:
    void send(const nlohmann::json& envelope);
    void send_text(const std::string& envelope);
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

void install_bridge(Desktop& desktop, WebKitUserContentManager* manager);

// Tells the page (window.__ORVIK_PAINT__ === "software") that it is painted
// without compositing, where every animated frame costs a repaint.
void tell_page_it_paints_in_software(WebKitUserContentManager* manager);

// Delivers an event to the page's listeners.
void emit_to_page(Desktop& desktop, const std::string& event, const nlohmann::json& payload);
// An emitter that may be called from any thread; delivery happens on the main thread.
std::function<void(const std::string&, const nlohmann::json&)> cross_thread_emitter(
    Desktop& desktop);

}  // namespace orvik::shell
