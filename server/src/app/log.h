#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// One line per event on standard error. Callers pass names of connections, users and endpoints,
// never passwords, digests, authentication messages or tokens.
namespace peer::app {

void set_log_enabled(bool enabled);
// Control characters are written escaped (\n, \x1b), so that no text a client chose can forge a line,
// and a line is cut at kLogLineBytes.
void log_line(std::string_view text);
inline constexpr std::size_t kLogLineBytes = 2048;
// A value a client chose (a user name), cut to kLogValueBytes with the size it had.
[[nodiscard]] std::string log_value(std::string_view value);
inline constexpr std::size_t kLogValueBytes = 64;
// Replaces standard error as the destination of log lines (tests read what is logged); empty restores it.
void set_log_sink(std::function<void(std::string_view line)> sink);

}  // namespace peer::app
