// The bridge between the page and the core: a script injected at document start
// defines window.__ORVIK__, whose calls arrive here through one script message
// handler with reply. Every answer is a JSON envelope, {"ok": true, "value": …}
// or {"ok": false, "error": "…", "code": "…", "detail": "…"} (the code and
// detail of lib/base/error_codes.hpp where the failure has one), so the page
// rejects with the plain error text rather than with whatever error object
// WebKit would build.

#include "shell/bridge.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "lib/base/error_codes.hpp"
#include "shell/gtk_glue.hpp"
#include "shell/parcels.hpp"

namespace orvik::shell {

using nlohmann::json;

namespace {

constexpr const char* kHandlerName = "orvik";

constexpr const char* kBridgeScript = R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.orvik;
  if (!channel || window.__ORVIK__) return;
  const listeners = new Map();

  // `detailed` callers get {message, code, detail} instead of the bare text, so
  // that the page can word a failure the core gave a code in its own language.
  function call(kind, name, args, detailed) {
    let message;
    try {
      message = JSON.stringify({ kind, name: String(name), args: args == null ? {} : args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return channel.postMessage(message).then((text) => {
      const answer = JSON.parse(text);
      if (!answer.ok) {
        if (!detailed) throw answer.error;
        throw Object.freeze({ message: answer.error, code: answer.code || "", detail: answer.detail || "" });
      }
      // A large value waits, compressed, as a one-time resource of this origin.
      return answer.parcel ? fetchParcel(answer.parcel) : answer.value;
    });
  }

  function fetchParcel(address) {
    return fetch(address, { cache: "no-store" })
      .then((response) => {
        if (!response.ok) throw new Error(response.statusText);
        return new Response(response.body.pipeThrough(new DecompressionStream("gzip"))).json();
      })
      .catch((error) => {
        throw `the answer could not be read: ${error && error.message ? error.message : error}`;
      });
  }

  function dispatch(event, payload) {
    const subscribed = listeners.get(event);
    if (!subscribed) return;
    for (const handler of [...subscribed]) {
      // One failing listener must not keep the event from the others.
      try {
        handler(payload);
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  }

  const bridge = Object.freeze({
    invoke: (command, args) => call("invoke", command, args),
    shell: (service, args) => call("shell", service, args),
    request: (kind, name, args) => call(kind === "shell" ? "shell" : "invoke", name, args, true),
    listen(event, handler) {
      if (typeof handler !== "function") throw new TypeError("listen needs a handler function");
      let subscribed = listeners.get(event);
      if (!subscribed) {
        subscribed = new Set();
        listeners.set(event, subscribed);
      }
      // A wrapper per subscription, so listening twice with one function gives two
      // subscriptions, each ended by its own unlisten.
      const entry = (payload) => handler(payload);
      subscribed.add(entry);
      return () => { subscribed.delete(entry); };
    },
  });
  Object.defineProperty(window, "__ORVIK__", { value: bridge, enumerable: true });
  Object.defineProperty(window, "__ORVIK_DISPATCH__", { value: dispatch });
})();)JS";

json error_envelope(const Error& error) {
    json envelope{{"ok", false}, {"error", error.message}};
    if (!error.code.empty()) {
        envelope["code"] = error.code;
        envelope["detail"] = error.detail;
    }
    return envelope;
}

// Commands that may block (reading every font) run on a GLib worker thread; the
// task's callback brings the answer back to the main thread. Answers travel as
// JSON text, made where the command ran.
struct BlockingCall {
    const Command* command;
    std::string name;
    json args;
    std::optional<WorkerAnswer> result;
    Reply reply;
};

void run_blocking_call(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* call = static_cast<BlockingCall*>(data);
    call->result.emplace(pack_answer(run_verb_text(*call->command, call->name, call->args)));
    g_task_return_boolean(task, TRUE);
}

void finish_blocking_call(GObject*, GAsyncResult* result, gpointer) {
    auto* call = static_cast<BlockingCall*>(g_task_get_task_data(G_TASK(result)));
    call->reply.settle_answer(std::move(*call->result));
}

void handle_call(Desktop& desktop, VerbCall call, Reply reply);

// The configuration commands run on one worker of their own, one after
// another in the order the page sent them: the page relies on its saves
// landing in order. A large message (a whole configuration) is parsed there
// too, so that neither parsing nor the file's fsync holds the window's thread.
struct OrderedCall {
    Desktop* desktop;
    std::string text;  // the message, when it still has to be parsed
    Result<VerbCall> call;
    std::optional<WorkerAnswer> result;
    std::optional<Reply> reply;
};

// Back on the main thread: the answer, the refusal of a message that is no
// call, or a call that turned out not to be for this worker.
gboolean finish_ordered_call(gpointer data) {
    auto* ordered = static_cast<OrderedCall*>(data);
    if (ordered->result) {
        ordered->reply->settle_answer(std::move(*ordered->result));
    } else if (!ordered->call) {
        ordered->reply->reject(ordered->call.failure());
    } else {
        handle_call(*ordered->desktop, std::move(ordered->call).value(),
                    std::move(*ordered->reply));
    }
    return G_SOURCE_REMOVE;
}

void run_ordered_call(gpointer data, gpointer) {
    auto* ordered = static_cast<OrderedCall*>(data);
    if (!ordered->text.empty()) {
        ordered->call = read_verb_call(json::parse(ordered->text, nullptr, false));
        std::string().swap(ordered->text);
    }
    if (ordered->call && !ordered->call->service) {
        const VerbCall& call = ordered->call.value();
        const Command* command = ordered->desktop->verbs.commands.find(call.name);
        if (command && command->ordered) {
            ordered->result.emplace(pack_answer(run_verb_text(*command, call.name, call.args)));
        }
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, finish_ordered_call, ordered,
                    [](gpointer done) { delete static_cast<OrderedCall*>(done); });
}

GThreadPool* ordered_worker() {
    // One thread, tasks in the order they were pushed.
    static GThreadPool* pool = g_thread_pool_new(run_ordered_call, nullptr, 1, FALSE, nullptr);
    return pool;
}

// A message to be parsed on the worker (`text`), or a call already read.
void run_ordered(Desktop& desktop, std::string text, Result<VerbCall> call, Reply reply) {
    auto* ordered = new OrderedCall{&desktop, std::move(text), std::move(call), std::nullopt,
                                    std::optional<Reply>(std::move(reply))};
    g_thread_pool_push(ordered_worker(), ordered, nullptr);
}

// Runs a verb of either table the way the table says: at once, on a worker,
// in order on the ordered worker (commands only), or answered later.
void run_verb(Desktop& desktop, VerbCall call, Reply reply) {
    const CommandTable& table = call.service ? desktop.verbs.services : desktop.verbs.commands;
    const Command* command = table.find(call.name);
    if (!command) {
        reply.reject(table.not_found(call.name));
        return;
    }
    if (command->ordered && !call.service) {
        run_ordered(desktop, {}, std::move(call), std::move(reply));
        return;
    }
    if (command->run_later) {
        // The reply travels with the answer; dropped unanswered, it still rejects.
        auto owed = std::make_shared<Reply>(std::move(reply));
        command->run_later(CommandArgs(call.name, call.args),
                           [owed](const CommandResult& result) { owed->settle(result); });
        return;
    }
    if (command->blocking) {
        auto* blocking = new BlockingCall{command, std::move(call.name), std::move(call.args),
                                          std::nullopt, std::move(reply)};
        GTask* task = g_task_new(nullptr, nullptr, finish_blocking_call, nullptr);
        g_task_set_task_data(task, blocking,
                             [](gpointer data) { delete static_cast<BlockingCall*>(data); });
        g_task_run_in_thread(task, run_blocking_call);
        g_object_unref(task);
        return;
    }
    reply.settle_text(run_verb_text(*command, call.name, call.args));
}

// Messages at least this long are parsed on the ordered worker.
constexpr std::size_t kParseOffThreadBytes = 64 * 1024;

void handle_call(Desktop& desktop, VerbCall call, Reply reply) {
    // No exception may cross back into GLib's C frames.
    try {
        run_verb(desktop, std::move(call), std::move(reply));
    } catch (const std::exception& error) {
        reply.reject(error_code("verbFailed").with(error.what()));
    }
}

void handle_message(Desktop& desktop, json message, Reply reply) {
    auto call = read_verb_call(std::move(message));
    if (!call) {
        reply.reject(call.failure());
        return;
    }
    handle_call(desktop, std::move(call).value(), std::move(reply));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw,
                    gpointer data) {
    auto& desktop = *static_cast<Desktop*>(data);
    Reply reply(raw, jsc_value_get_context(value));
    if (!jsc_value_is_string(value)) {
        reply.reject(error_code("messageNotText").with());
        return TRUE;
    }
    char* raw_text = jsc_value_to_string(value);
    std::string text = raw_text;
    g_free(raw_text);
    if (text.size() >= kParseOffThreadBytes) {
        run_ordered(desktop, std::move(text), error_code("malformedMessage").with(),
                    std::move(reply));
        return TRUE;
    }
    handle_message(desktop, json::parse(text, nullptr, false), std::move(reply));
    return TRUE;
}

struct PendingEvent {
    Desktop* desktop;
    std::string event;
    json payload;
};

}  // namespace

Reply::Reply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(static_cast<JSCContext*>(g_object_ref(context))) {}

Reply::Reply(Reply&& other) noexcept : reply_(other.reply_), context_(other.context_) {
    other.reply_ = nullptr;
    other.context_ = nullptr;
}

Reply::~Reply() {
    if (reply_) send(error_envelope(error_code("callDropped").with()));
}

void Reply::resolve(const json& value) { send(json{{"ok", true}, {"value", value}}); }

void Reply::reject(const Error& error) { send(error_envelope(error)); }

void Reply::settle(const CommandResult& result) {
    if (result.ok()) {
        resolve(result.value());
    } else {
        reject(result.failure());
    }
}

void Reply::settle_text(Result<std::string> result) {
    if (!result.ok()) {
        reject(result.failure());
        return;
    }
    // The value is JSON text already: it goes into the envelope as it is.
    std::string envelope;
    envelope.reserve(result.value().size() + 24);
    envelope += "{\"ok\":true,\"value\":";
    envelope += result.value();
    envelope += '}';
    send_text(envelope);
}

void Reply::settle_answer(WorkerAnswer answer) {
    if (!answer.packed) {
        settle_text(std::move(answer.text));
        return;
    }
    send_text(json{{"ok", true}, {"parcel", put_parcel(std::move(answer.text.value()))}}.dump());
}

void Reply::send(const json& envelope) {
    // Invalid UTF-8 from the system (a file name, say) must not throw here.
    send_text(envelope.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Reply::send_text(const std::string& text) {
    if (!reply_) return;
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
    reply_ = nullptr;
    context_ = nullptr;
}

void install_bridge(Desktop& desktop, WebKitUserContentManager* manager) {
    // Only the top frame of the window's own pages gets the bridge.
    const char* const allowed[] = {"orvik://localhost/*", nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                           nullptr);
    connect_signal(manager, "script-message-with-reply-received::orvik", on_message, &desktop);
}

void tell_page_it_paints_in_software(WebKitUserContentManager* manager) {
    const char* const allowed[] = {"orvik://localhost/*", nullptr};
    WebKitUserScript* script = webkit_user_script_new(
        "Object.defineProperty(window, \"__ORVIK_PAINT__\", { value: \"software\" });",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed,
        nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

void emit_to_page(Desktop& desktop, const std::string& event, const json& payload) {
    if (!desktop.view) return;
    const std::string script = "window.__ORVIK_DISPATCH__ && window.__ORVIK_DISPATCH__(" +
                               json(event).dump() + ", " +
                               payload.dump(-1, ' ', false, json::error_handler_t::replace) + ");";
    webkit_web_view_evaluate_javascript(desktop.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

std::function<void(const std::string&, const json&)> cross_thread_emitter(Desktop& desktop) {
    return [&desktop](const std::string& event, const json& payload) {
        auto* pending = new PendingEvent{&desktop, event, payload};
        // An idle source always runs on the thread of GTK's main loop.
        // (g_main_context_invoke could run it right here on the calling thread
        // whenever it catches the context free between two loop iterations.)
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* item = static_cast<PendingEvent*>(data);
                emit_to_page(*item->desktop, item->event, item->payload);
                return G_SOURCE_REMOVE;
            },
            pending, [](gpointer data) { delete static_cast<PendingEvent*>(data); });
    };
}

}  // namespace orvik::shell
