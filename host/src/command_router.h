#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "command_call.h"
#include "grants.h"

namespace vantrel {

// A plug-in takes the calls whose names carry its prefix ("window:minimize" -> plug-in "window").
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Returns false, leaving the call untouched, when the plug-in has no such command; when it
  // returns true it answers the call (now or later).
  virtual bool handle(std::string_view command, CommandCall& call) = 0;
};

// The handler of every command without a plug-in prefix; same contract as Plugin::handle.
using HostDispatcher = std::function<bool(CommandCall&)>;

// Checks plug-in calls against the grants before any handler, dispatches them by plug-in name,
// hands the rest to the host's dispatcher, and rejects a name that nobody takes.
class CommandRouter {
 public:
  CommandRouter(const Grants& grants, HostDispatcher host) : grants_(grants), host_(std::move(host)) {}

  void add_plugin(Plugin& plugin) { plugins_.push_back(&plugin); }
  void route(CommandCall call);

 private:
  const Grants& grants_;
  HostDispatcher host_;
  std::vector<Plugin*> plugins_;
};

}  // namespace vantrel
