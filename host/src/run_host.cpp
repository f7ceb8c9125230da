#include "run_host.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app_config.h"
#include "cloak.h"
#include "event_plugin.h"
#include "shell/host_shell.h"
#include "timing_log.h"
#ifdef VANTREL_TEST_SAVE_ANSWER
#include "preset_save_dialog.h"
#endif
#ifdef VANTREL_TEST_FILE_CHOOSER_ANSWER
#include "preset_file_chooser.h"
#endif

namespace vantrel {
namespace {

// The window manager answers the maximize request asynchronously; until it has (or until this
// limit, since without a window manager it never does), the window's state queries wait, so that
// the page lays out at the final size. The page loads meanwhile, cloaked.
constexpr std::chrono::milliseconds kMaximizeWaitLimit{3000};

[[noreturn]] void fail_start(const std::string& message) {
  std::fprintf(stderr, "vantrel: start-up failed: %s\n", message.c_str());
  std::fflush(stderr);
  std::exit(101);
}

// Without a GPU the web view's compositor would draw through a software GL, which takes several
// times as long per frame as the engine's own painting (the first frame of a page with filters most
// of all); a machine without a render node gets the engine's painting.
bool has_gpu_render_node() {
  GDir* devices = g_dir_open("/dev/dri", 0, nullptr);
  if (devices == nullptr) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(devices)) {
    if (g_str_has_prefix(name, "renderD") != FALSE) {
      found = true;
      break;
    }
  }
  g_dir_close(devices);
  return found;
}

// A large picture painted before its decoding in the background is done shows blank in that frame
// and complete in a later one. The page's start-up waits for its pictures to decode, so they are
// painted from the decoded image, and the first frame after the reveal is the complete page.
void paint_large_images_decoded(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "LargeImageAsyncDecoding") == 0)
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

GdkPixbuf* pixbuf_of(const IconImage& icon) {
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

void apply_window_settings(shell::GtkHostWindow& host, const AppContext& context) {
  GtkWindow* window = host.gtk_window();
  gtk_window_set_title(window, std::string(config::kProductName).c_str());
  gtk_window_set_default_size(window, config::kWindowWidth, config::kWindowHeight);
  host.set_min_size(LogicalSize{config::kWindowWidth, config::kWindowHeight});
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(window, FALSE);
  // Transparent: an RGBA visual where the screen has one, and a transparent web view.
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
    gtk_widget_set_visual(GTK_WIDGET(window), visual);
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(host.web_view(), &clear);
  WebKitSettings* settings = webkit_web_view_get_settings(host.web_view());
  if (!has_gpu_render_node())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  paint_large_images_decoded(settings);
  GList* icons = nullptr;
  for (const auto& icon : context.window_icons) icons = g_list_append(icons, pixbuf_of(icon));
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

// The setup hook: the window "main", cloaked, without transitions, shown and maximized.
Status create_main_window(shell::HostShell& shell) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context(),
                                            "user-content-manager", shell.content(), nullptr));
  auto window = std::make_unique<shell::GtkHostWindow>(
      std::string(config::kMainWindowLabel), view, [&shell](PhysicalSize size) {
        shell.events().emit(kWindowResizedEvent, config::kMainWindowLabel,
                            Json{{"width", size.width}, {"height", size.height}});
      });
  apply_window_settings(*window, shell.context());
#ifdef VANTREL_TEST_TRACE
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
#endif
  g_signal_connect(window->gtk_window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                     std::fprintf(stderr, "vantrel: the web view's process ended (reason %d)\n", int(reason));
                   }),
                   nullptr);
  g_signal_connect(
      view, "load-failed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) -> gboolean {
        std::fprintf(stderr, "vantrel: loading %s failed: %s\n", uri, error->message);
        return FALSE;
      }),
      nullptr);
#ifdef VANTREL_TIMING_LOG
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) mark_startup_moment("page-loaded");
                   }),
                   nullptr);
#endif
  gtk_widget_realize(GTK_WIDGET(window->gtk_window()));
  shell::GtkHostWindow& main = *window;
  shell.adopt_window(std::move(window));
  mark_startup_moment("window-created");

  // The page loads from here on; the window is not mapped before the cloak is on.
  const std::string start = config::kUseDevServer
                                ? std::string(config::kDevServerOrigin) + "/"
                                : std::string(config::kAppOrigin) + "/" + std::string(config::kStartPath);
  webkit_web_view_load_uri(main.web_view(), start.c_str());

  if (auto status = set_dwm_bool_attribute(main, shell.cloak(), kDwmwaCloak, true); !status.ok())
    return status;
  if (auto status = set_dwm_bool_attribute(main, shell.cloak(), kDwmwaTransitionsForceDisabled, true);
      !status.ok()) {
    return status;
  }
  main.show();
  main.maximize_and_settle(kMaximizeWaitLimit);
  main.when_settled([] { mark_startup_moment("maximized"); });
  return Status::success();
}

}  // namespace

void run_host() {
  mark_startup_moment("host-started");
  // The cloak works on X11 windows.
  gdk_set_allowed_backends("x11");
  if (gtk_init_check(nullptr, nullptr) == FALSE) fail_start("cannot open the display");
  g_set_application_name(std::string(config::kProductName).c_str());

  AppContext context;
  try {
    context = build_app_context_on_context_thread();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vantrel: failed to build the application context: %s\n", error.what());
    std::fflush(stderr);
    std::exit(101);
  }

  int code = 0;
  {
#ifdef VANTREL_TEST_SAVE_ANSWER
    shell::HostShell shell(std::move(context), std::make_unique<PresetSaveDialog>(VANTREL_TEST_SAVE_ANSWER));
#else
    shell::HostShell shell(std::move(context));
#endif
    if (auto status = create_main_window(shell); !status.ok()) fail_start(status.message());
#ifdef VANTREL_TEST_FILE_CHOOSER_ANSWER
    answer_file_choosers(shell.main_window()->web_view(), VANTREL_TEST_FILE_CHOOSER_ANSWER);
#endif
    gtk_main();
  }
  std::exit(code);
}

}  // namespace vantrel
