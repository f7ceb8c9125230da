/*
 * Checks a URL against the grants before the launcher sees it, and answers each call once, with
 * the launcher's own message on failure.
 */
#include "opener_plugin.h"

namespace vantrel {

// The handler keeps references, so both arguments must outlive the plug-in.
OpenerPlugin::OpenerPlugin(const Grants& grants, UrlLauncher& launcher) : TablePlugin("opener") {
  add("open_url", [&grants, &launcher](CommandCall& call, const Args& args) {
    const std::string url = args.text("url");
    if (!opener_allows(grants, url)) {
      call.reply(Outcome::reject("Not allowed to open url " + url));
      return;
    }
    const Status status = launcher.open(url);
    call.reply(status.ok() ? Outcome::resolve() : Outcome::reject(status.message()));
  });
}

}  // namespace vantrel
