/*
 * Checks the table of files built into the host from the outside in: exact lookup and
 * decompression first, then the answers given to requests. The table tests read one fixture
 * through table(), so a change to the fixture's files, hashes or types has to be matched here.
 * find_file and read_file take exact paths, while answer_request adds fallbacks and picks a
 * content type on top. The parameterised suites run one body over many request and result pairs,
 * and the last test calls content_type_for directly with bytes of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_response.h"
#include "embedded_files.h"

namespace vantrel::embedded_tables {
const embedded::Table& fixture_site();
}

namespace vantrel::embedded {
namespace {

const Table& table() { return embedded_tables::fixture_site(); }

std::string text_of(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(EmbeddedTable, EveryFixtureFileIsFoundByItsExactPath) {
  for (std::string_view path : {"/index.html", "/about.html", "/docs/index.html", "/platform-graph.json",
                                "/assets/index-a1b2c3d4.js", "/assets/roboto-latin-400.woff2"}) {
    const FileEntry* entry = find_file(table(), path);
    ASSERT_NE(entry, nullptr) << path;
    EXPECT_EQ(entry->path, path);
  }
  // Pins the slot count of the whole fixture, not just the six paths above, so adding or dropping
  // a fixture file shows up here.
  EXPECT_EQ(table().slots.size(), 15u);
}

TEST(EmbeddedTable, LookupIsExactAndCaseSensitive) {
  // Each path is a near miss: no leading slash, wrong case, cut extension, trailing slash, a bare
  // directory, nothing at all. The lookup must not repair them; "/assets" gives null here, yet
  // answer_request serves "/index.html" for it further down.
  for (std::string_view path : {"index.html", "/Index.html", "/index.htm", "/index.html/", "/assets", ""}) {
    EXPECT_EQ(find_file(table(), path), nullptr) << path;
  }
}

TEST(EmbeddedTable, StreamsDecompressToTheOriginalBytes) {
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(read_file(table(), "/assets/index-a1b2c3d4.js", bytes));
  EXPECT_EQ(text_of(bytes), "export const entry = 1;\n");
}

TEST(EmbeddedTable, CorruptStreamIsAFatalError) {
  // Failure is reported by a std::runtime_error rather than by an empty result. One input is wrong
  // from the start, the other stops after a single byte.
  const std::vector<unsigned char> garbage{0xff, 0xff, 0xff, 0xff, 0x00};
  EXPECT_THROW((void)decompress(garbage), std::runtime_error);
  const std::vector<unsigned char> truncated{0x8b};
  EXPECT_THROW((void)decompress(truncated), std::runtime_error);
}

TEST(EmbeddedTable, ScriptHashesAreSortedHashSourcesOfEveryScript) {
  // The vectors are compared element by element, so order and count matter as well as content: the
  // source starting with N sorts before the one starting with W. The single quotes belong to each
  // stored string.
  const std::vector<std::string_view> expected{"'sha256-NOqBDH13MIKmm92znAZ789eHyeQ9HThMzoeN+H+K3Tg='",
                                               "'sha256-WJ0cJarvn5FHK4IaQ1y1pouzOBHPHXV7KxS+ZOGJb7s='"};
  EXPECT_EQ(std::vector<std::string_view>(table().script_hashes.begin(), table().script_hashes.end()),
            expected);
  // Stops the test if the count is wrong, so that index 0 below is never read from an empty list.
  ASSERT_EQ(table().inline_script_hashes.size(), 1u);
  EXPECT_EQ(table().inline_script_hashes[0], "'sha256-QAn+LQro/Fne/3d/zV4tPQUW2KmLsKIM25vTPHhhBJ0='");
}

struct FallbackCase {
  std::string_view request;
  std::string_view served;
};

// GoogleTest finds this through the namespace of FallbackCase, so it has to stay beside the type.
// The quotes keep the empty request visible in a failure message.
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << '"' << c.request << '"'; }

class RequestFallbacks : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(RequestFallbacks, ServesTheFirstHit) {
  AssetResponse response;
  ASSERT_TRUE(answer_request(table(), GetParam().request, response));
  EXPECT_EQ(response.path, GetParam().served);
  // The path alone would not show that the right content came with it, so the bytes are compared
  // with a direct read of the served path.
  std::vector<unsigned char> direct;
  ASSERT_TRUE(read_file(table(), GetParam().served, direct));
  EXPECT_EQ(response.bytes, direct);
}

// "/about" gains ".html" and "/docs" gains "/index.html", but "/docs/" with its slash ends at the
// root page. A missing leading slash is made up for, whereas "/ASSETS/..." is not matched by
// ignoring case. Paths without a hit still succeed, with "/index.html".
INSTANTIATE_TEST_SUITE_P(
    Paths, RequestFallbacks,
    ::testing::Values(FallbackCase{"/", "/index.html"}, FallbackCase{"", "/index.html"},
                      FallbackCase{"/index", "/index.html"}, FallbackCase{"/about", "/about.html"},
                      FallbackCase{"/docs", "/docs/index.html"}, FallbackCase{"/docs/", "/index.html"},
                      FallbackCase{"/assets", "/index.html"}, FallbackCase{"/assets/", "/index.html"},
                      FallbackCase{"/nowhere/deep/file.js", "/index.html"},
                      FallbackCase{"/ASSETS/index-a1b2c3d4.js", "/index.html"},
                      FallbackCase{"/assets/index-a1b2c3d4.js", "/assets/index-a1b2c3d4.js"},
                      FallbackCase{"assets/index-c0ffee00.css", "/assets/index-c0ffee00.css"}));

struct TypeCase {
  std::string_view request;
  std::string_view type;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.request; }

class ContentTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypes, AreChosenBySignatureThenExtension) {
  AssetResponse response;
  ASSERT_TRUE(answer_request(table(), GetParam().request, response));
  EXPECT_EQ(response.content_type, GetParam().type) << GetParam().request;
}

// The two .txt files under "/assets" show the precedence: roboto-latin-400.txt is reported as a
// font because its bytes decide, while readme.txt falls through to its extension and becomes
// text/plain.
INSTANTIATE_TEST_SUITE_P(
    Files, ContentTypes,
    ::testing::Values(TypeCase{"/", "text/html"}, TypeCase{"/assets/index-a1b2c3d4.js", "text/javascript"},
                      TypeCase{"/assets/lazy-e5f6a7b8.mjs", "text/javascript"},
                      TypeCase{"/assets/index-c0ffee00.css", "text/css"},
                      TypeCase{"/platform-graph.json", "application/json"},
                      TypeCase{"/assets/roboto-latin-400.woff2", "application/font-woff"},
                      TypeCase{"/assets/roboto-latin-400.txt", "application/font-woff"},
                      TypeCase{"/assets/codicon-deadbeef.ttf", "application/font-sfnt"},
                      TypeCase{"/assets/symbols.bin", "application/font-sfnt"},
                      TypeCase{"/assets/logo-12345678.png", "image/png"},
                      TypeCase{"/assets/icon-selected.svg", "image/svg+xml"},
                      TypeCase{"/assets/readme.txt", "text/plain"},
                      TypeCase{"/assets/notes.xyz", "text/html"}));

TEST(ContentTypeRules, PlainTextFallsBackToTheExtensionList) {
  // The same text is passed under three paths, so only the extension can change the result. Even
  // "/favicon.ico" gets the icon type although its bytes are no image. With no extension and no
  // bytes, the answer is text/html.
  const std::string text = "a,b\n1,2\n";
  const std::vector<unsigned char> bytes(text.begin(), text.end());
  EXPECT_EQ(content_type_for("/x.csv", bytes), "text/csv");
  EXPECT_EQ(content_type_for("/favicon.ico", bytes), "image/vnd.microsoft.icon");
  EXPECT_EQ(content_type_for("/x.html", bytes), "text/html");
  EXPECT_EQ(content_type_for("/x", {}), "text/html");
}

}  // namespace
}  // namespace vantrel::embedded
