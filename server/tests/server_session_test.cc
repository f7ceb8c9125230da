/*
 * Drives a server session through a harness: tests send encoded frames, take what the session sent
 * back, and check frame kinds, ids, bodies and error codes. The fixture completes the hello
 * exchange first, so its tests begin with an open session and an empty outbox; tests that need
 * another user, manifest or handler build their own harness. The harness context holds the demo
 * data, limits, injected faults and logs, and a test changes it before the call that should see
 * the change. Streams follow one path: a request opens the stream, credit frames release items,
 * and an end, error or cancel closes it.
 */
#include <gtest/gtest.h>

#include <set>

#include "session_harness.h"

namespace peer::testing {
namespace {

using nlohmann::json;
using tavix::ErrorCode;
using tavix::FrameKind;
using Bytes = std::vector<std::uint8_t>;

// An error body starts with a four-byte code in the machine's byte order. The copy avoids an
// unaligned read; the body must hold at least four bytes.
std::uint32_t error_code(const Sent& s) {
  std::uint32_t code = 0;
  std::memcpy(&code, s.body.data(), 4);
  return code;
}

// The text runs from the fifth byte to the end of the body, without a length or terminator. A body
// of exactly four bytes gives an empty string.
std::string error_text(const Sent& s) { return std::string(s.body.begin() + 4, s.body.end()); }

class Session : public ::testing::Test {
 protected:
  // The acknowledgement is taken here so that the first take() in a test returns only frames
  // caused by that test.
  void SetUp() override {
    h.start();
    h.hello(h.manifest());
    ack = h.take();
  }

  // The endpoint has two layouts: one for the response and one for items of its stream, chosen by
  // the last argument. A failed read is recorded but does not stop the test, and the value is
  // returned anyway.
  json decode(const std::string& path, const Sent& s, bool item = false) {
    const service::Endpoint& e = h.endpoint(path);
    const auto r = flatweave::read_message(s.body, item ? e.item : e.result);
    EXPECT_TRUE(r.ok) << r.error.message;
    return r.value;
  }

  // Rows for the test table stream, with texts long enough to make the size limit bite.
  void give_rows(std::size_t count) {
    // An explicit array keeps a count of zero as an empty list; a default json value would be
    // null.
    json rows = json::array();
    for (std::size_t i = 0; i < count; ++i) {
      rows.push_back({{"id", i},
                      {"name", "riga " + std::to_string(i) + " àèìòù"},
                      {"amount", {{"upper", 0}, {"lower", i}}}});
    }
    // This replaces the canned answer in the shared document, so it has to run before the table is
    // requested.
    h.context.data->document()["responses"]["test_rows::get_rows"] = rows;
  }

  // Each argument is encoded with its own layout and then joined in the endpoint's order; swapping
  // the two would encode them with the wrong layouts.
  Bytes table_arguments() {
    const service::Endpoint& e = h.endpoint("test_rows::get_rows");
    return tavix::join_arguments({flatweave::write_message(e.arguments[0], {{"order_by", 0}}),
                                  flatweave::write_message(e.arguments[1], {{"variant", "None"}})});
  }

