/*
 * Passes each libFuzzer input to fuzz_one and reports it as handled.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz_layouts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  peer::fuzz::fuzz_one(data, size);
  return 0;
}
