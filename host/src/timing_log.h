#pragma once

#include <glib.h>

#include <cstdio>

namespace vantrel {

// The start-up benchmark's builds write each moment of the start to the standard error stream,
// as microseconds of the monotonic clock (the clock the benchmark reads when it spawns the host).
// Other builds write nothing.
inline void mark_startup_moment([[maybe_unused]] const char* moment) {
#ifdef VANTREL_TIMING_LOG
  std::fprintf(stderr, "vantrel: timing: %s %lld\n", moment, static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stderr);
#endif
}

}  // namespace vantrel
