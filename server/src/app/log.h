#pragma once

#include <functional>
#include <string_view>

// One line per event on standard error. Callers pass names of connections, users and endpoints,
// never passwords, digests, authentication messages or tokens.
namespace peer::app {

void set_log_enabled(bool enabled);
void log_line(std::string_view text);
// Replaces standard error as the destination of log lines (tests read what is logged); empty restores it.
void set_log_sink(std::function<void(std::string_view line)> sink);

}  // namespace peer::app
