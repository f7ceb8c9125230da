#include "app/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace peer::app {

namespace {
bool enabled = true;
std::function<void(std::string_view)> log_sink;
}  // namespace

void set_log_sink(std::function<void(std::string_view line)> sink) { log_sink = std::move(sink); }

void set_log_enabled(bool on) { enabled = on; }

void log_line(std::string_view text) {
  if (log_sink) return log_sink(text);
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
