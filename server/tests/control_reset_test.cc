#include <gtest/gtest.h>

#include "areas/articles/handlers.h"
#include "flatweave/message.h"
#include "net/control.h"
#include "service/catalog.h"
#include "session_harness.h"

// The control surface's reset and stall while a client is part way through a table read from the store.
namespace peer::testing {
namespace {

using nlohmann::json;
using tavix::FrameKind;

constexpr const char* kList = "articoli_main_page::get_articoli";

class ControlReset : public ::testing::Test {
 protected:
  void SetUp() override {
    h.context.catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
    areas::add_articles_handlers(h.handlers, h.context);
    h.start();
    h.hello(h.manifest());
    h.take();
    // What a socket registers for its session.
    h.context.connections[1] =
        app::ConnectionHandle{[] { return std::string(kAdminUser); }, [] {},
                              [this](const std::string& reason) { h.session->end_streams(reason); },
                              [this] { h.session->release_streams(); }};
  }

  // Opens the article list and reads one batch past its first page: its query is left mid-read.
  std::uint64_t open_list_part_way() {
    const service::Endpoint& e = h.endpoint(kList);
    const json none = {{"variant", "None"}};
    const std::vector<json> arguments = {{{"order_by", 0}}, none, none};
    std::vector<std::vector<std::uint8_t>> bodies;
    for (std::size_t i = 0; i < arguments.size(); ++i)
      bodies.push_back(flatweave::write_message(e.arguments.at(i), arguments[i]));
    h.call(kList, request_id(next_++, 1), bodies);
    const auto opened = h.take();
    EXPECT_EQ(opened.at(0).header.kind, FrameKind::response);
    const std::uint64_t stream = opened.at(0).header.resource;
    h.send(FrameKind::stream_credit, 1, 0, stream);
    const auto items = h.take();
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(items.at(0).header.kind, FrameKind::stream_item);
    return stream;
  }

  SessionHarness h;
  std::uint32_t next_ = 1;
};

TEST_F(ControlReset, EndsOpenStreamsAndRestoresTheSeed) {
  const std::uint64_t stream = open_list_part_way();
  h.context.db->sql().exec("DELETE FROM stock_movements");

  const net::ControlReply reply = net::handle_control(h.context, "reset", "{}");
  ASSERT_TRUE(reply.ok) << reply.body.dump();

  // The reader is told its stream ended, and its session goes on with the seed's data.
  const auto sent = h.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.kind, FrameKind::stream_error);
  EXPECT_EQ(sent[0].header.resource, stream);
  EXPECT_GT(h.context.db->sql().execAndGet("SELECT count(*) FROM stock_movements").getInt64(), 0);
  EXPECT_EQ(h.session->open_streams(), 0u);
  open_list_part_way();
}

class ControlStall : public ControlReset {};

TEST_F(ControlStall, HoldsATableStreamAfterItsItemsUntilReleased) {
  const net::ControlReply armed = net::handle_control(
      h.context, "stream", R"({"path":"articoli_main_page::get_articoli","fault":"stall","after":1})");
  ASSERT_TRUE(armed.ok) << armed.body.dump();
  const std::uint64_t stream = open_list_part_way();
  // Credit is there, yet nothing more comes, not even the end.
  h.send(FrameKind::stream_credit, 4, 0, stream);
  EXPECT_TRUE(h.take().empty());

  ASSERT_TRUE(net::handle_control(h.context, "release", "{}").ok);
  const auto sent = h.take();
  ASSERT_EQ(sent.size(), 4u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].header.kind, FrameKind::stream_item);
    EXPECT_EQ(sent[i].header.request, i + 1);
  }
  // A stream opened again after the release runs on.
  const std::uint64_t again = open_list_part_way();
  h.send(FrameKind::stream_credit, 4, 0, again);
  EXPECT_EQ(h.take().size(), 4u);
}

}  // namespace
}  // namespace peer::testing
