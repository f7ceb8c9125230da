#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "grants.h"
#include "opener_plugin.h"

namespace vantrel::shell {

// Keeps a web view on the application's own origin (navigation_policy.h): every navigation of its
// frames and every request for a new window is decided here; links the opener takes are handed to
// the system's handler instead.
class NavigationGuard {
 public:
  NavigationGuard(WebKitWebView* view, std::vector<std::string> local_origins, const Grants& grants,
                  UrlLauncher& launcher);
  ~NavigationGuard();
  NavigationGuard(const NavigationGuard&) = delete;
  NavigationGuard& operator=(const NavigationGuard&) = delete;

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  void decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

  WebKitWebView* view_;
  std::vector<std::string> local_origins_;
  const Grants& grants_;
  UrlLauncher& launcher_;
};

}  // namespace vantrel::shell