  SessionHarness h;
  std::vector<Sent> ack;
};

TEST_F(Session, HelloAckGrantsARoutePerEndpoint) {
  ASSERT_EQ(ack.size(), 1u);
  const Sent& a = ack[0];
  EXPECT_EQ(a.header.kind, FrameKind::hello_ack);
  // The four fields are combined with OR, so the result is zero only when all of them are zero.
  EXPECT_EQ(a.header.flags | a.header.route | a.header.request | a.header.resource, 0u);
  const json body = json::parse(a.body.begin(), a.body.end());
  EXPECT_EQ(body["serializationRevision"], "flatweave-2026-07-15");
  EXPECT_EQ(body["serviceName"], "Vantrel");
  EXPECT_EQ(body["fingerprint"].get<std::string>().size(), 64u);
  EXPECT_EQ(body["exact"], true);
  // 4194304 is 4 * 1024 * 1024, a ceiling of 4 MiB; a smaller limit passes too.
  EXPECT_LE(body["maximumMessageBytes"].get<std::uint64_t>(), 4194304u);
  // A set drops duplicates, so equal sizes at the end prove that no two endpoints share a route.
  // With three endpoints and routes 1, 2, 2 the set would hold two and the check would fail.
  std::set<std::uint32_t> routes;
  for (const auto& e : h.context.catalog->endpoints)
    routes.insert(body["routes"][e.signature_hash]["route"].get<std::uint32_t>());
  EXPECT_EQ(routes.size(), h.context.catalog->endpoints.size());
}

TEST(SessionHello, RefusesAnotherService) {
  // One key is changed at a time, in a fresh harness, because a refused hello closes the
  // connection. The error has request id 0 since no call is involved.
  for (const char* key : {"serviceName", "serializationRevision"}) {
    SessionHarness h;
    h.start();
    json m = h.manifest();
    m[key] = "Other";
    h.hello(m);
    const auto sent = h.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header.kind, FrameKind::error);
    EXPECT_EQ(sent[0].header.request, 0u);
    EXPECT_EQ(error_code(sent[0]), static_cast<std::uint32_t>(ErrorCode::incompatible_schema));
    EXPECT_TRUE(h.closed);
  }
}

TEST(SessionHello, PatchAltersTheAcknowledgement) {
  SessionHarness h;
  // The patch overrides the fields it names, and a null removes the key instead of sending a null.
  // It is used up by one hello, as the last check of this test shows.
  h.context.faults.hello_ack_patch = json{{"protocolMinor", 7}, {"routes", nullptr}};
  h.start();
  h.hello(h.manifest());
  const json body = json::parse(h.take()[0].body);
  EXPECT_EQ(body["protocolMinor"], 7);
  EXPECT_FALSE(body.contains("routes"));
  EXPECT_FALSE(h.context.faults.hello_ack_patch);
}

TEST_F(Session, SessionInfoEchoesTheRequestId) {
  // An id with two different parts shows that the whole value comes back, not just one half of it.
  h.call("general::get_session_info", request_id(3, 9));
  const auto sent = h.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.kind, FrameKind::response);
  EXPECT_EQ(sent[0].header.request, request_id(3, 9));
  EXPECT_EQ(sent[0].header.flags, 0);
  const json info = decode("general::get_session_info", sent[0]);
  EXPECT_EQ(info["id"], 1);
  EXPECT_EQ(info["username"], "admin");
  EXPECT_EQ(info["permission_bits"].size(), 100u);
  const auto& bitmap = info["permissions"].get_binary();
  // One hundred flags at eight per byte need 13 bytes: 12 full ones cover 96 flags and the last
  // holds the remaining 4. Bits fill from the low end, hence 0x0F and not 0xF0.
  ASSERT_EQ(bitmap.size(), 13u);
  EXPECT_EQ(bitmap[0], 0xFF);
  EXPECT_EQ(bitmap[12], 0x0F);  // bits 96..99 only
  EXPECT_EQ(info["quantity_scale"], 3);
}

TEST(SessionPermissions, BitsFollowTheUsersGrants) {
  SessionHarness h;
  // Without a name the harness signs in as admin, whose bitmap is full in the test above. This
  // user's bitmap must be all zero.
  h.start("ospite");
  h.hello(h.manifest());
  h.take();
  h.call("general::get_session_info", request_id(1, 1));
  const auto sent = h.take();
  const auto r = flatweave::read_message(sent.at(0).body, h.endpoint("general::get_session_info").result);
  for (const std::uint8_t b : r.value["permissions"].get_binary()) EXPECT_EQ(b, 0);
}

TEST_F(Session, CannedLookupAnswers) {
  h.call("general::get_tipi_documento", request_id(1, 1));
  const json rows = decode("general::get_tipi_documento", h.take().at(0));
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0]["1"], "DDT");
}

