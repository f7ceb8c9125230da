#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "command_router.h"
#include "event_plugin.h"
#include "gtk_host_window.h"

namespace vantrel::shell {

// The page-to-host bridge of one web view: a script message handler with a reply, a fresh random
// key per run, and the injected start-up script. Messages are JSON text
// {key, command, args}; answers are JSON text {ok: true, value} or {ok: false, error}.
class ScriptBridge final : public EventSink {
 public:
  // `local_origins` are the origins whose pages count as the application's own ("scheme://host[:port]").
  ScriptBridge(WebKitUserContentManager* content, CommandRouter& router,
               std::vector<std::string> local_origins);
  ~ScriptBridge() override;
  ScriptBridge(const ScriptBridge&) = delete;
  ScriptBridge& operator=(const ScriptBridge&) = delete;

  // The window whose web view posts to this bridge; set once the window exists.
  void attach(GtkHostWindow& window);

  void deliver(std::string_view window_label, std::uint32_t handler, const Json& event) override;

 private:
  static gboolean on_message(WebKitUserContentManager* content, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(JSCValue* value, WebKitScriptMessageReply* reply);
  bool page_is_local() const;

  WebKitUserContentManager* content_;
  CommandRouter& router_;
  std::vector<std::string> local_origins_;
  std::string key_;
  GtkHostWindow* window_ = nullptr;
};

}  // namespace vantrel::shell
