/*
 * Checks that a JSON-like value and its flat list of nodes turn into each other without loss, and
 * that bad values and bad node lists are refused with fixed texts. Shared vectors supply named
 * cases with a value, its nodes and its message bytes, and the helpers rebuild them in the types
 * that encode and decode work with. The byte checks go through the layout found in the catalog.
 * The last two tests make their own inputs, at the size limits and at the borders between the
 * integer kinds.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "flatweave/message.h"
#include "service/agent_document.h"
#include "service/catalog.h"

namespace peer::testing {
namespace {

using nlohmann::json;
using service::agent_document::decode;
using service::agent_document::DocumentError;
using service::agent_document::encode;
using service::agent_document::Value;

const service::Catalog& service_catalog() {
  // Loaded at the first call and kept for the whole run, so the layout pointers handed out from it
  // stay valid.
  static const auto catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  return *catalog;
}

// The Document record's layout: the input argument of form_submit.
const flatweave::Layout* document_layout() {
  return service_catalog().find("runtime_agents::form_submit")->arguments.at(3);
}

Value vectors() {
  std::ifstream in(std::string(PEER_SOURCE_DIR) +
                   "/../libraries/stagehand/stagehand_agent_protocol/vectors/documents.json");
  std::stringstream text;
  text << in.rdbuf();
  return Value::parse(text.str());
}

// {"$int": digits} is an integer of 64 bits; everything else stays as it is.
Value peer_value(const Value& v) {
  if (v.is_object() && v.contains("$int")) {
    const std::string digits = v["$int"].get<std::string>();
    // The sign picks the parser, since neither covers both ends: "-9223372036854775808" fits only
    // stoll and "18446744073709551615" only stoull.
    if (digits.starts_with('-')) return std::stoll(digits);
    return std::stoull(digits);
  }
  if (v.is_array() || v.is_object()) {
    Value out = v;
    // items() walks arrays as well as objects, and assigning through the reference leaves the
    // members in their order.
    for (auto& [key, member] : out.items()) member = peer_value(member);
    return out;
  }
  return v;
}

// JSON has no spelling for non-finite numbers, so the vectors give them as text: "NaN", or an
// infinity whose sign is the leading '-'.
double number_of(const Value& v) {
  if (v.is_number()) return v.get<double>();
  const std::string text = v.get<std::string>();
  if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
  return text.starts_with('-') ? -std::numeric_limits<double>::infinity()
                               : std::numeric_limits<double>::infinity();
}

// A vector node in full, as the message reader gives it.
json full_node(const Value& v) {
  // Vectors may leave out fields at their default; filling them in here lets whole nodes compare
  // equal. kind and end have no default, so each vector node must carry them.
  return {{"signed", std::stoll(v.value("signed", std::string("0")))},
          {"unsigned", std::stoull(v.value("unsigned", std::string("0")))},
          {"number", v.contains("number") ? number_of(v["number"]) : 0.0},
          {"key", v.value("key", std::string())},
          {"text", v.value("text", std::string())},
          {"kind", v["kind"].get<std::uint64_t>()},
          {"end", v["end"].get<std::uint64_t>()},
          {"length", v.value("length", std::uint64_t{0})},
          {"reserved", v.value("reserved", std::uint64_t{0})}};
}

json full_document(const Value& nodes) {
  json out = json::array();
  for (const Value& n : nodes) out.push_back(full_node(n));
  return {{"nodes", out}};
}

std::vector<std::uint8_t> base64(const std::string& text) {
  std::vector<std::uint8_t> out(text.size());
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  // EVP_DecodeBlock counts padding as zero bytes: "TQ==" gives 3, and taking off its two '='
  // leaves the 1 real byte.
  out.resize(static_cast<std::size_t>(n) - std::count(text.begin(), text.end(), '='));
  return out;
}

DocumentError failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const DocumentError& e) {
    return e;
  }
  // Reached only when f threw nothing. The empty error lets the caller's comparisons go on, while
  // exceptions of other types pass through to the test runner.
  ADD_FAILURE() << "no failure";
  return {};
}

TEST(AgentDocument, EncodesTheVectorsAsTheClientDoes) {
  for (const Value& c : vectors()["encode"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const Value value = peer_value(c["value"]);
    EXPECT_EQ(encode(value), full_document(c["nodes"]));
    const auto bytes = base64(c["message"].get<std::string>());
    EXPECT_EQ(flatweave::write_message(document_layout(), encode(value)), bytes);
  }
}

TEST(AgentDocument, DecodesTheVectorsFromTheirMessages) {
  for (const Value& c : vectors()["encode"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto read = flatweave::read_message(base64(c["message"].get<std::string>()), document_layout());
    ASSERT_TRUE(read.ok) << read.error.message;
    const Value decoded = decode(read.value);
    EXPECT_EQ(decoded, peer_value(c["value"]));
    // Member order survives the trip.
    EXPECT_EQ(decoded.dump(), peer_value(c["value"]).dump());
  }
}

TEST(AgentDocument, RefusesTheMalformedVectorsWithTheClientsTexts) {
  for (const Value& c : vectors()["malformed"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const json document = full_document(c["nodes"]);
    const DocumentError e = failure_of([&] { (void)decode(document); });
    EXPECT_EQ(e.class_name(), c["class"].get<std::string>());
    EXPECT_EQ(e.text, c["text"].get<std::string>());
  }
}

Value nested(int levels) {
  Value v = 1;
  // Value::array wraps explicitly, because braces around a single value may copy it instead.
  // nested(2) is [[1]].
  for (int i = 0; i < levels; ++i) v = Value::array({v});
  return v;
}

TEST(AgentDocument, KeepsTheLimits) {
  struct Case {
    const char* name;
    Value value;
    const char* text;  // empty: encodes
  };
  // The outer array is a node too, so 16,383 zeros make 16,384 nodes, the most that encode takes.
  const std::vector<Case> cases = {
      {"64 levels", nested(64), ""},
      {"65 levels", nested(65), "Document exceeds its limits"},
      {"16,384 nodes", Value(std::vector<int>(16383, 0)), ""},
      {"16,385 nodes", Value(std::vector<int>(16384, 0)), "Document exceeds its limits"},
      {"NaN", Value::array({std::nan("")}), "Expected a finite number"},
      {"a byte string", Value::binary({1, 2}), "Unsupported document value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.text).empty()) {
      EXPECT_EQ(decode(encode(c.value)), c.value);
    } else {
      EXPECT_EQ(failure_of([&] { (void)encode(c.value); }).text, c.text);
    }
  }
  // encode refuses 65 levels, so this document is stretched by hand. nested(64) gives 65 nodes
  // with the leaf at index 64, and a copy of the leaf goes to index 65.
  json deep = encode(nested(64));
  deep["nodes"].push_back(deep["nodes"].back());
  // Each node is the last one inside its parent, so every range runs to the end of the list, now
  // 66.
  for (auto& n : deep["nodes"]) n["end"] = deep["nodes"].size();
  // The former leaf gets a length of 1 and so holds the node at 65, which lies one level too deep.
  deep["nodes"][64]["kind"] = 6;
  deep["nodes"][64]["length"] = 1;
  deep["nodes"][65]["kind"] = 0;
  deep["nodes"][65]["signed"] = 0;
  EXPECT_EQ(failure_of([&] { (void)decode(deep); }).text, "Invalid document depth");
  json wide = encode(Value(std::vector<int>(16383, 0)));
  // One node more than the limit. The array's end and length and the new last node's end follow,
  // so the ranges still agree and the count alone is over.
  wide["nodes"].push_back(wide["nodes"].back());
  wide["nodes"][0]["end"] = 16385;
  wide["nodes"][0]["length"] = 16384;
  wide["nodes"][16384]["end"] = 16385;
  EXPECT_EQ(failure_of([&] { (void)decode(wide); }).text, "Invalid document size");
}

TEST(AgentDocument, GivesIntegersTheirKinds) {
  struct Case {
    Value value;
    std::uint64_t kind;
  };
  // The border lies at 2^53 for both C++ integer types: 9007199254740991 is kind 2,
  // 9007199254740992 kind 3. The smallest negative number still has kind 2.
  const std::vector<Case> cases = {
      {Value(5), 2},
      {Value(-5), 2},
      {Value(std::uint64_t{9007199254740991}), 2},
      {Value(std::int64_t{9007199254740992}), 3},
      {Value(std::uint64_t{9007199254740992}), 3},
      {Value(std::numeric_limits<std::int64_t>::min()), 2},
      {Value(std::numeric_limits<std::uint64_t>::max()), 3},
      {Value(5.0), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const json document = encode(c.value);
    // 5 and 5.0 compare equal as JSON values, so the round trip alone could not tell their kinds
    // apart.
    EXPECT_EQ(document["nodes"][0]["kind"], c.kind);
    EXPECT_EQ(decode(document), c.value);
  }
}

}  // namespace
}  // namespace peer::testing
