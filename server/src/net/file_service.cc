/*
 * Answers HTTP requests for stored images. serve_files first demands a live login from the cookie,
 * then picks upload or download by path and refuses a wrong method with 405. An upload passes
 * through the multipart reader and image_type before its bytes reach the store, while a download
 * goes from the id in the path straight to a lookup. Refusals come back as a FileReply with a
 * status and a line of text. Requests share the context, which supplies the tokens, the clock, the
 * database and a one-shot upload fault.
 */
#include "net/file_service.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

#include "net/multipart.h"
#include "store/files.h"

namespace peer::net {

namespace {

constexpr std::string_view kFiles = "/files";

FileReply text(unsigned status, std::string body) {
  return {status, "text/plain; charset=utf-8", std::move(body)};
}

// The value of one cookie in a Cookie header ("a=1; AUTH=x"); empty when absent.
std::string_view cookie_value(std::string_view header, std::string_view name) {
  // Cuts one pair off the front per pass. For "a=1; AUTH=x" the first pass takes "a=1" and leaves
  // " AUTH=x", whose leading space is then dropped. Names compare case-sensitively and the first
  // match wins.
  while (!header.empty()) {
    const auto end = header.find(';');
    std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    const auto first = pair.find_first_not_of(' ');
    if (first == std::string_view::npos) continue;
    pair.remove_prefix(first);
    const auto equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      std::string_view value = pair.substr(equals + 1);
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      return value;
    }
  }
  return {};
}

// Upper-case digits are refused too, so an id has one accepted spelling.
bool is_hex_id(std::string_view id) {
  return id.size() == 32 &&
         std::ranges::all_of(id, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

FileReply upload(app::Context& context, const FileRequest& request) {
  if (context.faults.upload) {
    // Copied before the reset, which destroys the stored fault. The fault is spent even if the
    // body is malformed, and the next upload runs normally.
    const app::UploadFault fault = *context.faults.upload;
    context.faults.upload.reset();
    if (fault.empty_body) return text(200, "");
    return text(fault.status, "upload refused by the control surface\n");
  }
  const auto boundary = multipart::boundary_of(request.content_type);
  if (!boundary) return text(400, "the body must be multipart/form-data with a boundary\n");
  const auto read = multipart::read(request.body, *boundary);
  if (const auto* reason = std::get_if<std::string>(&read)) return text(400, *reason + "\n");
  const auto& parts = std::get<std::vector<multipart::Part>>(read);
  const auto files = std::ranges::count_if(parts, [](const multipart::Part& p) { return p.name == "file"; });
  // Refuses both none and several, so the find_if below cannot come back empty-handed.
  if (files != 1) return text(400, "the body must hold one part named file\n");
  const auto file = std::ranges::find_if(parts, [](const multipart::Part& p) { return p.name == "file"; });
  // The kind comes from the bytes; the content type the part declares is not consulted.
  const std::string type = image_type(file->body);
  if (type.empty()) return text(415, "only PNG, JPEG, WebP and GIF images are kept\n");
  try {
    return text(200, store::files::put(*context.db, type, file->body, context.now_ms()));
  } catch (const std::runtime_error& e) {
    // Answered here: thrown on, it would close the socket without an answer.
    return text(500, std::string("the file could not be stored: ") + e.what() + "\n");
  }
}

FileReply download(app::Context& context, std::string_view id) {
  if (!is_hex_id(id)) return text(404, "not found\n");
  auto stored = store::files::get(*context.db, std::string(id));
  if (!stored) return text(404, "not found\n");
  return {200, std::move(stored->media_type), std::move(stored->bytes)};
}

}  // namespace

bool is_file_target(std::string_view target) {
  // Without a '?' find gives npos and the whole target stays. "/files?x=1" and "/files/ab" match,
  // "/filesystem" does not.
  target = target.substr(0, target.find('?'));
  return target == kFiles || target.starts_with("/files/");
}

FileLogin file_login(const app::Context& context, std::string_view cookie) {
  const std::string_view token = cookie_value(cookie, "AUTH");
  if (token.empty()) return FileLogin::none;
  const auto it = context.file_tokens.find(std::string(token));
  if (it == context.file_tokens.end()) return FileLogin::unknown;
  // Expiry is kept in whole seconds. An expiry of 100 is already expired at 100000 ms, because 100
  // > 100 is false.
  return it->second > context.now_ms() / 1000 ? FileLogin::live : FileLogin::expired;
}

std::string image_type(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
  // Bytes 4 to 7 hold the RIFF length and are skipped. The size test comes first because substr(8)
  // throws on shorter input.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  return {};
}

FileReply serve_files(app::Context& context, const FileRequest& request) {
  if (file_login(context, request.cookie) != FileLogin::live)
    return text(401, "a live file-server login is needed\n");
  const std::string_view path = request.target.substr(0, request.target.find('?'));
  if (path == kFiles) {
    if (request.method != "POST") return text(405, "only POST stores a file\n");
    return upload(context, request);
  }
  if (request.method != "GET") return text(405, "only GET reads a file\n");
  // Expects a target that is_file_target accepted: "/files/ab" gives "ab", and "/files/" gives an
  // empty id that ends as 404.
  return download(context, path.substr(kFiles.size() + 1));
}

}  // namespace peer::net
