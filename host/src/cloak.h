#pragma once

#include <cstdint>
#include <string>

#include "host_window.h"
#include "status.h"

namespace vantrel {

// Attribute numbers of the window-manager cloak contract.
inline constexpr std::uint32_t kDwmwaTransitionsForceDisabled = 3;
inline constexpr std::uint32_t kDwmwaCloak = 13;

// The layer that carries out one attribute change on a native window: like the system call it
// stands for, it takes the attribute, the address and size of its value, and answers a status
// that is negative on failure.
class CloakLayer {
 public:
  virtual ~CloakLayer() = default;
  virtual std::int32_t set_window_attribute(NativeHandle window, std::uint32_t attribute, const void* value,
                                            std::uint32_t size) = 0;
  virtual std::string describe_status(std::int32_t status) const = 0;
};

// Sets one boolean attribute as a 4-byte value (1 or 0) with exactly one call of the layer.
Status set_dwm_bool_attribute(const HostWindow& window, CloakLayer& layer, std::uint32_t attribute,
                              bool value);

}  // namespace vantrel
