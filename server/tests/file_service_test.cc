/*
 * Tests the path of an uploaded image, from reading the multipart body and recognising the image
 * by its bytes to the file routes that store it and give it back. Two helpers build request
 * bodies, which the Multipart tests hand straight to the reader and the FileService tests send
 * through serve_files. Each FileService test logs in while its fixture is built and keeps that
 * token for its requests. Uploads live in the fixture's context, so a later GET in the same test
 * can fetch them.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "lookups_fixture.h"
#include "net/file_service.h"
#include "net/multipart.h"

namespace peer::service::lookup_tests {
namespace {

namespace multipart = net::multipart;
using namespace std::string_literals;

// The first 16 bytes of a PNG, enough because the type is judged by the opening bytes. The s
// suffix keeps the embedded zero bytes; a plain literal turned into a string would stop at the
// first of them.
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;

// Writes each part as a boundary line, its headers, a blank line and the content, then the closing
// boundary with two more dashes. The line break after the content belongs to the next boundary,
// not to the part's bytes.
std::string form(const std::string& boundary, const std::vector<std::pair<std::string, std::string>>& parts) {
  std::string body;
  for (const auto& [headers, content] : parts)
    body += "--" + boundary + "\r\n" + headers + "\r\n\r\n" + content + "\r\n";
  return body + "--" + boundary + "--\r\n";
}

// Takes another field name so that tests can send a file under a name the upload does not accept.
std::string file_part(const std::string& name = "file") {
  return "Content-Disposition: form-data; name=\"" + name +
         "\"; filename=\"viso.png\"\r\nContent-Type: image/png";
}

TEST(Multipart, ReadsTheBoundaryOfAFormContentType) {
  // The media type is matched in any letter case, quotes around the boundary are removed and other
  // parameters may come first. An empty boundary is refused, and so is one of 71 characters, one
  // more than the 70 that multipart allows.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"multipart/form-data; boundary=----WebKitFormBoundaryx1", "----WebKitFormBoundaryx1"},
      {"Multipart/Form-Data;boundary=\"a b\"", "a b"},
      {"multipart/form-data; charset=utf-8; boundary=z", "z"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=" + std::string(71, 'x'), std::nullopt},
      {"application/json; boundary=z", std::nullopt},
  };
  for (const auto& [type, boundary] : cases) EXPECT_EQ(multipart::boundary_of(type), boundary) << type;
}

TEST(Multipart, ReadsWellFormedBodies) {
  // Text before the first boundary is skipped, and a field name may stand without quotes.
  const auto read = multipart::read(
      "preamble\r\n" +
          form("b", {{file_part(), kPng}, {"Content-Disposition: form-data; name=note", "a\r\n--c"}}),
      "b");
  // The result holds either the parts or a reason as text. The reason is fetched only if the
  // assertion fails, since std::get throws when the other alternative is held.
  ASSERT_TRUE(std::holds_alternative<std::vector<multipart::Part>>(read)) << std::get<std::string>(read);
  const auto& parts = std::get<std::vector<multipart::Part>>(read);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "file");
  EXPECT_EQ(parts[0].filename, "viso.png");
  EXPECT_EQ(parts[0].content_type, "image/png");
  EXPECT_EQ(parts[0].body, kPng);
  // A part's bytes may hold a line break and dashes that are not the boundary.
  EXPECT_EQ(parts[1].name, "note");
  EXPECT_EQ(parts[1].body, "a\r\n--c");
}

TEST(Multipart, RefusesMalformedBodiesWithTheirReason) {
  std::vector<std::pair<std::string, std::string>> many;
  // The <= makes one part more than the maximum.
  for (std::size_t i = 0; i <= multipart::kMaximumParts; ++i)
    many.emplace_back(file_part("f" + std::to_string(i)), "x");
  // The reader names the first thing that stops it. A header block above the size limit gets the
  // same reason as one that never ends, even though a blank line does follow it here.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the body holds no boundary"},
      {"--b\r\n" + file_part() + "\r\n\r\nbytes", "a part does not end"},
      {"--bx\r\n", "a boundary line does not end"},
      {"--b\r\n" + file_part(), "a part's headers do not end"},
      {"--b\r\n\r\nbytes\r\n--b--", "a part has no Content-Disposition"},
      {form("b", {{"Content-Type: image/png", "x"}}), "a part has no Content-Disposition"},
      {form("b", {{"Content-Disposition: attachment; name=file", "x"}}), "a part is not form data"},
      {form("b", {{"Content-Disposition form-data", "x"}}), "a part's header line has no name"},
      {"--b\r\n" + std::string(multipart::kMaximumHeaderBytes + 1, 'h') + "\r\n\r\nx\r\n--b--",
       "a part's headers do not end"},
      {form("b", many), "too many parts"},
  };
  for (const auto& [body, reason] : cases) {
    const auto read = multipart::read(body, "b");
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << body.substr(0, 60);
    EXPECT_EQ(std::get<std::string>(read), reason) << body.substr(0, 60);
  }
  // Checked apart from the table because the loop above reads every body with the boundary b.
  EXPECT_EQ(std::get<std::string>(multipart::read("--\r\n", "")), "the boundary is empty");
}

TEST(ImageType, KnowsImagesByTheirFirstBytes) {
  // RIFF alone is not enough, as the WAVE case shows: the format name after the size must match
  // too. A cut-off signature, SVG text and empty input all give an empty type. The RIFF literals
  // need the s suffix for their zero bytes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kPng, "image/png"},
      {"\xff\xd8\xff\xe0", "image/jpeg"},
      {"GIF89a..", "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x10\0\0\0WAVE"s, ""},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", ""},
      {"\x89PNG", ""},
      {"", ""},
  };
  for (const auto& [bytes, type] : cases) EXPECT_EQ(net::image_type(bytes), type) << bytes;
}

// Sends requests to the file routes without a socket, on the context that the lookup fixture
// provides.
class FileService : public Lookups {
 protected:
  net::FileReply send(std::string_view method, std::string_view target, const std::string& body = {},
                      std::string cookie = {}, std::string type = "multipart/form-data; boundary=b") {
    // An empty cookie means the logged-in one, so a test that wants no login must pass some other
    // cookie, such as none=1. The unrelated theme cookie makes the service search the header for
    // its own.
    if (cookie.empty()) cookie = "theme=dark; AUTH=" + token;
    return net::serve_files(context, {method, target, cookie, type, body});
  }
  // Logs in anew for every test, since gtest builds a fresh fixture each time. The base class is
  // complete by then, so call can be used in this initialiser.
  std::string token = call("utils_fileserver::login").get<std::string>();
};

TEST_F(FileService, ChecksTheLoginCookie) {
  // Token expiry is kept in seconds, while the context's clock counts milliseconds.
  const std::int64_t now = context.now_ms() / 1000;
  context.file_tokens["old:1"] = now - 1;
  // A login is live only if the token is in the table: ffff with a time 60 seconds ahead is still
  // unknown. The cookie name must match in full, so XAUTH does not count, and the space after a
  // semicolon may be missing.
  const std::vector<std::pair<std::string, net::FileLogin>> cases = {
      {"", net::FileLogin::none},
      {"theme=dark", net::FileLogin::none},
      {"AUTH=old:1", net::FileLogin::expired},
      {"AUTH=ffff:" + std::to_string(now + 60), net::FileLogin::unknown},
      {"AUTH=" + token, net::FileLogin::live},
      {"a=1;AUTH=" + token + "; b=2", net::FileLogin::live},
      {"XAUTH=" + token, net::FileLogin::none},
  };
  for (const auto& [cookie, login] : cases) EXPECT_EQ(net::file_login(context, cookie), login) << cookie;
  for (const std::string cookie : {"AUTH=old:1", "AUTH=ffff:1", "none=1"}) {
    EXPECT_EQ(send("POST", "/files", form("b", {{file_part(), kPng}}), cookie).status, 401u) << cookie;
    // The login is checked before the file is looked up: this id gives 401 here but 404 to a
    // logged-in caller.
    EXPECT_EQ(send("GET", "/files/0123456789abcdef0123456789abcdef", {}, cookie).status, 401u) << cookie;
  }
}

TEST_F(FileService, StoresAnImageAndAnswersItsBytesUnderANewId) {
  const net::FileReply stored = send("POST", "/files", form("b", {{file_part(), kPng}}));
  ASSERT_EQ(stored.status, 200u) << stored.body;
  // The body of a successful upload is the id itself, 32 characters long.
  EXPECT_EQ(stored.body.size(), 32u);
  const net::FileReply read = send("GET", "/files/" + stored.body);
  EXPECT_EQ(read.status, 200u);
  EXPECT_EQ(read.content_type, "image/png");
  EXPECT_EQ(read.body, kPng);
  // Storing the same bytes again gives another id, so an id does not identify the content.
  EXPECT_NE(send("POST", "/files", form("b", {{file_part(), kPng}})).body, stored.body);

  // The first case declares image/png but holds SVG text and gets 415, so the bytes decide and not
  // the header. A wrong field name, two files, a type that is not multipart or a broken body give
  // 400. An unknown id and an encoded path give 404, and a method that does not suit the target
  // gives 405 even when the id exists.
  const std::vector<std::tuple<std::string_view, std::string_view, std::string, std::string, unsigned>>
      refused = {
          {"POST", "/files", form("b", {{file_part(), "<svg/>"}}), "multipart/form-data; boundary=b", 415},
          {"POST", "/files", form("b", {{file_part("image"), kPng}}), "multipart/form-data; boundary=b", 400},
          {"POST", "/files", form("b", {{file_part(), kPng}, {file_part(), kPng}}),
           "multipart/form-data; boundary=b", 400},
          {"POST", "/files", kPng, "image/png", 400},
          {"POST", "/files", "--b\r\n", "multipart/form-data; boundary=b", 400},
          {"GET", "/files/0123456789abcdef0123456789abcdef", "", "", 404},
          {"GET", "/files/..%2Fpeer.db", "", "", 404},
          {"GET", "/files", "", "", 405},
          {"PUT", "/files/" + stored.body, "", "", 405},
      };
  // The empty cookie selects the valid login, so no status in the table comes from a missing one.
  for (const auto& [method, target, body, type, status] : refused)
    EXPECT_EQ(send(method, target, body, {}, type).status, status) << method << " " << target;
}

TEST_F(FileService, TheControlSurfaceRefusesOrEmptiesTheNextUpload) {
  // The fault holds the status to answer with and whether to leave the body of the answer empty.
  context.faults.upload = app::UploadFault{503, false};
  EXPECT_EQ(send("POST", "/files", form("b", {{file_part(), kPng}})).status, 503u);
  // An upload that reports success but gives no id, a case a client has to cope with.
  context.faults.upload = app::UploadFault{200, true};
  const net::FileReply empty = send("POST", "/files", form("b", {{file_part(), kPng}}));
  EXPECT_EQ(empty.status, 200u);
  EXPECT_EQ(empty.body, "");
  // A normal id comes back although the test did not clear the fault, so a fault is used up by one
  // upload.
  EXPECT_EQ(send("POST", "/files", form("b", {{file_part(), kPng}})).body.size(), 32u);
}

// A store that cannot keep the file (a full disk, a database another process holds) is answered, not
// left to close the socket without a word.
TEST_F(FileService, AnUploadTheStoreCannotKeepIsAnsweredAsAServerFailure) {
  // The trigger makes SQLite abort each insert into files with this text, which brings about the
  // failure without filling a disk.
  context.db->sql().exec(
      "CREATE TRIGGER files_full BEFORE INSERT ON files BEGIN SELECT RAISE(ABORT, 'database or disk is "
      "full'); "
      "END");
  // Declared outside the macro, because ASSERT_NO_THROW puts its statement in a block of its own.
  net::FileReply reply;
  ASSERT_NO_THROW(reply = send("POST", "/files", form("b", {{file_part(), kPng}})));
  EXPECT_EQ(reply.status, 500u);
  // The database's own message must reach the caller in the body.
  EXPECT_NE(reply.body.find("database or disk is full"), std::string::npos) << reply.body;
}

}  // namespace
}  // namespace peer::service::lookup_tests
