#pragma once

#include <webkit2/webkit2.h>

namespace vantrel {

// The file chooser of the stock-file test build: WebKit's request for a file shows nothing, what
// the page asked for goes to the standard error stream, and the answer is a path fixed when the
// build was made (a cancel when that path is empty). Only that test target compiles it; the shipped
// host lets WebKit show the system's own chooser.
void answer_file_choosers(WebKitWebView* view, const char* path);

}  // namespace vantrel
