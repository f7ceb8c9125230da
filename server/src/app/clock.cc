#include "app/clock.h"

#include <algorithm>
#include <chrono>

namespace peer::app {

Clock::~Clock() {
  // What the timers hold may cancel timers as it goes: it goes from a map no longer in use.
  const std::map<TimerId, Timer> timers = std::move(timers_);
  timers_.clear();
}

std::int64_t Clock::now_ms() const {
  if (fixed_ms_) return *fixed_ms_;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + offset_ms_;
}

void Clock::set(std::int64_t offset_ms, std::optional<std::int64_t> fixed_ms) {
  offset_ms_ = offset_ms;
  fixed_ms_ = fixed_ms;
  for (auto& [id, timer] : timers_) arm(id, timer);
}

Clock::TimerId Clock::at(const boost::asio::any_io_executor& executor, std::int64_t deadline_ms,
                         std::function<void()> fire) {
  const TimerId id = next_id_++;
  Timer& timer = timers_[id];
  timer.deadline_ms = deadline_ms;
  timer.fire = std::move(fire);
  timer.wait = std::make_unique<boost::asio::steady_timer>(executor);
  arm(id, timer);
  return id;
}

void Clock::cancel(TimerId id) { timers_.erase(id); }

void Clock::arm(TimerId id, Timer& timer) {
  const std::int64_t left = timer.deadline_ms - now_ms();
  // A fixed clock never reaches a later deadline by itself: the timer waits for the clock to be moved.
  if (fixed_ms_ && left > 0) {
    timer.wait->cancel();
    return;
  }
  timer.wait->expires_after(std::chrono::milliseconds(std::max<std::int64_t>(left, 0)));
  timer.wait->async_wait([this, id](const boost::system::error_code& ec) {
    if (ec) return;  // cancelled, re-armed or gone
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    if (now_ms() < it->second.deadline_ms) return arm(id, it->second);  // woke early: the clock moved back
    std::function<void()> fire = std::move(it->second.fire);
    timers_.erase(it);
    fire();
  });
}

}  // namespace peer::app
