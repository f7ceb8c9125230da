#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "command_call.h"
#include "embedded_files.h"
#include "file_cookie.h"

namespace vantrel::shell {

// Answers the application origin's custom scheme from the embedded table, but for the server's file
// service ("/files" and "/files/<id>"), which is forwarded to `file_service` (an HTTP origin; empty
// when the build's server address is not one: those requests then fail) with the page's `cookie`. Files are
// decompressed on a worker and the response is finished on the main thread. The scheme is a secure,
// CORS-enabled origin so module scripts and WebCrypto work.
void register_asset_scheme(WebKitWebContext* context, const embedded::Table& table, TaskRunner& workers,
                           const std::string& file_service, std::shared_ptr<const FileServiceCookie> cookie);

}  // namespace vantrel::shell
