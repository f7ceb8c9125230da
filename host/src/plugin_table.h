#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "command_router.h"

namespace vantrel {

// Thrown by the argument readers below and turned into a rejection by TablePlugin::handle; it
// never leaves a plug-in.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments of one call; every reader names the key and the command in its error.
class Args {
 public:
  Args(const Json& args, std::string_view command) : args_(args), command_(command) {}

  [[nodiscard]] std::string text(std::string_view key) const;
  [[nodiscard]] std::optional<std::string> optional_text(std::string_view key) const;
  [[nodiscard]] std::uint32_t id(std::string_view key) const;
  [[nodiscard]] bool boolean(std::string_view key) const;
  [[nodiscard]] const Json* optional(std::string_view key) const;
  [[noreturn]] void fail(std::string_view key, std::string_view expected) const;

 private:
  const Json& args_;
  std::string_view command_;
};

// A plug-in whose commands are a fixed table of handlers.
class TablePlugin : public Plugin {
 public:
  using Handler = std::function<void(CommandCall&, const Args&)>;

  explicit TablePlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(std::string_view command, CommandCall& call) override;

 protected:
  void add(std::string command, Handler handler) {
    handlers_.emplace(std::move(command), std::move(handler));
  }

 private:
  std::string name_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace vantrel
