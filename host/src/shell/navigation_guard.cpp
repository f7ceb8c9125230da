/*
 * Decides the fate of each navigation the web view asks about: follow it, pass it to the desktop
 * or refuse it. The signal handler filters out decisions that are not navigations, and decide()
 * asks navigation_verdict() and carries out the result.
 */
#include "navigation_guard.h"

#include <cstdio>

#include "navigation_policy.h"

namespace vantrel::shell {

NavigationGuard::NavigationGuard(WebKitWebView* view, std::vector<std::string> local_origins,
                                 const Grants& grants, UrlLauncher& launcher)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
      local_origins_(std::move(local_origins)),
      grants_(grants),
      launcher_(launcher) {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
}

NavigationGuard::~NavigationGuard() {
  // The view can outlive the guard, and the handler holds a raw pointer to it.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
}

gboolean NavigationGuard::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses keep the web view's own handling
  }
  static_cast<NavigationGuard*>(self)->decide(decision, type);
  // TRUE tells WebKit that the decision has been made here, so decide() must use or ignore it on
  // each path.
  return TRUE;
}

void NavigationGuard::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* given = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = given != nullptr ? given : "";
  // Tells a clicked link from a navigation started in another way, such as by script, for the
  // verdict.
  const bool link =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const NavigationVerdict verdict = navigation_verdict(uri, link, local_origins_, grants_);
  // The program has one window: a new one is never opened, not even for its own pages.
  if (verdict == NavigationVerdict::kFollow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return;
  }
  // Covers refused addresses, those opened outside and new-window requests, even ones with a
  // follow verdict; the current page stays in place.
  webkit_policy_decision_ignore(decision);
  if (verdict == NavigationVerdict::kOpenExternally) {
    // A failed launch is only logged, since the navigation has already been ignored.
    if (const Status status = launcher_.open(uri); !status.ok()) {
      std::fprintf(stderr, "vantrel: opening %s failed: %s\n", uri.c_str(), status.message().c_str());
    }
    return;
  }
  std::fprintf(stderr, "vantrel: refused a navigation to %s\n", uri.c_str());
}

}  // namespace vantrel::shell
