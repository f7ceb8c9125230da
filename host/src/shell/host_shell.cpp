/*
 * Assembles the shell's long-lived parts and wires them together. Construction creates the web
 * context and content manager, puts the bridge and event hub on top, registers the application
 * scheme and adds the plug-ins to the router. The window comes later through adopt_window(), which
 * connects it to the parts already built. Each page load that commits then clears what the
 * previous page held.
 */
#include "host_shell.h"

#include <optional>
#include <string>

#include "app_config.h"
#include "asset_scheme.h"
#include "file_route.h"

namespace vantrel::shell {
namespace {

WebKitWebContext* make_web_context() {
  // The profile lives in the per-user data folder named after the identifier.
  const std::string id(config::kIdentifier);
  // GLib allocates both paths; they can be freed right after the manager is made, since its string
  // properties are copies.
  gchar* data = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_free(data);
  g_free(cache);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

}  // namespace

HostShell::HostShell(AppContext context, std::unique_ptr<SaveDialog> save_dialog)
    : context_(std::move(context)),
      replaced_save_dialog_(std::move(save_dialog)),
      router_(context_.grants,
              [this](CommandCall& call) { return dispatch_host_command(call, host_services_); }),
      web_context_(make_web_context()),
      content_(webkit_user_content_manager_new()) {
  // The list is completed before the bridge is built from it; adopt_window() later gives the same
  // list to the navigation guard.
  local_origins_.emplace_back(config::kAppOrigin);
  if (config::kUseDevServer) local_origins_.emplace_back(config::kDevServerOrigin);
  bridge_ = std::make_unique<ScriptBridge>(content_, router_, local_origins_);
  events_ = std::make_unique<EventHub>(*bridge_);
  // An unusable address is not fatal: it is logged, and the scheme is registered with an empty
  // origin.
  const std::optional<std::string> file_service = file_service_origin(config::kServerAddress);
  if (!file_service)
    g_warning("the server address %s is no host and port: the file service cannot be reached",
              std::string(config::kServerAddress).c_str());
  register_asset_scheme(web_context_, *context_.files, workers_, file_service.value_or(""), file_cookie_);

  // The registered plug-ins in their order, then the shell's own facilities.
  SaveDialog& dialog = replaced_save_dialog_ ? *replaced_save_dialog_ : save_dialog_;
  plugins_.push_back(std::make_unique<DialogPlugin>(dialog, file_scope_));
  plugins_.push_back(std::make_unique<FilePlugin>(file_scope_, resources_));
  plugins_.push_back(std::make_unique<OpenerPlugin>(context_.grants, launcher_));
  plugins_.push_back(std::make_unique<PositionerPlugin>());
  plugins_.push_back(std::make_unique<WindowPlugin>());
  plugins_.push_back(std::make_unique<EventPlugin>(*events_));
  plugins_.push_back(std::make_unique<AppPlugin>());
  plugins_.push_back(std::make_unique<ResourcesPlugin>(resources_));
  for (auto& plugin : plugins_) router_.add_plugin(*plugin);
}

// Handlers that point at this object go first, while the window still exists. The bridge is
// released before the content manager it was built on.
HostShell::~HostShell() {
  if (window_) g_signal_handlers_disconnect_by_data(window_->web_view(), this);
  navigation_guard_.reset();
  window_.reset();
  bridge_.reset();
  g_object_unref(content_);
  g_object_unref(web_context_);
}

// The window must be stored first, as the steps after it read window_. Setting dialog_parent_ also
// gives the save dialog its parent, because that dialog holds the variable's address.
void HostShell::adopt_window(std::unique_ptr<GtkHostWindow> window) {
  window_ = std::move(window);
  navigation_guard_ =
      std::make_unique<NavigationGuard>(window_->web_view(), local_origins_, context_.grants, launcher_);
  dialog_parent_ = window_->gtk_window();
  bridge_->attach(*window_);
  g_signal_connect(window_->web_view(), "load-changed", G_CALLBACK(on_load_changed), this);
}

// A new document in the window (a reload, a page of the application's own): what the page before it
// held through the bridge has no owner any more.
void HostShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Until the commit the old page is still the current one, and the load may yet fail, so its
  // listeners and resources are kept.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& shell = *static_cast<HostShell*>(self);
  shell.events_->forget_window(shell.window_->label());
  shell.resources_.close_all();
}

}  // namespace vantrel::shell
