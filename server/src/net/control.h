#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app/context.h"

// The control surface for tests (loopback only, enabled by an option): arms faults, moves the clock,
// pushes events, drops sockets, resets the data set and reports the peer's state.
namespace peer::net {

struct ControlReply {
  bool ok = true;
  nlohmann::json body;
};

[[nodiscard]] ControlReply handle_control(app::Context& context, const std::string& action,
                                          const std::string& body);

}  // namespace peer::net
