#include "app/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace peer::app {

namespace {
bool enabled = true;
}

void set_log_enabled(bool on) { enabled = on; }

void log_line(std::string_view text) {
  if (!enabled) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
  std::fprintf(stderr, "%s vantrel-peer %.*s\n", stamp, static_cast<int>(text.size()), text.data());
}

}  // namespace peer::app
