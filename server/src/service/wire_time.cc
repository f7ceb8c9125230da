/*
 * Splits a UTC moment into calendar fields and packs them into two words, dropping the
 * milliseconds.
 */
#include "service/wire_time.h"

#include <chrono>

namespace peer::service {

nlohmann::json wire_date_time(std::int64_t epoch_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> t{milliseconds(epoch_ms)};
  // Rounding down, not towards zero, keeps the time of day positive before 1970: -1 ms is 23:59:59
  // on 31 December 1969.
  const sys_days day = floor<days>(t);
  const year_month_day ymd(day);
  const hh_mm_ss<milliseconds> time(t - day);
  const auto year = static_cast<std::uint32_t>(static_cast<int>(ymd.year()));
  // The low word holds six year bits, then month, day, hour, minute and second. Year 2026 is 31 *
  // 64 + 42, so 42 goes here and 31 into the high word.
  const std::uint32_t low = (year & 63U) << 26 | static_cast<unsigned>(ymd.month()) << 22 |
                            static_cast<unsigned>(ymd.day()) << 17 |
                            static_cast<std::uint32_t>(time.hours().count()) << 12 |
                            static_cast<std::uint32_t>(time.minutes().count()) << 6 |
                            static_cast<std::uint32_t>(time.seconds().count());
  return {{"low", low}, {"high", year >> 6}};
}

}  // namespace peer::service
