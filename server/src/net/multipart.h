#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A reader of multipart/form-data bodies (the file service's uploads). It works on the whole body in
// memory, whose size the HTTP reader already capped; parts point into that body.
namespace peer::net::multipart {

struct Part {
  std::string name;      // of the form field
  std::string filename;  // empty when the part is no file
  std::string content_type;
  std::string_view body;
};

// More parts or longer headers than these are no upload from the interface.
inline constexpr std::size_t kMaximumParts = 16;
inline constexpr std::size_t kMaximumHeaderBytes = 8192;

// The boundary of a "multipart/form-data; boundary=..." content type, quoted or not.
[[nodiscard]] std::optional<std::string> boundary_of(std::string_view content_type);

// The parts in their order, or why the body is malformed.
[[nodiscard]] std::variant<std::vector<Part>, std::string> read(std::string_view body,
                                                                std::string_view boundary);

}  // namespace peer::net::multipart
