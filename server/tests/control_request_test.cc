/*
 * Checks how a control action and its JSON body become a typed request or a refusal text.
 * parse_control() is given nothing but those two strings, so these tests need no session, store or
 * catalog. Refusals are compared word for word in one table; accepted requests are opened with
 * std::get to check the values and the defaults filled in.
 */
#include "net/control_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using peer::net::parse_control;

struct RefusalCase {
  const char* action;
  const char* body;
  const char* refusal;
};

// Each refused request says why, before anything of the peer is touched.
TEST(ControlRequest, RefusesWithItsReason) {
  // Limits are probed one step outside: codes 0 and 19 around 1..18, 600001 ms, 63 and 4194305
  // bytes, 10000001 rows. A missing value and one of the wrong type can share a refusal, as with
  // the path of "fail" and of "calls". The upgrade step with the binary fault has a text of its
  // own, because both words are valid and just the pair is refused.
  const RefusalCase cases[] = {
      {"state", "[1]", "body must be a JSON object"},
      {"state", "{", "body must be a JSON object"},
      {"launch", "{}", "unknown control action launch"},
      {"fail", R"({"code":3})", "unknown endpoint path"},
      {"fail", R"({"path":"a::b","code":0})", "error code must be 1..18"},
      {"fail", R"({"path":"a::b","code":19})", "error code must be 1..18"},
      {"stream", R"({"path":"a::b","fault":"late"})",
       "stream fault must be bad-sequence, beyond-credit, error or stall"},
      {"stream", R"({"path":"a::b","fault":"stall"})", "after must be a count"},
      {"stream", R"({"path":"a::b","fault":"stall","after":-1})", "after must be a count"},
      {"login", R"({"step":"upgrade","fault":"binary"})", "the upgrade step cannot send a frame"},
      {"login", R"({"step":"later","fault":"close"})",
       "step must be upgrade|auth|hello, fault stall|close|binary"},
      {"auth-reply", R"({"reply":"ok"})", "reply must be lag or expired"},
      {"hold", R"({"ms":-1})", "ms must be a count"},
      {"hold", R"({"ms":600001})", "ms must be at most 600000"},
      {"hold", R"({"ms":5,"step":"hello"})", "step must be upgrade or auth"},
      {"calls", R"({"path":7})", "unknown endpoint path"},
      {"hello-ack", R"({"patch":[]})", "patch must be an object"},
      {"message-limit", R"({"bytes":63})", "bytes must be 64..4194304"},
      {"message-limit", R"({"bytes":4194305})", "bytes must be 64..4194304"},
      {"event", R"({"domains":"articoli"})", "domains must be a list"},
      {"event", R"({"domains":[1]})", "domains must be texts"},
      {"event", R"({"domains":[],"sequence":-4})", "sequence must be a count"},
      {"vector-read", R"({"codec":"X","bytes":"abc"})", "bytes must be base64"},
      {"vector-read", R"({"codec":"X","bytes":"===="})", "bytes must be base64"},
      {"generate-table", R"({"rows":3})", "path must name a table stream"},
      {"generate-table", R"({"path":"a::b","rows":10000001})", "rows must be at most 10000000"},
      {"generate-table", R"({"path":"a::b","rows":1,"store":"disk"})", "store must be memory or database"},
      {"table-totals", R"({"path":"a::b","arguments":{}})", "arguments must be a list"},
      {"rows", R"({"table":"locations","rows":{}})", "rows must be a list"},
      {"rows", R"({"rows":[]})", "table must be a text"},
      {"rows", R"({"table":"locations","rows":[],"foreign_keys":0})", "foreign_keys must be true or false"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_control(c.action, c.body);
    // The request must be absent as well: a refusal text next to a usable request would let a
    // caller act on it.
    EXPECT_FALSE(parsed.request.has_value()) << c.action << " " << c.body;
    EXPECT_EQ(parsed.refusal, c.refusal) << c.action << " " << c.body;
  }
}

TEST(ControlRequest, AWrongTypeIsABadValue) {
  const auto parsed = parse_control("clock", R"({"now_ms":"soon"})");
  ASSERT_FALSE(parsed.request.has_value());
  // rfind() from position 0 tests for a prefix. What follows the prefix is left open and shown if
  // the check fails.
  EXPECT_EQ(parsed.refusal.rfind("bad control value: ", 0), 0u) << parsed.refusal;
}

TEST(ControlRequest, ReadsTheValuesAndTheirDefaults) {
  // A code and message left out are filled in, here as 15 and "Injected failure". The path a::b is
  // accepted, as the parser has no catalog to look it up in.
  const auto fail = parse_control("fail", R"({"path":"a::b"})");
  ASSERT_TRUE(fail.request.has_value());
  const auto& fault = std::get<peer::net::control::CallFault>(*fail.request);
  EXPECT_EQ(fault.code, 15u);
  EXPECT_EQ(fault.message, "Injected failure");

  // An empty body counts as a request without values, although "" is not valid JSON and the broken
  // body "{" is refused.
  const auto empty = parse_control("reset", "");
  ASSERT_TRUE(empty.request.has_value());
  EXPECT_EQ(std::get<peer::net::control::Plain>(*empty.request).action, "reset");

  // "AAE=" is base64 for the two bytes 0 and 1; the padding must not add a third.
  const auto read = parse_control("vector-read", R"({"codec":"X","bytes":"AAE="})");
  ASSERT_TRUE(read.request.has_value());
  EXPECT_EQ(std::get<peer::net::control::Vector>(*read.request).bytes, (std::vector<std::uint8_t>{0, 1}));

  // Ten million rows is the highest count accepted, the counterpart of the refused 10000001 above.
  const auto table = parse_control("generate-table", R"({"path":"a::b","rows":10000000,"store":"database"})");
  ASSERT_TRUE(table.request.has_value());
  EXPECT_TRUE(std::get<peer::net::control::GenerateTable>(*table.request).in_database);
}

TEST(ControlRequest, EveryNamedActionIsKnown) {
  for (const auto action : peer::net::control_actions()) {
    // Actions that need values may well refuse the empty object. The test rules out a single
    // refusal, the one for a name that is listed but not handled.
    const auto parsed = parse_control(action, "{}");
    EXPECT_NE(parsed.refusal, "unknown control action " + std::string(action));
  }
}

}  // namespace
