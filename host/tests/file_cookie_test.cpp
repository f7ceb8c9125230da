#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "file_cookie.h"

namespace vantrel::shell {
namespace {

// 2030-03-17 17:46:40 UTC, the expiry of the token below.
constexpr gint64 kExpiry = 1900000000;
constexpr const char* kWritten =
    "AUTH=3:1900000000:9f8e; expires=Sun, 17 Mar 2030 17:46:40 GMT; path=/; samesite=lax";

struct Clock {
  gint64 seconds = kExpiry - 3600;
};

TEST(FileServiceCookie, KeepsTheWrittenCookieUntilItExpires) {
  Clock clock;
  FileServiceCookie cookie([&clock] { return clock.seconds; });
  EXPECT_EQ(cookie.header(), std::nullopt);  // nothing written yet
  cookie.keep(kWritten);
  EXPECT_EQ(cookie.header(), std::optional<std::string>("AUTH=3:1900000000:9f8e"));
  clock.seconds = kExpiry;
  EXPECT_EQ(cookie.header(), std::nullopt);
}

TEST(FileServiceCookie, ALaterWriteReplacesAndAnExpiredOneRemoves) {
  Clock clock;
  FileServiceCookie cookie([&clock] { return clock.seconds; });
  cookie.keep(kWritten);
  cookie.keep("AUTH=renewed; path=/");  // a cookie of the session
  EXPECT_EQ(cookie.header(), std::optional<std::string>("AUTH=renewed"));
  clock.seconds = kExpiry + 86400;
  EXPECT_EQ(cookie.header(), std::optional<std::string>("AUTH=renewed"));
  cookie.keep("AUTH=gone; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/");
  EXPECT_EQ(cookie.header(), std::nullopt);
}

TEST(FileServiceCookie, AMaximumAgeCountsFromNow) {
  FileServiceCookie cookie;  // the system's clock, which the parser's maximum age counts from too
  cookie.keep("AUTH=again; max-age=60");
  EXPECT_EQ(cookie.header(), std::optional<std::string>("AUTH=again"));
  cookie.keep("AUTH=now; max-age=0");
  EXPECT_EQ(cookie.header(), std::nullopt);
}

// Texts that are not the file service's cookie for the application's origin leave the kept one as it is.
class OtherWrites : public ::testing::TestWithParam<const char*> {};

TEST_P(OtherWrites, LeaveTheKeptCookie) {
  Clock clock;
  FileServiceCookie cookie([&clock] { return clock.seconds; });
  cookie.keep(kWritten);
  cookie.keep(GetParam());
  EXPECT_EQ(cookie.header(), std::optional<std::string>("AUTH=3:1900000000:9f8e"));
}

INSTANTIATE_TEST_SUITE_P(FileServiceCookie, OtherWrites,
                         ::testing::Values("theme=dark; path=/", "auth=lower", "", ";", "=AUTH",
                                           "AUTH=elsewhere; domain=example.com"));

}  // namespace
}  // namespace vantrel::shell
