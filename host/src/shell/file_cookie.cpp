/*
 * Remembers a single cookie written by the application's pages and turns it back into a request
 * header. Expiry is tested twice, when the cookie is written and again whenever the header is
 * asked for, because a kept cookie can run out in between.
 */
#include "file_cookie.h"

#include <libsoup/soup.h>

#include <utility>

#include "app_config.h"

namespace vantrel::shell {
namespace {

constexpr const char* kAuthCookie = "AUTH";

gint64 system_seconds() { return g_get_real_time() / G_USEC_PER_SEC; }

}  // namespace

FileServiceCookie::FileServiceCookie(std::function<gint64()> now)
    : now_(now ? std::move(now) : std::function<gint64()>(system_seconds)) {}

void FileServiceCookie::keep(std::string_view written) {
  const std::string text(written);
  const std::string origin = std::string(config::kAppOrigin) + "/";
  GUri* uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return;
  // Parsed against the application's origin, which supplies the domain and path the text leaves
  // out.
  SoupCookie* cookie = soup_cookie_parse(text.c_str(), uri);
  g_uri_unref(uri);
  if (cookie == nullptr) return;
  if (g_strcmp0(soup_cookie_get_name(cookie), kAuthCookie) == 0) {
    GDateTime* expires = soup_cookie_get_expires(cookie);
    expires_ = expires != nullptr ? std::optional<gint64>(g_date_time_to_unix(expires)) : std::nullopt;
    value_ = soup_cookie_get_value(cookie);
    // Strictly later than now: at second 1000 an expiry of 1000 is dropped, while 1001 is kept and
    // sent until the clock reads 1001.
    kept_ = !expires_ || *expires_ > now_();
    if (!kept_) value_.clear();
  }
  soup_cookie_free(cookie);
}

std::optional<std::string> FileServiceCookie::header() const {
  if (!kept_ || (expires_ && *expires_ <= now_())) return std::nullopt;
  return std::string(kAuthCookie) + "=" + value_;
}

}  // namespace vantrel::shell
