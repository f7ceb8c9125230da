#pragma once

#include <string_view>

// One line per event on standard error. Callers pass names of connections, users and endpoints,
// never passwords, digests, authentication messages or tokens.
namespace peer::app {

void set_log_enabled(bool enabled);
void log_line(std::string_view text);

}  // namespace peer::app
