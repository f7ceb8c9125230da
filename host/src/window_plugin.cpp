/*
 * Maps command names to calls on the host window and to the application's constants. The
 * constructors fill each plug-in's table with handlers that read the arguments, act and answer
 * through call.reply. Window queries wait until the window has settled and may answer after the
 * handler has returned, while actions act and answer at once. Bad arguments end a handler before
 * its success answer.
 */
#include "window_plugin.h"

#include "app_config.h"

namespace vantrel {
namespace {

// The window a call acts on: the caller's, which an explicit `label` must name.
HostWindow& target(CommandCall& call, const Args& args) {
  const auto label = args.optional_text("label");
  // Without a label the calling window is taken; a label can only confirm it, never pick another
  // window. The label "second" on the window "main" throws "window not found: second".
  if (call.window == nullptr || (label && *label != call.window->label())) {
    throw ArgumentError("window not found: " + label.value_or(""));
  }
  return *call.window;
}

Json size_json(PhysicalSize size) { return Json{{"width", size.width}, {"height", size.height}}; }

// Checks the presence and type of both members before their values are used; integers and
// fractions pass, zero and negative numbers do not. fail must not return, or the values below
// would be read unchecked.
LogicalSize logical_size(const Json& value, const Args& args, std::string_view key) {
  if (!value.is_object() || !value.contains("width") || !value.contains("height") ||
      !value["width"].is_number() || !value["height"].is_number() || value["width"].get<double>() <= 0 ||
      value["height"].get<double>() <= 0) {
    args.fail(key, "a logical size {width, height} with positive numbers");
  }
  return {value["width"].get<double>(), value["height"].get<double>()};
}

}  // namespace

WindowPlugin::WindowPlugin() : TablePlugin("window") {
  const auto query = [this](std::string command, const std::function<Json(HostWindow&)>& read) {
    // A query answers the settled state: the page asks for the size it must lay out at.
    add(std::move(command), [read](CommandCall& call, const Args& args) {
      HostWindow& window = target(call, args);
      // The callback may run later, so it owns copies of read and the reply. The window is only
      // referenced and must live until it has settled.
      window.when_settled([&window, read, reply = call.reply] { reply(Outcome::resolve(read(window))); });
    });
  };
  const auto action = [this](std::string command, const std::function<void(HostWindow&, const Args&)>& act) {
    add(std::move(command), [act](CommandCall& call, const Args& args) {
      // A throw from target or act skips the success answer below.
      act(target(call, args), args);
      call.reply(Outcome::resolve());
    });
  };
  query("is_maximized", [](HostWindow& w) { return Json(w.is_maximized()); });
  query("is_minimized", [](HostWindow& w) { return Json(w.is_minimized()); });
  query("is_visible", [](HostWindow& w) { return Json(w.is_visible()); });
  query("inner_size", [](HostWindow& w) { return size_json(w.inner_size()); });
  query("outer_size", [](HostWindow& w) { return size_json(w.outer_size()); });
  query("scale_factor", [](HostWindow& w) { return Json(w.scale_factor()); });
  query("title", [](HostWindow& w) { return Json(w.title()); });
  action("minimize", [](HostWindow& w, const Args&) { w.minimize(); });
  action("toggle_maximize", [](HostWindow& w, const Args&) { w.toggle_maximize(); });
  // The drag-region script's double press.
  action("internal_toggle_maximize", [](HostWindow& w, const Args&) { w.toggle_maximize(); });
  action("close", [](HostWindow& w, const Args&) { w.close(); });
  action("start_dragging", [](HostWindow& w, const Args&) { w.start_dragging(); });
  action("show", [](HostWindow& w, const Args&) { w.show(); });
  action("set_resizable", [](HostWindow& w, const Args& a) { w.set_resizable(a.boolean("value")); });
  action("set_size", [](HostWindow& w, const Args& a) {
    const Json* value = a.optional("value");
    // The next line dereferences value, so this too relies on fail not returning.
    if (value == nullptr) a.fail("value", "a logical size");
    w.set_size(logical_size(*value, a, "value"));
  });
  action("set_min_size", [](HostWindow& w, const Args& a) {
    const Json* value = a.optional("value");
    // A missing value is allowed here, unlike in set_size, and passes nullopt on.
    w.set_min_size(value == nullptr ? std::nullopt : std::optional(logical_size(*value, a, "value")));
  });
}

PositionerPlugin::PositionerPlugin() : TablePlugin("positioner") {
  add("move_window", [](CommandCall& call, const Args& args) {
    const auto position = parse_window_position(args.text("position"));
    if (!position) args.fail("position", "a position name such as \"Center\" or \"TopLeft\"");
    target(call, args).move_to(*position);
    call.reply(Outcome::resolve());
  });
}

AppPlugin::AppPlugin() : TablePlugin("app") {
  add("name", [](CommandCall& call, const Args&) { call.reply(Outcome::resolve(config::kProductName)); });
  add("version", [](CommandCall& call, const Args&) { call.reply(Outcome::resolve(config::kVersion)); });
  add("identifier",
      [](CommandCall& call, const Args&) { call.reply(Outcome::resolve(config::kIdentifier)); });
}

}  // namespace vantrel
