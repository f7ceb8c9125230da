/*
 * Holds the fixed permissions of the main window and answers whether a command or an address is
 * permitted. Permission has to be listed: a command without an entry and an address without an
 * allow pattern are refused. Window labels and addresses go through the same wildcard matcher,
 * which compares case-sensitively. The checks only read the grants they are given.
 */
#include "grants.h"

#include <algorithm>

namespace vantrel {

// A new plug-in command must be listed here as well as implemented, or the check refuses it before
// its handler runs.
Grants main_window_grants() {
  // The commands the shell implements for the interface; everything else of the plug-ins is refused.
  static constexpr std::string_view kCommands[] = {
      "app:name",
      "app:version",
      "app:identifier",
      "event:listen",
      "event:unlisten",
      "event:emit",
      "resources:close",
      "window:is_maximized",
      "window:is_minimized",
      "window:is_visible",
      "window:inner_size",
      "window:outer_size",
      "window:scale_factor",
      "window:title",
      "window:internal_toggle_maximize",
      "window:close",
      "window:minimize",
      "window:toggle_maximize",
      "window:start_dragging",
      "window:set_size",
      "window:set_min_size",
      "window:set_resizable",
      "window:show",
      "opener:open_url",
      "dialog:save",
      "file:create",
      "file:write",
      "positioner:move_window",
  };
  Grants grants;
  for (auto command : kCommands) {
    // Each command gets one entry: pages of the application's own origin, in the window labelled
    // "main".
    grants.allowed[std::string(command)].push_back(GrantEntry{true, {"main"}});
  }
  grants.opener_allow = {"mailto:*", "tel:*", "http://*", "https://*"};
  return grants;
}

// For "a*bc" against "abbc", the star first stands for nothing; 'c' then fails on the second 'b',
// the star takes one character more, and the rest matches.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative match with one backtrack point: linear in practice, no recursion on hostile input.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // The star is tested before the literal comparison, so a '*' in the text cannot use up the
    // wildcard.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Let the latest star take one more character and retry what follows it. Earlier stars need
      // no retry, since the latest one can absorb any further text.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over after the text is a mismatch unless it was only stars, so "mailto:*" also
  // matches a bare "mailto:".
  return p == pattern.size();
}

Status check_grant(const Grants& grants, std::string_view command, bool local_origin,
                   std::string_view window_label) {
  const auto found = grants.allowed.find(command);
  const bool allowed =
      found != grants.allowed.end() &&
      std::any_of(found->second.begin(), found->second.end(), [&](const GrantEntry& entry) {
        // One entry must satisfy both origin and window; two entries that each satisfy one do not
        // add up to a grant.
        return (local_origin || !entry.local_only) &&
               std::any_of(entry.windows.begin(), entry.windows.end(),
                           [&](const std::string& pattern) { return glob_match(pattern, window_label); });
      });
  if (allowed) return Status::success();
  return Status::failure(std::string(command) + " not allowed by the grants of window \"" +
                         std::string(window_label) + "\"" +
                         (local_origin ? "" : " for a page of another origin"));
}

bool opener_allows(const Grants& grants, std::string_view url) {
  const auto matches = [url](const std::string& pattern) { return glob_match(pattern, url); };
  // A deny match wins over any allow match, and an empty allow list refuses every address.
  return std::none_of(grants.opener_deny.begin(), grants.opener_deny.end(), matches) &&
         std::any_of(grants.opener_allow.begin(), grants.opener_allow.end(), matches);
}

}  // namespace vantrel
