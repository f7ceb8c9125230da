#pragma once

#include <webkit2/webkit2.h>

#include "command_call.h"
#include "embedded_files.h"

namespace vantrel::shell {

// Answers the application origin's custom scheme from the embedded table only: files are
// decompressed on a worker and the response is finished on the main thread. The scheme is a
// secure, CORS-enabled origin so module scripts and WebCrypto work.
void register_asset_scheme(WebKitWebContext* context, const embedded::Table& table, TaskRunner& workers);

}  // namespace vantrel::shell