TEST_F(Session, DataThatDoesNotFitFailsOnlyThatCall) {
  // The session is already open at this point, so the test also shows that the document is read
  // when a call is answered, not when the session starts.
  h.context.data->document()["quantity_scale"] = "tre";
  h.context.data->document()["responses"]["general::get_tipi_documento"] = {{{"0", "uno"}, {"1", "x"}}};
  for (const char* path : {"general::get_session_info", "general::get_tipi_documento"}) {
    h.call(path, request_id(1, 1));
    const auto sent = h.take();
    ASSERT_EQ(sent.size(), 1u) << path;
    EXPECT_EQ(sent[0].header.kind, FrameKind::error);
    EXPECT_EQ(error_code(sent[0]), static_cast<std::uint32_t>(ErrorCode::internal)) << path;
  }
  // A normal answer after the two failures proves that the session survived them.
  h.call("utils_fileserver::login", request_id(2, 1));
  const std::string token = decode("utils_fileserver::login", h.take().at(0)).get<std::string>();
  // The token is 32 characters, a colon and a time in seconds one hour ahead. With a ten-digit
  // time that makes 32 + 1 + 10 = 43. Only the length is compared, so a clock tick between the
  // call and the check does no harm.
  EXPECT_EQ(token.size(), 32u + 1 + std::to_string(h.context.now_ms() / 1000 + 3600).size());
  EXPECT_EQ(token[32], ':');
}

TEST_F(Session, RequestFailuresCarryTheRequestId) {
  struct Case {
    std::uint32_t route;
    Bytes body;
    ErrorCode code;
  };
  const std::uint32_t report = h.route("utils_error_reporting::report_error");
  const Bytes good =
      tavix::join_arguments({flatweave::write_message(h.context.catalog->registry->string_ref(), "m"),
                             flatweave::write_message(h.context.catalog->registry->string_ref(), "{}")});
  Bytes bad_utf8 = good;
  // The byte 0xC0 never occurs in valid UTF-8. Overwriting one byte leaves the length unchanged,
  // so this case differs from the truncated one below.
  bad_utf8[16 + 16] = 0xC0;
  // The cases are two routes that were not granted, a missing body, invalid text, a body one byte
  // short, and one surplus byte for an endpoint that takes no arguments. Surplus bytes are
  // refused, not ignored.
  const std::vector<Case> cases = {
      {0, {}, ErrorCode::unknown_route},
      {999, {}, ErrorCode::unknown_route},
      {report, {}, ErrorCode::serialization},
      {report, bad_utf8, ErrorCode::serialization},
      {report, Bytes(good.begin(), good.end() - 1), ErrorCode::serialization},
      {h.route("general::get_session_info"), Bytes{0}, ErrorCode::serialization}};
  std::uint32_t slot = 1;
  for (const Case& c : cases) {
    h.send(FrameKind::request, c.route, request_id(slot, 1), 0, c.body);
    const auto sent = h.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header.kind, FrameKind::error);
    EXPECT_EQ(sent[0].header.request, request_id(slot, 1));
    EXPECT_EQ(error_code(sent[0]), static_cast<std::uint32_t>(c.code)) << error_text(sent[0]);
    ++slot;
  }
  // None of the malformed reports may have reached the handler. The good one that follows shows
  // that the session still accepts calls after six failures.
  EXPECT_TRUE(h.context.error_reports.empty());
  h.send(FrameKind::request, report, request_id(1, 2), 0, good);
  const auto sent = h.take();
  EXPECT_EQ(sent.at(0).header.kind, FrameKind::response);
  EXPECT_TRUE(sent[0].body.empty());
  ASSERT_EQ(h.context.error_reports.size(), 1u);
  EXPECT_EQ(h.context.error_reports[0]["message"], "m");
}

