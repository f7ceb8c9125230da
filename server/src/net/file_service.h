#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/context.h"

// The file service beside the WebSocket: POST "/files" stores an uploaded image and answers its id as
// text, GET "/files/<id>" answers its bytes. Both need the "AUTH" cookie of a live file-server login.
namespace peer::net {

// An upload's body may be this large; every other HTTP body stays within the peer's 1 MiB.
inline constexpr std::uint64_t kMaximumUploadBytes = 8u << 20;

struct FileRequest {
  std::string_view method;
  std::string_view target;
  std::string_view cookie;  // the Cookie header
  std::string_view content_type;
  std::string_view body;
};

struct FileReply {
  unsigned status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
};

enum class FileLogin { none, unknown, expired, live };

[[nodiscard]] bool is_file_target(std::string_view target);
// The login the request's "AUTH" cookie names, checked against the tokens the peer handed out.
[[nodiscard]] FileLogin file_login(const app::Context& context, std::string_view cookie);
// PNG, JPEG, WebP or GIF by their first bytes; empty for anything else.
[[nodiscard]] std::string image_type(std::string_view bytes);
FileReply serve_files(app::Context& context, const FileRequest& request);

}  // namespace peer::net
