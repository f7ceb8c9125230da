/*
 * Carries commands from the page to the command router and events from the host back to the page.
 * The constructor injects a start-up script built with a random key and connects a message
 * handler. Each message is parsed, its shape and key are checked, and it is routed with a reply
 * that may be called later from another thread; the reply moves to the main thread before it
 * touches WebKit. Until a window is attached, pages count as foreign and events are dropped.
 */
#include "script_bridge.h"

#include <openssl/rand.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "app_config.h"
#include "bridge_script.h"
#include "main_thread.h"
#include "navigation_policy.h"
#include "timing_log.h"

namespace vantrel::shell {
namespace {

// Returns 64 hex digits for 32 random bytes, high half first: the byte 0xa7 becomes "a7". Throws
// when OpenSSL has no random bytes, so a bridge never exists without a random key.
std::string random_key() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the bridge key");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

// Answers one message exactly once, on the main thread, whichever thread the outcome comes from.
Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context, std::string command) {
  // Shared by all copies of the reply. It holds a reference to both WebKit objects, because the
  // answer may come after on_message has returned.
  struct Pending {
    Pending(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    // The last copy of a reply may die on a worker thread; WebKit objects are released on the main one.
    ~Pending() {
      const auto release = [reply = reply, context = context] {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      };
      if (g_main_context_is_owner(g_main_context_default()) != FALSE) {
        release();
      } else {
        run_on_main(release);
      }
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::atomic<bool> answered{false};
  };
  auto pending = std::make_shared<Pending>(reply, context);
  return [pending, command = std::move(command)](Outcome outcome) {
    // exchange returns the earlier value, so of two racing callers only one sees false and goes
    // on.
    if (pending->answered.exchange(true)) return;  // a call is answered once
    Json answer = outcome.ok ? Json{{"ok", true}, {"value", outcome.value}}
                             : Json{{"ok", false}, {"error", outcome.error}};
#ifdef VANTREL_TEST_TRACE
    std::fprintf(stderr, "bridge: %s -> %s\n", command.c_str(), answer.dump().c_str());
#endif
    if (outcome.ok && command == "reveal_desktop_window") mark_startup_moment("revealed");
    // The text is built on the calling thread. The replace handler puts U+FFFD for invalid UTF-8,
    // where the default would throw.
    run_on_main([pending, text = answer.dump(-1, ' ', false, Json::error_handler_t::replace)] {
      JSCValue* value = jsc_value_new_string(pending->context, text.c_str());
      webkit_script_message_reply_return_value(pending->reply, value);
      g_object_unref(value);
    });
  };
}

// "scheme://host[:port]" as a user-content pattern "scheme://host/*".
std::string origin_pattern(std::string_view origin) {
  const auto host = origin.find("://");
  const auto port = origin.find(':', host == std::string_view::npos ? 0 : host + 3);
  return std::string(origin.substr(0, port)) + "/*";
}

}  // namespace

ScriptBridge::ScriptBridge(WebKitUserContentManager* content, CommandRouter& router,
                           std::vector<std::string> local_origins)
    : content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content))),
      router_(router),
      local_origins_(std::move(local_origins)),
      key_(random_key()) {
  const std::string source = bridge_script(key_, config::kMainWindowLabel);
  // Only the application's own pages get the bridge. The patterns take no port; the exact origin
  // is checked again on every message.
  std::vector<std::string> patterns;
  patterns.reserve(local_origins_.size());
  for (const auto& origin : local_origins_) patterns.push_back(origin_pattern(origin));
  std::vector<const gchar*> allow;
  allow.reserve(patterns.size() + 1);
  for (const auto& pattern : patterns) allow.push_back(pattern.c_str());
  // WebKit reads the list up to this null; the pointers borrow from patterns, which must stay
  // unchanged until the script is made.
  allow.push_back(nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  const std::string signal = "script-message-with-reply-received::" + std::string(kBridgeHandler);
  // Connected before the handler is registered, so no message can arrive without a receiver.
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeHandler.data(),
                                                                         nullptr);
}

ScriptBridge::~ScriptBridge() {
  // The manager may outlive the bridge through other references; a handler left connected would
  // call into a destroyed object.
  g_signal_handlers_disconnect_by_data(content_, this);
  g_object_unref(content_);
}

void ScriptBridge::attach(GtkHostWindow& window) { window_ = &window; }

gboolean ScriptBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  static_cast<ScriptBridge*>(self)->handle(value, reply);
  // TRUE tells WebKit that the reply is taken care of, even if it is sent later.
  return TRUE;
}

bool ScriptBridge::page_is_local() const {
  if (window_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(window_->web_view());
  return uri != nullptr && is_local_page(uri, local_origins_);
}

void ScriptBridge::handle(JSCValue* value, WebKitScriptMessageReply* reply) {
  Json message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    // With exceptions off, bad JSON gives a discarded value, which is not an object; a message
    // that is no string leaves null. Both end in the malformed answer.
    message = Json::parse(text, nullptr, false);
    g_free(text);
  }
  const bool well_formed = message.is_object() && message.contains("key") && message["key"].is_string() &&
                           message.contains("command") && message["command"].is_string() &&
                           (!message.contains("args") || message["args"].is_object());
  const std::string command = well_formed ? message["command"].get<std::string>() : std::string();
  // Made before the checks, so a refused message is answered too and the page does not wait
  // forever.
  Reply answer = make_reply(reply, jsc_value_get_context(value), command);
  if (!well_formed) {
    answer(Outcome::reject("malformed bridge message"));
    return;
  }
  if (message["key"].get<std::string>() != key_) {
    answer(Outcome::reject("the bridge key does not match"));
    return;
  }
  CommandCall call;
  call.name = command;
  call.args = message.contains("args") ? message["args"] : Json::object();
  call.window = window_;
  // Read from the web view and not from the message, so a page cannot state its own origin.
  call.local_origin = page_is_local();
  call.reply = std::move(answer);
  router_.route(std::move(call));
}

void ScriptBridge::deliver(std::string_view window_label, std::uint32_t handler, const Json& event) {
  if (window_ == nullptr || window_label != window_->label()) return;
  // The arguments are JSON text, which JavaScript reads as literals. The leading test makes the
  // call do nothing on a page without the bridge object.
  const std::string script = "window.__VANTREL_SHELL__ && window.__VANTREL_SHELL__.deliver(" +
                             Json(key_).dump() + ", " + std::to_string(handler) + ", " +
                             event.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
  webkit_web_view_evaluate_javascript(window_->web_view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace vantrel::shell
