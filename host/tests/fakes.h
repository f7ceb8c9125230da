#pragma once

#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "cloak.h"
#include "command_call.h"
#include "dialog_plugin.h"
#include "event_plugin.h"
#include "opener_plugin.h"

namespace vantrel::testing {

class FakeWindow final : public HostWindow {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

  std::string_view label() const override { return label_; }
  std::optional<NativeHandle> native_handle() const override { return handle; }
  bool is_maximized() const override { return maximized; }
  bool is_minimized() const override { return minimized; }
  bool is_visible() const override { return visible; }
  PhysicalSize inner_size() const override { return {1280, 1000}; }
  PhysicalSize outer_size() const override { return {1280, 1000}; }
  double scale_factor() const override { return 1; }
  std::string title() const override { return "Vantrel"; }
  void minimize() override { minimized = true; }
  void toggle_maximize() override { maximized = !maximized; }
  void close() override { closed = true; }
  void start_dragging() override { ++drags; }
  // The size setters drop their values, so inner_size and outer_size stay at 1280 by 1000 whatever
  // the code under test asks for.
  void set_size(LogicalSize) override {}
  void set_min_size(std::optional<LogicalSize>) override {}
  void set_resizable(bool) override {}
  void show() override { visible = true; }
  void move_to(WindowPosition position) override { moved_to = position; }
  // While `unsettled`, answers wait in `waiting` for `settle`.
  void when_settled(const std::function<void()>& answer) override {
    if (unsettled) {
      waiting.push_back(answer);
    } else {
      answer();
    }
  }
  // The flag is cleared before the loop so that an answer which calls when_settled again runs at
  // once. Were it still set, that call would push into `waiting` during the iteration and could
  // invalidate the iterators.
  void settle() {
    unsettled = false;
    for (auto& answer : waiting) answer();
    waiting.clear();
  }

  // Reset this to nullopt to play a window that has no native handle.
  std::optional<NativeHandle> handle = NativeHandle{42};
  bool unsettled = false;
  std::vector<std::function<void()>> waiting;
  bool maximized = false, minimized = false, visible = true, closed = false;
  int drags = 0;
  std::optional<WindowPosition> moved_to;

 private:
  std::string label_;
};

// Records every call; fails the call whose attribute is in `failing`.
class FakeCloak final : public CloakLayer {
 public:
  struct Call {
    std::uint64_t window;
    std::uint32_t attribute;
    std::int32_t value;
    std::uint32_t size;
  };
  std::int32_t set_window_attribute(NativeHandle window, std::uint32_t attribute, const void* value,
                                    std::uint32_t size) override {
    // Reads four bytes whatever `size` says, so `value` must point to at least that many. The copy
    // avoids assuming anything about the pointer's alignment.
    std::int32_t v = 0;
    std::memcpy(&v, value, sizeof v);
    // Recorded before the result is chosen, so refused calls appear in `calls` too.
    calls.push_back({window.id, attribute, v, size});
    return std::find(failing.begin(), failing.end(), attribute) != failing.end() ? -2147024809 : 0;
  }
  std::string describe_status(std::int32_t status) const override {
    return "The parameter is incorrect. (" + std::to_string(status) + ")";
  }
  std::vector<Call> calls;
  std::vector<std::uint32_t> failing;
};

class FakeDialog final : public SaveDialog {
 public:
  // Answers before returning, on the caller's thread, so code under test must cope with `done`
  // running inside show_save. With `pick` left unset the callback receives nullopt. Only the
  // options of the latest call are kept.
  void show_save(const SaveDialogOptions& o, std::function<void(std::optional<std::string>)> done) override {
    options = o;
    done(pick);
  }
  std::optional<std::string> pick;
  SaveDialogOptions options;
};

class FakeLauncher final : public UrlLauncher {
 public:
  Status open(const std::string& url) override {
    opened.push_back(url);
    return Status::success();
  }
  std::vector<std::string> opened;
};

class FakeSink final : public EventSink {
 public:
  // The label is copied into a string because a view could dangle by the time the test looks at
  // it.
  void deliver(std::string_view label, std::uint32_t handler, const Json& event) override {
    delivered.push_back({std::string(label), handler, event});
  }
  struct Delivery {
    std::string label;
    std::uint32_t handler;
    Json event;
  };
  std::vector<Delivery> delivered;
};

// A call whose outcome can be awaited, also when the answer comes from another thread.
struct PendingCall {
  CommandCall call;
  // Must stay declared before `future`, whose initialiser uses it: members are initialised in
  // declaration order.
  std::shared_ptr<std::promise<Outcome>> promise = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> future = promise->get_future();

  // The window is a plain pointer that is not owned, so it has to outlive the call. The reply
  // holds its own share of the promise and therefore works even after this object is gone. It may
  // run only once, since a second set_value throws std::future_error.
  PendingCall(std::string name, Json args, HostWindow* window, bool local = true) {
    call.name = std::move(name);
    call.args = std::move(args);
    call.window = window;
    call.local_origin = local;
    call.reply = [p = promise](Outcome outcome) { p->set_value(std::move(outcome)); };
  }
};

}  // namespace vantrel::testing
