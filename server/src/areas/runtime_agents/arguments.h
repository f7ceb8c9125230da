#pragma once

#include <cstdint>
#include <string>

#include "service/dispatch.h"
#include "store/database.h"

// What the area's handlers share: arguments as the message reader gives them (anything else reads as
// 0 or "" and matches nothing), and store refusals answered with the client's text.
namespace peer::areas::runtime_agents {

inline service::Outcome refused(const std::string& message) {
  return service::Outcome::error(tavix::ErrorCode::handler, message);
}

inline std::uint64_t u64(const service::json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return 0;
}

inline std::uint32_t u32(const service::json& v) {
  const std::uint64_t n = u64(v);
  return n > 0xFFFFFFFFU ? 0 : static_cast<std::uint32_t>(n);
}

inline std::string text(const service::json& v) {
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Runs a store call and answers its refusal with the client's text.
template <typename F>
service::Outcome answer(F&& f) {
  try {
    return f();
  } catch (const store::Refusal& r) {
    return refused(r.message);
  }
}

}  // namespace peer::areas::runtime_agents
