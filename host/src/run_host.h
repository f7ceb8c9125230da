#pragma once

namespace vantrel {

// The program's entry: builds the context, assembles the shell, opens the cloaked main window
// and runs the event loop until the window is closed. Exits the process; never returns.
[[noreturn]] void run_host();

}  // namespace vantrel
