#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "app_context.h"
#include "command_router.h"
#include "desktop_services.h"
#include "dialog_plugin.h"
#include "event_plugin.h"
#include "file_cookie.h"
#include "file_plugin.h"
#include "gtk_host_window.h"
#include "host_commands.h"
#include "navigation_guard.h"
#include "opener_plugin.h"
#include "resource_table.h"
#include "script_bridge.h"
#include "window_plugin.h"
#include "worker_pool.h"
#include "x_cloak_layer.h"

namespace vantrel::shell {

// The assembled shell application: plug-ins in their order, the host's dispatcher, the web
// context with its profile and the application scheme, and the bridge. Main thread only.
class HostShell {
 public:
  // `save_dialog` replaces the native save dialog (test builds only); null keeps the native one.
  explicit HostShell(AppContext context, std::unique_ptr<SaveDialog> save_dialog = nullptr);
  ~HostShell();
  HostShell(const HostShell&) = delete;
  HostShell& operator=(const HostShell&) = delete;

  const AppContext& context() const { return context_; }
  CloakLayer& cloak() { return cloak_; }
  EventHub& events() { return *events_; }
  WebKitWebContext* web_context() const { return web_context_; }
  WebKitUserContentManager* content() const { return content_; }
  ScriptBridge& bridge() { return *bridge_; }
  // The window, once the setup hook has made it; its web view stays on the application's origin.
  void adopt_window(std::unique_ptr<GtkHostWindow> window);
  GtkHostWindow* main_window() const { return window_.get(); }

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  AppContext context_;
  WorkerPool workers_{4};
  XCloakLayer cloak_;
  FileScope file_scope_;
  ResourceTable resources_;
  GtkWindow* dialog_parent_ = nullptr;
  GtkSaveDialog save_dialog_{&dialog_parent_};
  std::unique_ptr<SaveDialog> replaced_save_dialog_;
  GioUrlLauncher launcher_;
  std::shared_ptr<FileServiceCookie> file_cookie_ = std::make_shared<FileServiceCookie>();
  HostCommandServices host_services_{cloak_, workers_, file_cookie_.get()};
  CommandRouter router_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::vector<std::string> local_origins_;
  std::unique_ptr<ScriptBridge> bridge_;
  std::unique_ptr<NavigationGuard> navigation_guard_;
  std::unique_ptr<EventHub> events_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unique_ptr<GtkHostWindow> window_;
};

}  // namespace vantrel::shell