TEST(SessionPermissions, ACallWithoutItsFlagIsRefusedAndTheRefusalIsLogged) {
  struct Case {
    const char* user;
    service::Permission permission;
    bool answered;
  };
  const Case cases[] = {
      {"ospite", service::flag("impostazioni.ANAGRAFICHE"), false},
      {"ospite", service::kEveryUser, true},
      {"admin", service::flag("impostazioni.ANAGRAFICHE"), true},  // "*" grants every flag
      {"statistiche", service::Permission{{"impostazioni.ANAGRAFICHE", "statistiche.VIEW"}}, true},
      {"statistiche", service::flag("articoli.LIST"), false},
  };
  for (const Case& c : cases) {
    // The user and the handler's permission are set before start, so each case needs its own
    // harness.
    SessionHarness h;
    h.context.control_enabled = true;
    // The handler returns a constant, which leaves the permission as the one thing that decides
    // between an answer and a refusal.
    h.handlers.add(
        "utils_fileserver::login",
        [](service::CallContext& call) { return service::Outcome::value(call.endpoint, "token"); },
        c.permission);
    h.start(c.user);
    h.hello(h.manifest());
    (void)h.take();
    h.send(FrameKind::request, h.route("utils_fileserver::login"), request_id(1, 1), 0, {});
    const auto sent = h.take();
    ASSERT_EQ(sent.size(), 1u);
    const json logged = h.context.calls.entries("utils_fileserver::login");
    // Answered and refused calls both leave exactly one log entry; the "refused" key tells them
    // apart.
    ASSERT_EQ(logged.size(), 1u);
    if (c.answered) {
      EXPECT_EQ(sent[0].header.kind, FrameKind::response) << c.user;
      EXPECT_FALSE(logged[0].contains("refused"));
      continue;
    }
    EXPECT_EQ(sent[0].header.kind, FrameKind::error) << c.user;
    // A refusal uses the handler error code, not a code of its own, so the text is what identifies
    // it. The same text goes into the log.
    EXPECT_EQ(error_code(sent[0]), static_cast<std::uint32_t>(ErrorCode::handler));
    EXPECT_EQ(error_text(sent[0]), "Operazione non consentita.");
    EXPECT_EQ(logged[0]["refused"], "Operazione non consentita.");
  }
}

// Everything the data set answers without a handler is in the permission table, so that no canned
// answer is open by oversight; the supplier list keeps to its page's guard.
TEST(SessionPermissions, EveryAnswerOfTheDataSetDeclaresItsPermission) {
  // No session is opened here: the data set, the catalog and the permission table are compared
  // directly.
  const auto data = load_demo_data();
  const auto catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  service::Handlers handlers;
  service::add_infrastructure_handlers(handlers);
  for (const auto& [path, answer] : data->document().at("responses").items()) {
    EXPECT_TRUE(handlers.declares(path)) << path;
    const service::Endpoint* endpoint = catalog->find(path);
    ASSERT_NE(endpoint, nullptr) << path;
    // A table endpoint also has an export under the same path plus "_export", which needs its own
    // declaration.
    if (endpoint->kind == service::EndpointKind::table) {
      EXPECT_TRUE(handlers.declares(path + "_export")) << path;
    }
  }
  // The user starts without grants and is refused, then gets one flag and is allowed. This shows
  // that the entry asks for that flag and is not merely present.
  app::User user;
  EXPECT_FALSE(handlers.allows("fornitori_main_page::get_fornitori_export", user));
  user.permissions = {"fornitori.LIST"};
  EXPECT_TRUE(handlers.allows("fornitori_main_page::get_fornitori_export", user));
}

