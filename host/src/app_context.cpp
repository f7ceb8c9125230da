/*
 * Builds the read-only start-up data: package details, the embedded interface table, the main
 * window's grants and the decoded window icons. build_app_context does the work and throws at the
 * first part that fails; the threaded variant runs it on a larger, fixed stack and carries its
 * result or exception back to the caller. The icons come from a second embedded table, separate
 * from the interface files.
 */
#include "app_context.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pthread.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "app_config.h"

namespace vantrel::embedded_tables {
// These are defined in the sources that vantrel-embed generates, where the function name is the
// --name argument, so both must change together.
const embedded::Table& interface_files();
const embedded::Table& bundle_icons();
}  // namespace vantrel::embedded_tables

namespace vantrel {
namespace {

// The error text for a failed thread creation spells out this size and has to follow any change.
constexpr std::size_t kContextStackBytes = std::size_t{8} * 1024 * 1024;
// The bundle icons that are window icons, in the bundle's order.
constexpr std::string_view kWindowIconPaths[] = {"/32x32.png", "/128x128.png", "/128x128@2x.png"};

IconImage decode_png(std::string_view path) {
  std::vector<unsigned char> png;
  if (!embedded::read_file(embedded_tables::bundle_icons(), path, png)) {
    throw std::runtime_error("the bundle has no icon " + std::string(path));
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* error = nullptr;
  // Closing belongs to decoding: it tells the loader that the data is complete, and a truncated
  // image may fail only here.
  const bool loaded = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) != FALSE &&
                      gdk_pixbuf_loader_close(loader, &error) != FALSE;
  GdkPixbuf* decoded = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the decoded image, while this call returns a new one with an alpha channel,
  // which outlives the loader and has 4 bytes a pixel.
  GdkPixbuf* pixbuf = decoded != nullptr ? gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0) : nullptr;
  if (!loaded) gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  if (pixbuf == nullptr) {
    const std::string reason = error != nullptr ? error->message : "no image";
    if (error != nullptr) g_error_free(error);
    throw std::runtime_error("the icon " + std::string(path) + " does not decode: " + reason);
  }
  IconImage image{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const auto row_bytes = static_cast<std::size_t>(image.width) * 4;
  image.rgba.reserve(row_bytes * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    // Rows may be padded in the pixbuf, so the source advances by stride while only the pixels are
    // copied: 128 bytes for a row 32 pixels wide.
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    image.rgba.insert(image.rgba.end(), row, row + row_bytes);
  }
  g_object_unref(pixbuf);
  return image;
}

struct ContextJob {
  AppContext context;
  std::exception_ptr failure;
};

}  // namespace

AppContext build_app_context() {
#ifdef VANTREL_TEST_FAIL_CONTEXT
  throw std::runtime_error("start-up failure forced by the test build");
#endif
  AppContext context;
  context.package = {config::kProductName, config::kVersion, config::kProductName, config::kPackageName,
                     config::kAuthors};
  context.files = &embedded_tables::interface_files();
  // Checked at start-up because answer_request falls back to this page for unknown paths.
  if (embedded::find_file(*context.files, "/index.html") == nullptr) {
    throw std::runtime_error("the embedded interface has no /index.html");
  }
  context.grants = main_window_grants();
  for (auto path : kWindowIconPaths) context.window_icons.push_back(decode_png(path));
  return context;
}

AppContext build_app_context_on_context_thread() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread{};
  const bool created = pthread_attr_setstacksize(&attributes, kContextStackBytes) == 0 &&
                       pthread_create(
                           &thread, &attributes,
                           [](void* data) -> void* {
                             auto* work = static_cast<ContextJob*>(data);
                             // An exception must not leave a thread's start function, so it is
                             // stored here and rethrown by the caller after the join.
                             try {
                               work->context = build_app_context();
                             } catch (...) {
                               work->failure = std::current_exception();
                             }
                             return nullptr;
                           },
                           &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) throw std::runtime_error("unable to create thread with 8MiB stack");
  // The job lives on this function's stack, so the join has to come before any use of its fields
  // and before returning.
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
  return std::move(job.context);
}

}  // namespace vantrel
