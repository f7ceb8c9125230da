/*
 * Runs server streams through a session harness and checks which frames leave the session, in what
 * order and when. A ticker handler registered in SetUp pushes numbered items from timers on the
 * peer's clock; tests move that clock, grant credit with stream_credit frames and then collect
 * what was sent. Items and the normal end wait for credit, while a failure with nothing queued
 * before it may go out at once. The parameterised tests replace the ticker with feeds that finish
 * while the stream is being opened, to pin down which last frame the client gets.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "net/control.h"
#include "session_harness.h"

namespace peer::testing {
namespace {

using nlohmann::json;
using service::FeedStream;
using tavix::ErrorCode;
using tavix::FrameKind;

// Milliseconds. Tests set the clock to this value plus an offset, so a due time reads as a sum,
// such as kNow + 20 for the first item of a 20 ms ticker.
constexpr std::int64_t kNow = 1'800'000'000'000;
constexpr const char* kTicks = "test_feed::ticks";

// Holds one session per test and the ticker it serves. The usual order is to fix the clock if the
// test needs it, open the ticker, send credit, then call take; a timer is armed when the stream
// opens, so fixing the clock later would shift the due times.
class Feeds : public ::testing::Test {
 protected:
  void SetUp() override {
    // A ticker on the peer's clock: item n every `every` ms, `count` of them, then the end.
    h.handlers.add(
        kTicks,
        [this](service::CallContext& c) {
          const auto every = c.arguments.at(0).get<std::uint32_t>();
          const auto count = c.arguments.at(1).get<std::uint32_t>();
          return service::Outcome::stream(c.endpoint, nullptr, [this, every, count](const auto& stream) {
            // Counts closed streams, so a test can tell that a stream let go of its handler
            // exactly once.
            stream->on_close([this] { ++released; });
            tick(stream, 1, every, count);
          });
        },
        service::kEveryUser);
    h.start();
    h.hello(h.manifest());
    // Drops the frames of the handshake, so that the first frame open_ticks sees is the Response
    // to its own call.
    h.take();
  }

  // Arms one timer, and the timer arms the next one after its push, so a ticker has at most one
  // timer pending. The lambda holds the stream by shared_ptr until it has run or is dropped. The
  // count must be at least 1, because n starts at 1 and the end is found by equality.
  static void tick(const std::shared_ptr<FeedStream>& stream, std::uint32_t n, std::uint32_t every,
                   std::uint32_t count) {
    stream->after(every, [stream, n, every, count] {
      stream->push(n);
      // Ends in the same timer run as the last push, so the last item and the end become ready
      // together and no further timer is left behind.
      if (n == count) return stream->end();
      tick(stream, n + 1, every, count);
    });
  }

  // Moves the peer's clock through the control surface, then runs what became due.
  void clock_at(std::int64_t now_ms) {
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(net::handle_control(h.context, "clock", json{{"now_ms", now_ms}}.dump()).ok);
    settle();
  }

  void settle() {
    // An io context that has run out of work stays stopped, and poll would return without running
    // anything until restart clears that state. poll runs what is ready now and does not wait for
    // real time.
    h.io.restart();
    h.io.poll();
  }

  // Opens the ticker and answers its stream id.
  std::uint64_t open_ticks(std::uint32_t every, std::uint32_t count, std::uint64_t request = 1) {
    const service::Endpoint& e = h.endpoint(kTicks);
    // Each argument is encoded with the layout the endpoint declares for it, in the order the
    // ticker reads them: interval, then count.
    h.call(
        kTicks, request_id(static_cast<std::uint32_t>(request), 1),
        {flatweave::write_message(e.arguments[0], every), flatweave::write_message(e.arguments[1], count)});
    auto sent = h.take();
    EXPECT_FALSE(sent.empty());
    // The flag marks a Response whose resource field carries the id of the new stream.
    EXPECT_EQ(sent.at(0).header.flags, tavix::kReturnedStream);
    // A failure needs no credit: it may follow the Response at once.
    early.assign(sent.begin() + 1, sent.end());
    return sent.at(0).header.resource;
  }

  // Frames sent since the last look.
  std::vector<Sent> take() {
    // Frames held back by open_ticks come first, which keeps the order in which they were sent.
    // The clear afterwards is needed because a moved-from vector has no promised content.
    std::vector<Sent> out = std::move(early);
    early.clear();
    for (Sent& s : h.take()) out.push_back(std::move(s));
    return out;
  }

  // The items among frames, decoded, and the kind of the last frame.
  std::vector<std::uint32_t> items(const std::vector<Sent>& sent) {
    std::vector<std::uint32_t> out;
    for (const Sent& s : sent) {
      // Frames of other kinds are skipped, so a test that cares about the end or an error must
      // look at the frame list itself.
      if (s.header.kind != FrameKind::stream_item) continue;
      out.push_back(flatweave::read_message(s.body, h.endpoint(kTicks).item).value.get<std::uint32_t>());
    }
    return out;
  }

  SessionHarness h;
  // Frames that arrived together with the Response in open_ticks, kept for the next take.
  std::vector<Sent> early;
  // Goes up by one for each ticker stream that closes.
  int released = 0;
};

TEST_F(Feeds, TimersFollowThePeersClock) {
  clock_at(kNow);
  const std::uint64_t stream = open_ticks(20, 3);
  // Credit for 16 items is more than the 3 to come, so from here only the clock can hold an item
  // back.
  h.send(FrameKind::stream_credit, 16, 0, stream);
  h.io.restart();
  h.io.run_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(take().empty());  // a fixed clock holds the timer while real time passes
  // One millisecond short of the first due time, so nothing may come yet.
  clock_at(kNow + 19);
  EXPECT_TRUE(take().empty());
  clock_at(kNow + 20);
  EXPECT_EQ(items(take()), std::vector<std::uint32_t>({1}));
  clock_at(kNow + 40);
  EXPECT_EQ(items(take()), std::vector<std::uint32_t>({2}));
  clock_at(kNow + 60);
  const auto sent = take();
  EXPECT_EQ(items(sent), std::vector<std::uint32_t>({3}));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].header.kind, FrameKind::stream_end);
  // In the end frame the request field carries the number of items sent, here 3.
  EXPECT_EQ(sent[1].header.request, 3u);
  EXPECT_EQ(h.context.clock.pending(), 0u);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(h.session->open_streams(), 0u);
}

// The clock is never set here, so it runs by itself and the timers need real time.
TEST_F(Feeds, TimersRunOnTheRunningClock) {
  const std::uint64_t stream = open_ticks(5, 2);
  h.send(FrameKind::stream_credit, 16, 0, stream);
  std::vector<Sent> sent;
  // Polls in steps of 10 ms and stops at the end frame; 200 rounds bound the wait to about two
  // seconds if it never comes.
  for (int i = 0; i < 200 && (sent.empty() || sent.back().header.kind != FrameKind::stream_end); ++i) {
    h.io.restart();
    h.io.run_for(std::chrono::milliseconds(10));
    for (Sent& s : take()) sent.push_back(std::move(s));
  }
  EXPECT_EQ(items(sent), std::vector<std::uint32_t>({1, 2}));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().header.kind, FrameKind::stream_end);
}

TEST_F(Feeds, PushedItemsAndTheEndWaitForCredit) {
  clock_at(kNow);
  const std::uint64_t stream = open_ticks(10, 2);
  // Both items and the end are produced here, before any credit has been granted.
  clock_at(kNow + 10);
  clock_at(kNow + 20);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(released, 1);  // the handler is done; its items are not out yet
  h.send(FrameKind::stream_credit, 1, 0, stream);
  auto sent = take();
  EXPECT_EQ(items(sent), std::vector<std::uint32_t>({1}));
  // One credit lets out one item. The end stays back, since item 2 is still queued before it.
  EXPECT_EQ(sent.size(), 1u);
  h.send(FrameKind::stream_credit, 1, 0, stream);
  sent = take();
  EXPECT_EQ(items(sent), std::vector<std::uint32_t>({2}));
  // The second credit releases item 2, and the end follows without needing credit of its own.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].header.kind, FrameKind::stream_end);
  EXPECT_EQ(sent[1].header.request, 2u);
}

TEST_F(Feeds, CancellingOrClosingTheSessionStopsTheTimers) {
  clock_at(kNow);
  const std::uint64_t cancelled = open_ticks(1000, 5, 1);
  open_ticks(1000, 5, 2);
  h.send(FrameKind::stream_credit, 16, 0, cancelled);
  // One pending timer per open ticker.
  EXPECT_EQ(h.context.clock.pending(), 2u);
  h.send(FrameKind::stream_cancel, 0, 0, cancelled);
  // The cancelled stream's timer is gone at once, without the clock having to reach its due time.
  EXPECT_EQ(h.context.clock.pending(), 1u);
  EXPECT_EQ(released, 1);
  clock_at(kNow + 60'000);
  EXPECT_TRUE(items(take()).empty());  // the other one has no credit
  h.session->shutdown();
  EXPECT_EQ(h.context.clock.pending(), 0u);
  EXPECT_EQ(released, 2);
  // Moves the clock once more after the shutdown, to show that nothing is sent for a closed
  // session.
  clock_at(kNow + 120'000);
  EXPECT_TRUE(take().empty());
}

// One feed and the frames expected from it. The code and message are compared only when the last
// frame is a stream_error; for a normal end they are unused.
struct EndCase {
  const char* name;
  std::function<void(const std::shared_ptr<FeedStream>&)> feed;
  std::vector<std::uint32_t> items;
  FrameKind last;
  ErrorCode code;
  const char* message;
};

class FeedEnds : public Feeds, public ::testing::WithParamInterface<EndCase> {};

TEST_P(FeedEnds, SendTheItemsBeforeTheLastFrame) {
  const EndCase& c = GetParam();
  // Registers under the ticker's own name, so open_ticks and items still find their endpoint and
  // layouts. The feed ignores the two arguments, hence the zeros below.
  h.handlers.add(
      kTicks,
      [&c](service::CallContext& call) { return service::Outcome::stream(call.endpoint, nullptr, c.feed); },
      service::kEveryUser);
  const std::uint64_t stream = open_ticks(0, 0);
  h.send(FrameKind::stream_credit, 16, 0, stream);
  const auto sent = take();
  EXPECT_EQ(items(sent), c.items);
  ASSERT_FALSE(sent.empty());
  const Sent& last = sent.back();
  EXPECT_EQ(last.header.kind, c.last);
  EXPECT_EQ(last.header.request, c.items.size());
  if (c.last == FrameKind::stream_error) {
    std::uint32_t code = 0;
    // The body of an error frame is a four-byte code followed by the message text.
    std::memcpy(&code, last.body.data(), 4);
    EXPECT_EQ(code, static_cast<std::uint32_t>(c.code));
    // rfind from position 0 matches only at the start, so this is a prefix test and the message
    // may continue after the expected text.
    EXPECT_EQ(std::string(last.body.begin() + 4, last.body.end()).rfind(c.message, 0), 0u);
  }
  EXPECT_EQ(h.session->open_streams(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeedEnds,
    ::testing::Values(EndCase{"end_drops_later_pushes",
                              [](const auto& s) {
                                // The first end decides: the later push of 8 and the failure leave
                                // no trace, and the client sees 7 and a normal end.
                                s->push(7);
                                s->end();
                                s->push(8);
                                s->fail(ErrorCode::handler, "ignored");
                              },
                              {7},
                              FrameKind::stream_end,
                              ErrorCode::internal,
                              ""},
                      EndCase{"failure_after_items",
                              [](const auto& s) {
                                // A failure does not overtake or discard the items pushed before
                                // it.
                                s->push(1);
                                s->push(2);
                                s->fail(ErrorCode::handler, "Macchina non raggiungibile");
                              },
                              {1, 2},
                              FrameKind::stream_error,
                              ErrorCode::handler,
                              "Macchina non raggiungibile"},
                      EndCase{"item_that_does_not_fit",
                              [](const auto& s) { s->push("testo"); },
                              {},
                              FrameKind::stream_error,
                              ErrorCode::internal,
                              "test_feed::ticks pushed an item that does not fit its record"},
                      EndCase{"throwing_feed",
                              [](const auto& s) {
                                // The item pushed before the exception still goes out; the
                                // exception becomes an internal error that carries its text.
                                s->push(3);
                                throw std::runtime_error("guasto");
                              },
                              {3},
                              FrameKind::stream_error,
                              ErrorCode::internal,
                              "test_feed::ticks failed: guasto"}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return param.param.name; });

}  // namespace
}  // namespace peer::testing