TEST_F(Session, ErrorReportsKeepTheNewestAndCutLongTexts) {
  const flatweave::Layout* text = h.context.catalog->registry->string_ref();
  const std::string long_text(app::kErrorReportTextBytes * 4, 'x');
  // Twenty more reports than the store keeps are sent, numbered from 0. Numbers 0 to 19 are pushed
  // out, so the oldest one left, at index 0, is "20".
  const std::size_t count = app::kKeptErrorReports + 20;
  for (std::size_t i = 0; i < count; ++i) {
    h.send(FrameKind::request, h.route("utils_error_reporting::report_error"),
           request_id(static_cast<std::uint32_t>(i + 1), 1), 0,
           tavix::join_arguments({flatweave::write_message(text, std::to_string(i)),
                                  flatweave::write_message(text, "è" + long_text)}));
  }
  ASSERT_EQ(h.context.error_reports.size(), app::kKeptErrorReports);
  EXPECT_EQ(h.context.error_reports[0]["message"], "20");
  EXPECT_EQ(h.context.error_reports[app::kKeptErrorReports - 1]["message"], std::to_string(count - 1));
  const std::string kept = h.context.error_reports[0]["details"].get<std::string>();
  // The cut text may exceed the limit by up to three bytes.
  EXPECT_LE(kept.size(), app::kErrorReportTextBytes + 3);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // two-byte letter must have survived the cut whole.
  EXPECT_EQ(kept.rfind("è", 0), 0u);
}

TEST_F(Session, TableStreamSendsNothingBeforeCreditAndEndsWithTheCount) {
  give_rows(1234);
  h.send(FrameKind::request, h.route("test_rows::get_rows"), request_id(1, 1), 0, table_arguments());
  auto sent = h.take();
  // Although rows remain beyond the first page, the response comes alone: stream items wait for
  // credit.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.flags, tavix::kReturnedStream);
  const std::uint64_t stream = sent[0].header.resource;
  EXPECT_NE(stream, 0u);
  const json page = decode("test_rows::get_rows", sent[0]);
  EXPECT_EQ(page["total"], 1234);
  std::size_t rows = page["rows"].size();
  // In a credit frame the route field carries the number of items granted and the resource field
  // names the stream.
  h.send(FrameKind::stream_credit, 1, 0, stream);
  h.send(FrameKind::stream_credit, 1, 0, stream);  // credits add up
  sent = h.take();
  ASSERT_EQ(sent.size(), 2u);
  for (std::uint64_t i = 0; i < 2; ++i) {
    EXPECT_EQ(sent[i].header.kind, FrameKind::stream_item);
    // Stream items use the request field as a sequence number, starting at 0 for each stream.
    EXPECT_EQ(sent[i].header.request, i);
    EXPECT_EQ(sent[i].header.resource, stream);
    rows += decode("test_rows::get_rows", sent[i], true).size();
  }
  // More credit than the remaining rows need, so that the stream can reach its end.
  h.send(FrameKind::stream_credit, 100, 0, stream);
  sent = h.take();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().header.kind, FrameKind::stream_end);
  // The end frame carries the number of items sent over the whole stream. If this batch held five
  // frames, four would be items, and with the two taken earlier the count would be 6.
  EXPECT_EQ(sent.back().header.request, sent.size() - 1 + 2);
  // The loop leaves out the last frame, which is the end and has no rows to decode.
  for (std::size_t i = 0; i + 1 < sent.size(); ++i)
    rows += decode("test_rows::get_rows", sent[i], true).size();
  EXPECT_EQ(rows, 1234u);
  EXPECT_EQ(h.session->open_streams(), 0u);
}

TEST_F(Session, TableBatchesFitASmallMessageLimit) {
  give_rows(300);
  // The limit is announced in the acknowledgement, so it is changed before a second start and
  // hello; the session opened by the fixture keeps the earlier figure.
  h.context.maximum_message_bytes = 2048;
  SessionHarness& s = h;
  s.start();
  s.hello(s.manifest());
  const json ackBody = json::parse(s.take().at(0).body);
  EXPECT_EQ(ackBody["maximumMessageBytes"], 2048);
  s.send(FrameKind::request, s.route("test_rows::get_rows"), request_id(1, 1), 0, table_arguments());
  auto sent = s.take();
  const std::uint64_t stream = sent.at(0).header.resource;
  std::size_t rows = decode("test_rows::get_rows", sent[0])["rows"].size();
  EXPECT_LE(sent[0].body.size(), 2048u);
  s.send(FrameKind::stream_credit, 1000, 0, stream);
  sent = s.take();
  for (const Sent& item : sent) {
    // The limit holds for the closing frame as well as for items. The row total below shows that
    // smaller batches lose nothing.
    EXPECT_LE(item.body.size(), 2048u);
    if (item.header.kind == FrameKind::stream_item) rows += decode("test_rows::get_rows", item, true).size();
  }
  EXPECT_EQ(rows, 300u);
}

