// The bridge between the page and the core: a script injected at document start
// defines window.__ORVIK__, whose calls arrive here through one script message
// handler with reply. Every answer is a JSON envelope, {"ok": true, "value": …}
// or {"ok": false, "error": "…"}, so the page rejects with the plain error text
// rather than with whatever error object WebKit would build.

#include <exception>
#include <memory>
#include <utility>

#include "shell/desktop.hpp"
#include "shell/gtk_glue.hpp"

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

  function call(kind, name, args) {
    let message;
    try {
      message = JSON.stringify({ kind, name: String(name), args: args == null ? {} : args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return channel.postMessage(message).then((text) => {
      const answer = JSON.parse(text);
      if (answer.ok) return answer.value;
      throw answer.error;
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

json error_envelope(const std::string& text) { return json{{"ok", false}, {"error", text}}; }

// Commands that may block (reading every font) run on a GLib worker thread; the
// task's callback brings the answer back to the main thread.
struct BlockingCall {
    const Command* command;
    std::string name;
    json args;
    std::optional<CommandResult> result;
    Reply reply;
};

void run_blocking_call(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* call = static_cast<BlockingCall*>(data);
    try {
        call->result.emplace(call->command->run(CommandArgs(call->name, call->args)));
    } catch (const std::exception& error) {
        call->result.emplace(fail(error.what()));
    }
    g_task_return_boolean(task, TRUE);
}

void finish_blocking_call(GObject*, GAsyncResult* result, gpointer) {
    auto* call = static_cast<BlockingCall*>(g_task_get_task_data(G_TASK(result)));
    call->reply.settle(*call->result);
}

void invoke_command(Desktop& desktop, const std::string& name, const json& args, Reply reply) {
    const Command* command = desktop.commands.find(name);
    if (!command) {
        reply.reject(command_not_found_text(name));
        return;
    }
    if (command->blocking) {
        auto* call = new BlockingCall{command, name, args, std::nullopt, std::move(reply)};
        GTask* task = g_task_new(nullptr, nullptr, finish_blocking_call, nullptr);
        g_task_set_task_data(task, call,
                             [](gpointer data) { delete static_cast<BlockingCall*>(data); });
        g_task_run_in_thread(task, run_blocking_call);
        g_object_unref(task);
        return;
    }
    reply.settle(command->run(CommandArgs(name, args)));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw,
                    gpointer data) {
    auto& desktop = *static_cast<Desktop*>(data);
    Reply reply(raw, jsc_value_get_context(value));
    if (!jsc_value_is_string(value)) {
        reply.reject("the bridge takes a JSON text");
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    const json message = json::parse(text, nullptr, false);
    g_free(text);
    if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string() ||
        !message.contains("name") || !message["name"].is_string()) {
        reply.reject("malformed bridge message");
        return TRUE;
    }
    const std::string kind = message["kind"];
    const std::string name = message["name"];
    const json args = message.value("args", json::object());
    // No exception may cross back into GLib's C frames.
    try {
        if (kind == "invoke") {
            invoke_command(desktop, name, args, std::move(reply));
        } else if (kind == "shell") {
            run_shell_service(desktop, name, args, std::move(reply));
        } else {
            reply.reject("malformed bridge message");
        }
    } catch (const std::exception& error) {
        reply.reject(error.what());
    }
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
    if (reply_) send(error_envelope("the shell dropped this call without an answer"));
}

void Reply::resolve(const json& value) { send(json{{"ok", true}, {"value", value}}); }

void Reply::reject(const std::string& text) { send(error_envelope(text)); }

void Reply::settle(const CommandResult& result) {
    if (result.ok()) {
        resolve(result.value());
    } else {
        reject(result.error());
    }
}

void Reply::send(const json& envelope) {
    if (!reply_) return;
    // Invalid UTF-8 from the system (a file name, say) must not throw here.
    const std::string text = envelope.dump(-1, ' ', false, json::error_handler_t::replace);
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
