/*
 * Turns a message into a single escaped line and sends it to the installed sink or, without one,
 * to standard error with a UTC time. The size limit counts the raw bytes before escaping, so the
 * written line can be longer than the limit.
 */
#include "app/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace peer::app {

namespace {
bool enabled = true;
std::function<void(std::string_view)> log_sink;

// The longest prefix of at most `limit` bytes that does not split a UTF-8 sequence.
std::size_t cut_point(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[end] is the first byte to be dropped. With limit 64 and a two-byte character at bytes 63
  // and 64, text[64] is a continuation byte, so end falls to 63.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

std::string escaped(std::string_view text) {
  static const char* const digits = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // The backslash is doubled so that a typed \n stays distinct from an escaped line break.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}
}  // namespace

std::string log_value(std::string_view value) {
  const std::size_t end = cut_point(value, kLogValueBytes);
  if (end == value.size()) return std::string(value);
  return std::string(value.substr(0, end)) + "...(" + std::to_string(value.size()) + " bytes)";
}

void set_log_sink(std::function<void(std::string_view line)> sink) { log_sink = std::move(sink); }

void set_log_enabled(bool on) { enabled = on; }

void log_line(std::string_view raw) {
  std::string line = escaped(raw.substr(0, cut_point(raw, kLogLineBytes)));
  if (raw.size() > kLogLineBytes) line += "...";
  const std::string_view text = line;
  // A sink gets the line without the time, even while logging is disabled.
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
