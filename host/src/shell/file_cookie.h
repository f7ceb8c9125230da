#pragma once

#include <glib.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host_commands.h"

namespace vantrel::shell {

// The file service's cookie ("AUTH") as the application's pages write it. The web view keeps no
// cookie for a page of the application's scheme (no network scheme), so the start-up script hands
// each such write to the host, which sends the cookie with the file-service requests it forwards.
// The value is a credential: it is never logged. Main thread only.
class FileServiceCookie final : public FileCookieKeeper {
 public:
  // `now` answers the seconds since 1970; the system's clock when none is given.
  explicit FileServiceCookie(std::function<gint64()> now = {});

  // One `document.cookie` text of a page of the application's origin, parsed as the web view would:
  // an "AUTH" cookie replaces the one kept, and one already expired takes it away. Any other cookie,
  // and a text that is no cookie, are left alone.
  void keep(std::string_view written) override;

  // The Cookie header of a forwarded request, or nothing while no unexpired cookie is kept.
  [[nodiscard]] std::optional<std::string> header() const;

 private:
  std::function<gint64()> now_;
  std::string value_;
  std::optional<gint64> expires_;  // none for a cookie of the session
  bool kept_ = false;
};

}  // namespace vantrel::shell
