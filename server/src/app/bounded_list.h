#pragma once

#include <cstddef>
#include <deque>

#include <nlohmann/json.hpp>

// Records kept for the control surface, the newest `capacity` of them: what the peer remembers of
// its use does not grow with its use.
namespace peer::app {

class BoundedList {
 public:
  explicit BoundedList(std::size_t capacity) : capacity_(capacity) {}

  void push_back(nlohmann::json record) {
    items_.push_back(std::move(record));
    while (items_.size() > capacity_) items_.pop_front();
  }
  void clear() { items_.clear(); }
  [[nodiscard]] std::size_t size() const { return items_.size(); }
  [[nodiscard]] bool empty() const { return items_.empty(); }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  [[nodiscard]] const nlohmann::json& operator[](std::size_t i) const { return items_[i]; }
  [[nodiscard]] nlohmann::json to_json() const { return nlohmann::json(items_); }

 private:
  std::size_t capacity_;
  std::deque<nlohmann::json> items_;
};

}  // namespace peer::app