TEST_F(Session, EventStreamDeliversUnderCreditUntilCancelled) {
  h.call("events::invalidations", request_id(2, 1));
  auto sent = h.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].body.empty());
  const std::uint64_t stream = sent[0].header.resource;
  EXPECT_EQ(h.context.events.subscribers(), 1u);
  // This event is published before any credit is given. It must be held and delivered later, not
  // dropped.
  h.context.events.publish(1, {"articoli"});
  EXPECT_TRUE(h.take().empty());
  h.send(FrameKind::stream_credit, 16, 0, stream);
  h.context.events.publish(2, {"clienti", "select-data"});
  sent = h.take();
  ASSERT_EQ(sent.size(), 2u);
  const json first = decode("events::invalidations", sent[0], true);
  EXPECT_EQ(first["sequence"], 1);
  EXPECT_EQ(first["actor_user_id"], 1);
  EXPECT_EQ(first["domains"], json({"articoli"}));
  EXPECT_EQ(decode("events::invalidations", sent[1], true)["sequence"], 2);
  // The two counters differ: events are numbered from 1 in their body, frames from 0 in the
  // header. The second event therefore has sequence 2 in frame 1.
  EXPECT_EQ(sent[1].header.request, 1u);
  // Cancelling removes the subscriber at once and sends no closing frame, as the empty take at the
  // end confirms.
  h.send(FrameKind::stream_cancel, 0, 0, stream);
  EXPECT_EQ(h.context.events.subscribers(), 0u);
  h.context.events.publish(1, {"articoli"});
  EXPECT_TRUE(h.take().empty());
}

TEST_F(Session, CancelledDelayedCallIsNeverAnswered) {
  h.context.faults.calls["general::get_session_info"].delay_ms = 20;
  h.call("general::get_session_info", request_id(4, 1));
  h.send(FrameKind::cancel, 0, request_id(4, 1), 0);
  // Sixty milliseconds is well past the 20 ms delay, so an answer still pending would have been
  // sent by now.
  h.io.run_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(h.take().empty());
  // A fault is used up by one call, so the delay is set again for the second.
  h.context.faults.calls["general::get_session_info"].delay_ms = 20;
  h.call("general::get_session_info", request_id(5, 1));
  EXPECT_TRUE(h.take().empty());
  // An io_context that has run out of work stays stopped, and a further run_for would return at
  // once without firing the timer. The restart makes the delayed answer possible.
  h.io.restart();
  h.io.run_for(std::chrono::milliseconds(60));
  EXPECT_EQ(h.take().size(), 1u);
}

TEST_F(Session, InjectedFaults) {
  h.context.faults.calls["general::get_session_info"].fail_code = 6;
  h.context.faults.calls["general::get_session_info"].fail_message = "Accesso negato";
  h.call("general::get_session_info", request_id(1, 1));
  auto sent = h.take();
  EXPECT_EQ(error_code(sent.at(0)), 6u);
  EXPECT_EQ(error_text(sent[0]), "Accesso negato");
  h.call("general::get_session_info", request_id(1, 2));
  EXPECT_EQ(h.take().at(0).header.kind, FrameKind::response);  // the fault was one-shot

  // This fault sends an extra frame with the previous request id ahead of the real answer: call
  // (1, 3) yields (1, 2) and then (1, 3).
  h.context.faults.calls["general::get_session_info"].stale_reply = true;
  h.call("general::get_session_info", request_id(1, 3));
  sent = h.take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header.request, request_id(1, 2));
  EXPECT_EQ(sent[1].header.request, request_id(1, 3));
}

