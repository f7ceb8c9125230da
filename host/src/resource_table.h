#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "plugin_table.h"
#include "status.h"

namespace vantrel {

// Something the page holds by id (an open file) until it closes it.
class Resource {
 public:
  virtual ~Resource() = default;
  virtual Status close() = 0;
};

class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource);
  // The resource of that id when it is of type T, else null.
  template <typename T>
  std::shared_ptr<T> get(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    const auto found = resources_.find(id);
    return found == resources_.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second);
  }
  Status close(std::uint32_t id);
  // The page that held them is gone: every resource is closed (a failure to close goes unreported,
  // there is nobody left to tell).
  void close_all();

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Resource>> resources_;
  std::uint32_t next_id_ = 1;
};

class ResourcesPlugin final : public TablePlugin {
 public:
  explicit ResourcesPlugin(ResourceTable& table);
};

}  // namespace vantrel
