/*
 * Checks what the call log keeps of a request and what it hides. The parameterized cases hand
 * arguments straight to the log and compare the masked result; the fixture runs real requests
 * through a session and reads the log back through the control actions. Those actions also set the
 * clock, inject a failure and clear the log, so a test steers and observes the peer by one route.
 */
#include <gtest/gtest.h>

#include "app/call_log.h"
#include "net/control.h"
#include "session_harness.h"

namespace peer::testing {
namespace {

using nlohmann::json;
using tavix::FrameKind;

constexpr std::int64_t kNow = 1'800'000'000'000;

struct MaskCase {
  const char* name;
  // Argument names, matched by position with the entries of arguments. A password passed as an
  // argument of its own can be recognised just by this name, since the value is a bare text.
  std::vector<std::string> names;
  json arguments;
  json recorded;
};

class CallLogMasks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(CallLogMasks, KeepEverythingButPasswords) {
  const MaskCase& c = GetParam();
  app::CallLog log;
  log.record("m::f", c.names, c.arguments.get<std::vector<json>>(), "admin", 5);
  const json entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["arguments"], c.recorded);
  // Searches the whole dump, so a password left anywhere in the entry fails the test, even outside
  // the arguments.
  EXPECT_EQ(entries.dump().find("segreto"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallLogMasks,
    ::testing::Values(
        MaskCase{"plain_arguments",
                 {"options", "search"},
                 json::array({{{"order_by", 2}}, {{"variant", "Some"}, {"value", "vite"}}}),
                 json::array({{{"order_by", 2}}, {{"variant", "Some"}, {"value", "vite"}}})},
        MaskCase{
            "record_field_keeps_its_variant",
            {"user"},
            json::array({{{"username", "mario"}, {"password", {{"variant", "Some"}, {"value", "segreto"}}}}}),
            json::array({{{"username", "mario"}, {"password", {{"variant", "Some"}, {"value", "***"}}}}})},
        MaskCase{"absent_password_stays_absent",
                 {"user"},
                 json::array({{{"username", "mario"}, {"password", {{"variant", "None"}}}}}),
                 json::array({{{"username", "mario"}, {"password", {{"variant", "None"}}}}})},
        MaskCase{
            "password_arguments", {"id", "password"}, json::array({7, "segreto"}), json::array({7, "***"})},
        MaskCase{"change_of_password",
                 {"current_password", "new_password"},
                 json::array({"segreto", "segreto-nuovo"}),
                 json::array({"***", "***"})},
        MaskCase{"nested_and_any_case",
                 {"rows"},
                 json::array({json::array({{{"id", 1}, {"NewPassword", "segreto"}}})}),
                 json::array({json::array({{{"id", 1}, {"NewPassword", "***"}}})})}),
    [](const ::testing::TestParamInfo<MaskCase>& param) { return param.param.name; });

class CallLog : public ::testing::Test {
 protected:
  // The control surface is enabled before the first control() call, and the clock is set before
  // the session starts. The last take() drops the frames of the handshake, so a test sees just its
  // own.
  void SetUp() override {
    h.context.control_enabled = true;
    control("clock", {{"now_ms", kNow}});
    h.start();
    h.hello(h.manifest());
    h.take();
  }

  // Wraps a refusal under "refused" so that it cannot pass for a result: asking a refused reply
  // for "calls" gives null, which differs from an empty array.
  json control(const std::string& action, const json& body = json::object()) {
    const net::ControlReply reply = net::handle_control(h.context, action, body.dump());
    return reply.ok ? reply.body : json{{"refused", reply.body}};
  }

  // Encodes id 4 and the password with the endpoint's own argument layouts, so the request parses
  // and reaches the log. Callers vary the slot to keep request ids apart.
  void call_password(std::uint32_t slot) {
    const service::Endpoint& e = h.endpoint("test_users::update_password");
    h.call(
        "test_users::update_password", request_id(slot, 1),
        {flatweave::write_message(e.arguments[0], 4), flatweave::write_message(e.arguments[1], "segreto")});
  }

  SessionHarness h;
};

TEST_F(CallLog, RecordsEveryCallInOrderWithItsUserAndTime) {
  h.call("general::get_session_info", request_id(1, 1));
  control("fail", {{"path", "general::get_tipi_documento"}, {"code", 6}});
  h.call("general::get_tipi_documento", request_id(2, 1));  // failed on purpose, still called
  // Moving the clock between calls shows that an entry takes the time of its call: the third one
  // must read kNow + 250.
  control("clock", {{"now_ms", kNow + 250}});
  call_password(3);
  const json all = control("calls")["calls"];
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], json({{"path", "general::get_session_info"},
                          {"arguments", json::array()},
                          {"user", "admin"},
                          {"time", kNow}}));
  EXPECT_EQ(all[1]["path"], "general::get_tipi_documento");
  EXPECT_EQ(all[2]["arguments"], json::array({4, "***"}));
  EXPECT_EQ(all[2]["time"], kNow + 250);
  EXPECT_EQ(all.dump().find("segreto"), std::string::npos);

  const json one = control("calls", {{"path", "general::get_tipi_documento"}})["calls"];
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["path"], "general::get_tipi_documento");
  EXPECT_EQ(control("calls", {{"path", "no::such"}})["refused"]["error"], "unknown endpoint path");

  control("reset");
  EXPECT_EQ(control("calls")["calls"], json::array());
}

TEST_F(CallLog, ArgumentsThatDoNotParseAreNoCall) {
  // Three loose bytes are not the two encoded arguments the endpoint takes, so the answer is an
  // error frame and the log stays empty.
  h.send(FrameKind::request, h.route("test_users::update_password"), request_id(1, 1), 0, {1, 2, 3});
  EXPECT_EQ(h.take().at(0).header.kind, FrameKind::error);
  EXPECT_EQ(control("calls")["calls"], json::array());
}

TEST_F(CallLog, KeepsNothingWithoutTheControlSurface) {
  // Cleared after the session has started, so the flag has to be consulted at the time of the
  // call. The log is then read from the context itself, not through control().
  h.context.control_enabled = false;
  call_password(1);
  EXPECT_EQ(h.context.calls.entries(), json::array());
}

}  // namespace
}  // namespace peer::testing
