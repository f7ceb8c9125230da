#pragma once

#include <functional>

namespace vantrel::shell {

// Runs `work` on the main loop's thread: at once when called there, else as soon as the loop is idle.
// Every GTK and WebKit call from another thread goes through here.
void run_on_main(std::function<void()> work);

}  // namespace vantrel::shell
