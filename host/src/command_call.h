#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "host_window.h"

namespace vantrel {

using Json = nlohmann::json;

// The answer to one call: a value the page's promise resolves to, or the text it rejects with.
struct Outcome {
  bool ok = true;
  Json value;
  std::string error;

  static Outcome resolve(Json value = nullptr) { return {true, std::move(value), {}}; }
  static Outcome reject(std::string message) { return {false, nullptr, std::move(message)}; }
};

// Answers a call exactly once; may be called from any thread (the bridge carries it to the main thread).
using Reply = std::function<void(Outcome)>;

// One call from the page's script bridge.
struct CommandCall {
  std::string name;
  Json args = Json::object();
  // The window whose web view made the call; null when the caller is no window's web view.
  HostWindow* window = nullptr;
  // True when the calling page is of the application's own origin.
  bool local_origin = false;
  Reply reply;
};

// Runs work off the main thread.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void post(std::function<void()> task) = 0;
};

[[nodiscard]] std::string command_not_found(const std::string& name);

}  // namespace vantrel