TEST_F(Session, StreamFaultsBreakSequenceAndCredit) {
  // Enough rows to leave several batches after the first page; both streams below need items still
  // waiting.
  give_rows(2000);
  h.context.faults.calls["test_rows::get_rows"].stream = app::StreamFault::bad_sequence;
  h.send(FrameKind::request, h.route("test_rows::get_rows"), request_id(1, 1), 0, table_arguments());
  std::uint64_t stream = h.take().at(0).header.resource;
  h.send(FrameKind::stream_credit, 3, 0, stream);
  auto sent = h.take();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].header.request, 0u);
  // The faulty stream skips a number: the second item is 2 where 1 is due.
  EXPECT_EQ(sent[1].header.request, 2u);

  h.context.faults.calls["test_rows::get_rows"].stream = app::StreamFault::beyond_credit;
  h.send(FrameKind::request, h.route("test_rows::get_rows"), request_id(2, 1), 0, table_arguments());
  stream = h.take().at(0).header.resource;
  h.send(FrameKind::stream_credit, 1, 0, stream);
  // One credit was given and two frames arrive, so the second exceeds what was granted.
  EXPECT_EQ(h.take().size(), 2u);
}

TEST_F(Session, StreamErrorCarriesTheCountSent) {
  give_rows(1000);
  h.context.faults.calls["test_rows::get_rows"].stream = app::StreamFault::error;
  h.send(FrameKind::request, h.route("test_rows::get_rows"), request_id(1, 1), 0, table_arguments());
  const std::uint64_t stream = h.take().at(0).header.resource;
  h.send(FrameKind::stream_credit, 100, 0, stream);
  const auto sent = h.take();
  // Its rows beyond the first page are produced as they are asked for: the failing stream makes none.
  ASSERT_EQ(sent.size(), 1u);
  const Sent& last = sent.back();
  EXPECT_EQ(last.header.kind, FrameKind::stream_error);
  // As with a normal end, the request field holds the number of items sent, here 1 - 1 = 0. The
  // body has the same code and text form as an error frame.
  EXPECT_EQ(last.header.request, sent.size() - 1);
  EXPECT_EQ(error_code(last), static_cast<std::uint32_t>(ErrorCode::handler));
  EXPECT_EQ(h.session->open_streams(), 0u);
}

TEST_F(Session, ProtocolFailuresEndTheSession) {
  // A request with id 0 breaks the protocol itself, unlike an unknown route, which fails just its
  // own call. It gets one error frame and the connection closes.
  h.send(FrameKind::request, h.route("general::get_session_info"), 0, 0);
  const auto sent = h.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.request, 0u);
  EXPECT_TRUE(h.closed);
  // Once closed, the session ignores even a valid call.
  h.call("general::get_session_info", request_id(1, 1));
  EXPECT_TRUE(h.take().empty());
}

