/*
 * Drives a session in-process: client frames are encoded and passed straight to receive, and what
 * the session emits through its sink is kept until a test drains it. The constructor fills the
 * catalog, the demo data and the infrastructure handlers. A test may then swap the catalog or add
 * handlers, and goes on with start, hello and call in that order. Routes and the manifest are read
 * from the current catalog, so a swap belongs before start.
 */
#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>
#include <vector>

#include "app/context.h"
#include "flatweave/message.h"
#include "service/infrastructure.h"
#include "tavix/frame.h"
#include "tavix/server_session.h"
#include "test_catalog.h"

// A ServerSession wired to a recording sink, with helpers that speak the client's side.
namespace peer::testing {

struct Sent {
  tavix::FrameHeader header;
  std::vector<std::uint8_t> body;
};

class SessionHarness {
 public:
  SessionHarness() {
    context.catalog = make_test_catalog();
    load_demo(context);
    service::add_infrastructure_handlers(handlers);
  }

  // The username must exist in the store, because the lookup is dereferenced unchecked. The sink
  // callbacks capture this, so the harness has to stay at one address while the session lives.
  void start(const std::string& username = kAdminUser) {
    tavix::Sink sink{[this](std::vector<std::uint8_t> f) { frames.push_back(std::move(f)); },
                     [this](std::string t) { texts.push_back(std::move(t)); },
                     [this](const std::string&) { closed = true; },
                     [this](tavix::HeaderBytes head, std::vector<std::uint8_t> body) {
                       // Header and body arrive apart here; joining them gives the same contiguous
                       // form as the first callback, so take parses both alike.
                       std::vector<std::uint8_t> f(head.begin(), head.end());
                       f.insert(f.end(), body.begin(), body.end());
                       frames.push_back(std::move(f));
                     },
                     [] { return false; }};
    session = std::make_shared<tavix::ServerSession>(io.get_executor(), context, handlers,
                                                     *store::users::find(*context.db, username), "test",
                                                     std::move(sink));
  }

  nlohmann::json manifest() const {
    return {{"protocolMajor", 2},
            {"protocolMinor", 0},
            {"serializationRevision", context.catalog->serialization_revision},
            {"serviceName", context.catalog->service_name},
            {"fingerprint", context.catalog->fingerprint},
            {"endpoints", nlohmann::json::object()}};
  }

  void send(tavix::FrameKind kind, std::uint32_t route, std::uint64_t request, std::uint64_t resource,
            const std::vector<std::uint8_t>& body = {}) {
    tavix::FrameHeader h;
    h.kind = kind;
    h.route = route;
    h.request = request;
    h.resource = resource;
    session->receive(tavix::encode_frame(h, body));
  }

  void hello(const nlohmann::json& m) {
    const std::string text = m.dump();
    send(tavix::FrameKind::hello, 0, 0, 0, std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  // Catalog index 0 becomes route 1, which leaves route 0 to the hello frame.
  std::uint32_t route(const std::string& path) const {
    return static_cast<std::uint32_t>(endpoint_index(*context.catalog, path) + 1);
  }

  void call(const std::string& path, std::uint64_t request,
            const std::vector<std::vector<std::uint8_t>>& arguments = {}) {
    send(tavix::FrameKind::request, route(path), request, 0,
         arguments.empty() ? std::vector<std::uint8_t>{} : tavix::join_arguments(arguments));
  }

  // Frames that do not parse are skipped, so only a count check on the result reveals them.
  // Clearing makes the next call return newer frames only.
  std::vector<Sent> take() {
    std::vector<Sent> out;
    for (const auto& f : frames) {
      tavix::Frame frame;
      tavix::FrameError e;
      if (!tavix::parse_frame(f, 1ull << 32, frame, e)) continue;
      out.push_back(Sent{frame.header, {frame.body.begin(), frame.body.end()}});
    }
    frames.clear();
    return out;
  }

  const service::Endpoint& endpoint(const std::string& path) const { return *context.catalog->find(path); }

  boost::asio::io_context io;
  app::Context context;
  service::Handlers handlers;
  std::shared_ptr<tavix::ServerSession> session;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::string> texts;
  bool closed = false;
};

// The generation sits in the high 32 bits: slot 1 with generation 1 gives 4294967297. Widening it
// before the shift keeps its bits from being lost.
inline std::uint64_t request_id(std::uint32_t slot, std::uint32_t generation) {
  return (std::uint64_t{generation} << 32) | slot;
}

}  // namespace peer::testing
