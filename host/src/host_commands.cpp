/*
 * Runs the commands that belong to the host itself rather than to a plug-in. The dispatcher
 * compares the name, checks the arguments and replies; true means the command was recognised, even
 * when the answer is a rejection. Two commands answer before returning, while greet hands its
 * reply to a posted task. The services are references or pointers, not owned here.
 */
#include "host_commands.h"

#include <utility>

namespace vantrel {

Status reveal_desktop_window(const HostWindow& window, CloakLayer& cloak) {
  // If uncloaking fails, its status is returned and the transitions stay as they were.
  if (auto status = set_dwm_bool_attribute(window, cloak, kDwmwaCloak, false); !status.ok()) return status;
  return set_dwm_bool_attribute(window, cloak, kDwmwaTransitionsForceDisabled, false);
}

std::string greeting(std::string_view name) {
  return "Hello, " + std::string(name) + "! You have been greeted by the Vantrel host.";
}

bool dispatch_host_command(CommandCall& call, HostCommandServices& services) {
  if (call.name == "reveal_desktop_window") {
    if (call.window == nullptr) {
      call.reply(Outcome::reject("the caller is not the web view of a window"));
      return true;
    }
    const Status status = reveal_desktop_window(*call.window, services.cloak);
    call.reply(status.ok() ? Outcome::resolve() : Outcome::reject(status.message()));
    return true;
  }
  if (call.name == "greet") {
    const auto name = call.args.find("name");
    if (name == call.args.end() || !name->is_string()) {
      call.reply(Outcome::reject("invalid args `name` for command `greet`: a text is required"));
      return true;
    }
    // The task owns copies of all it needs, the text and the moved reply, because the call may be
    // gone when it runs. From here on only the task can answer.
    services.tasks.post([text = name->get<std::string>(), reply = std::move(call.reply)] {
      reply(Outcome::resolve(greeting(text)));
    });
    return true;
  }
  if (call.name == "keep_file_service_cookie") {
    const auto cookie = call.args.find("cookie");
    if (cookie == call.args.end() || !cookie->is_string()) {
      call.reply(Outcome::reject(
          "invalid args `cookie` for command `keep_file_service_cookie`: a text is required"));
      return true;
    }
    // Checked after the argument, so a malformed call gets the argument error even on a host
    // without a keeper.
    if (services.file_cookie == nullptr) {
      call.reply(Outcome::reject("this host forwards no file service"));
      return true;
    }
    // The text is a credential: it goes nowhere but the keeper, and no answer repeats it.
    services.file_cookie->keep(cookie->get<std::string>());
    call.reply(Outcome::resolve());
    return true;
  }
  return false;
}

}  // namespace vantrel