TEST_F(Session, ExportStreamsASpreadsheet) {
  // One text column with two cells, a filled one and an empty one, so that both variants pass
  // through the export.
  const json table = {{"name", "Articoli"},
                      {"columns",
                       {{{"name", "Codice"},
                         {"strings", {{{"variant", "Some"}, {"value", "A-1"}}, {{"variant", "None"}}}},
                         {"numbers", json::array()},
                         {"booleans", json::array()},
                         {"quantities", json::array()},
                         {"kind", {{"variant", "String"}}}}}}};
  const service::Endpoint& e = h.endpoint("table_exports::export_table");
  h.call("table_exports::export_table", request_id(1, 1),
         {flatweave::write_message(e.arguments[0], table),
          flatweave::write_message(e.arguments[1], {{"variant", "Xlsx"}})});
  auto sent = h.take();
  ASSERT_EQ(sent.size(), 1u);
  const std::uint64_t stream = sent[0].header.resource;
  h.send(FrameKind::stream_credit, 1000, 0, stream);
  sent = h.take();
  ASSERT_GE(sent.size(), 2u);
  // Chunks are joined in arrival order; the file is complete only after the last item.
  Bytes file;
  for (const Sent& s : sent) {
    if (s.header.kind != FrameKind::stream_item) continue;
    const auto chunk = decode("table_exports::export_table", s, true).get_binary();
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  ASSERT_GT(file.size(), 4u);
  // An xlsx file is a ZIP archive, and those begin with the letters PK.
  EXPECT_EQ(file[0], 'P');
  EXPECT_EQ(file[1], 'K');
  EXPECT_EQ(sent.back().header.kind, FrameKind::stream_end);
}

// Long calls go to the worker pool: the session answers other calls meanwhile, answers the long one
// on its own thread once the work is done, refuses more than its share and forgets work whose
// connection has gone.
TEST_F(Session, ExportsRunOnTheWorkerPoolWhileOtherCallsAreAnswered) {
  std::vector<std::function<void()>> jobs;
  // Jobs are collected instead of run, which lets the test decide when the work of each export
  // finishes.
  h.context.run_background = [&jobs](std::function<void()> job) { jobs.push_back(std::move(job)); };
  const json table = {{"name", "Articoli"},
                      {"columns",
                       {{{"name", "Codice"},
                         {"strings", {{{"variant", "Some"}, {"value", "A-1"}}}},
                         {"numbers", json::array()},
                         {"booleans", json::array()},
                         {"quantities", json::array()},
                         {"kind", {{"variant", "String"}}}}}}};
  const service::Endpoint& e = h.endpoint("table_exports::export_table");
  auto export_call = [&](std::uint32_t slot) {
    h.call("table_exports::export_table", request_id(slot, 1),
           {flatweave::write_message(e.arguments[0], table),
            flatweave::write_message(e.arguments[1], {{"variant", "Xlsx"}})});
  };
  const std::size_t share = h.context.limits.background_calls;
  // One call more than the share is made, each in its own slot. With a share of 2, slots 1 and 2
  // are queued and slot 3 is refused.
  for (std::uint32_t slot = 1; slot <= share + 1; ++slot) export_call(slot);
  h.call("general::get_session_info", request_id(99, 1));
  auto sent = h.take();
  ASSERT_EQ(sent.size(), 2u);  // the call beyond the share is refused; the session info is answered
  EXPECT_EQ(sent[0].header.kind, FrameKind::error);
  EXPECT_EQ(sent[0].header.request, request_id(static_cast<std::uint32_t>(share + 1), 1));
  EXPECT_EQ(error_code(sent[0]), static_cast<std::uint32_t>(ErrorCode::resource_limit));
  EXPECT_EQ(sent[1].header.request, request_id(99, 1));
  EXPECT_EQ(jobs.size(), share);
  // An export is recorded when its answer is delivered, not when the call is accepted.
  EXPECT_EQ(h.context.exports.size(), 0u);

  jobs[0]();
  EXPECT_TRUE(h.take().empty());  // the answer waits for the session's own thread
  // The finished job has left its answer on the io_context, and this run delivers it. The restart
  // is needed for the run at the end of the test.
  h.io.run();
  h.io.restart();
  sent = h.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.kind, FrameKind::response);
  EXPECT_EQ(sent[0].header.request, request_id(1, 1));
  EXPECT_NE(sent[0].header.resource, 0u);
  EXPECT_EQ(h.context.exports.size(), 1u);
  export_call(50);  // a finished call leaves room for another
  EXPECT_EQ(jobs.size(), share + 1);

  // The connection goes before its work is done: nothing is sent or recorded.
  h.session->shutdown();
  h.session.reset();
  // Starts at 1 because the first job has already run. The rest, including the one queued from
  // slot 50, finish after the session is destroyed and must cope with its absence.
  for (std::size_t i = 1; i < jobs.size(); ++i) jobs[i]();
  h.io.run();
  EXPECT_TRUE(h.take().empty());
  // Still the single export from the first job: late results are discarded.
  EXPECT_EQ(h.context.exports.size(), 1u);
}

}  // namespace
}  // namespace peer::testing
