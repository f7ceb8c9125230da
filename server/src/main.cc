/*
 * Starts the peer and runs it until a signal ends it. main parses the options, loads the layout
 * tables and the data set, opens the database, registers the handlers of the areas and then
 * listens. One thread runs the I/O context, while long jobs go to a small pool. The order of the
 * locals matters: later ones hold references to earlier ones and are destroyed first. Bad options
 * exit with 2, failures with 1, a normal end with 0.
 */
#include <malloc.h>
#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "app/log.h"
#include "areas/articles/adjustments.h"
#include "areas/articles/handlers.h"
#include "areas/articles/stock_movements.h"
#include "areas/customer_orders/handlers.h"
#include "areas/customers/handlers.h"
#include "areas/machines/handlers.h"
#include "areas/production/handlers.h"
#include "areas/runtime_agents/handlers.h"
#include "areas/settings/handlers.h"
#include "areas/supplier_orders/handlers.h"
#include "areas/suppliers/handlers.h"
#include "areas/users/handlers.h"
#include "net/listener.h"
#include "service/infrastructure.h"
#include "service/lookups.h"
#include "service/settings_user.h"

namespace {

constexpr const char* kUsage =
    "usage: vantrel-peer [--address A] [--port P] [--data FOLDER] [--tables FOLDER] [--db FILE] "
    "[--reset-db]\n"
    "                    [--articles N] [--control] [--quiet]\n"
    "  --address  loopback address to listen on (default 127.0.0.1)\n"
    "  --port     port to listen on, 0 for a free one (default 8787, the interface's default server)\n"
    "  --data     data set folder (default server/data/demo)\n"
    "  --tables   layout tables of the service (default server/generated)\n"
    "  --db       database file, created and seeded from the data set when missing (default: in memory)\n"
    "  --reset-db replace the database file by a fresh seed of the data set\n"
    "  --articles generate N demo articles instead of the data set's count (at most 1000000)\n"
    "  --control  enable the loopback control surface for tests\n"
    "  --quiet    no log lines\n";

// An empty db selects the in-memory database. articles is optional because 0 is a valid count,
// while no value keeps the count of the data set.
struct Options {
  std::string address = "127.0.0.1";
  std::uint16_t port = 8787;
  std::string data = "server/data/demo";
  std::string tables = "server/generated";
  std::string db;
  bool reset_db = false;
  std::optional<std::size_t> articles;
  bool control = false;
  bool quiet = false;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Steps i onto the value, so the loop does not read it as an option; a missing value at the
    // end gives a null pointer.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--control") {
      options.control = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--reset-db") {
      options.reset_db = true;
    } else if (arg == "--articles") {
      const char* v = value();
      if (v == nullptr) return false;
      char* end = nullptr;
      const long count = std::strtol(v, &end, 10);
      // strtol stops at the first character that is not part of a number, so "12x" leaves end at
      // the x and is refused. A number too large for long is clamped to its limit and fails the
      // range check.
      if (*end != '\0' || count < 0 || count > 1000000) return false;
      options.articles = static_cast<std::size_t>(count);
    } else if (arg == "--address" || arg == "--port" || arg == "--data" || arg == "--tables" ||
               arg == "--db") {
      const char* v = value();
      if (v == nullptr) return false;
      if (arg == "--address") options.address = v;
      if (arg == "--data") options.data = v;
      if (arg == "--tables") options.tables = v;
      if (arg == "--db") options.db = v;
      if (arg == "--port") {
        char* end = nullptr;
        const long port = std::strtol(v, &end, 10);
        if (*end != '\0' || port < 0 || port > 65535) return false;
        options.port = static_cast<std::uint16_t>(port);
      }
    } else {
      return false;
    }
  }
  // Resetting needs a file to reset.
  return !options.reset_db || !options.db.empty();
}

}  // namespace

int main(int argc, char** argv) try {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  peer::app::set_log_enabled(!options.quiet);
  // Stream items are freed as fast as they are made: keeping the freed heap spares the page faults of
  // giving it back to the system after each one and taking it again for the next.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // The context is declared before the I/O context because connections still waiting there are
  // destroyed with it and remove themselves from the context on the way.
  peer::app::Context context;
  context.control_enabled = options.control;
  // Tables, data set and database must be ready before the handlers are registered; a failure in
  // one of them ends the start before a port is opened.
  try {
    context.catalog = peer::service::load_catalog_folder(options.tables);
    nlohmann::json document = peer::app::DataSet::load_folder(options.data).document();
    // The data set's recipe follows a larger store, so both tell the same count (also after a reset).
    if (options.articles && document.contains("article_catalog"))
      document["article_catalog"]["count"] = *options.articles;
    context.data = std::make_unique<peer::app::DataSet>(std::move(document));
    context.db = peer::store::Database::open({options.db, options.data, options.reset_db}, options.articles);
  } catch (const peer::store::StoreError& e) {
    std::cerr << "vantrel-peer: " << e.message << "\n";
    return 1;
  } catch (const peer::service::CatalogError& e) {
    std::cerr << "vantrel-peer: " << e.message << "\n";
    return 1;
  } catch (const peer::app::DataSetError& e) {
    std::cerr << "vantrel-peer: " << e.message << "\n";
    return 1;
  }
  // Connections keep a reference to this table, so it is filled before listening starts and is
  // declared ahead of the I/O context to outlive them.
  peer::service::Handlers handlers;
  peer::service::add_infrastructure_handlers(handlers);
  peer::service::add_lookup_handlers(handlers);
  peer::service::add_settings_user_handlers(handlers);
  peer::areas::add_articles_handlers(handlers, context);
  peer::areas::add_stock_movement_handlers(handlers, context);
  peer::areas::add_article_adjustment_handlers(handlers);
  peer::areas::add_suppliers_handlers(handlers, context);
  peer::areas::add_customers_handlers(handlers, context);
  peer::areas::add_supplier_orders_handlers(handlers, context);
  peer::areas::add_customer_orders_handlers(handlers, context);
  peer::areas::add_production_handlers(handlers, context);
  peer::areas::add_machines_handlers(handlers);
  peer::areas::add_runtime_agents_handlers(handlers);
  peer::areas::add_settings_handlers(handlers);
  peer::areas::add_users_handlers(handlers);
  boost::asio::io_context io;
  // Exports and large sorts run here, so that no client waits on another's. Declared after the I/O
  // context: it is joined first, while the connections' executor still exists.
  boost::asio::thread_pool workers(std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u));
  // post returns at once and the job runs on a pool thread, so it must not touch connection state
  // directly. The pool has half the hardware threads within 2 to 4: 12 threads give 4, and an
  // unknown count of 0 gives 2.
  context.run_background = [&workers](std::function<void()> job) {
    boost::asio::post(workers, std::move(job));
  };
  auto listener = std::make_shared<peer::net::Listener>(io, context, handlers);
  try {
    listener->listen(options.address, options.port);
  } catch (const boost::system::system_error& e) {
    std::cerr << "vantrel-peer: cannot listen on " << options.address << ":" << options.port << ": "
              << e.what() << "\n";
    return 1;
  }
  listener->start();
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  // Stopping the context makes io.run() return without waiting for open connections; the locals
  // are then destroyed in reverse order.
  signals.async_wait([&](const boost::system::error_code&, int) { io.stop(); });
  // The first line on standard output tells a starter which port was bound.
  std::printf("vantrel-peer listening on ws://%s:%u/ws-dirpc\n", options.address.c_str(),
              static_cast<unsigned>(listener->port()));
  // Standard output to a pipe is buffered, so without the flush a starter would wait for the line.
  std::fflush(stdout);
  // A broken invariant in one connection is logged; the peer keeps serving the others.
  while (true) {
    try {
      // An exception from a handler leaves run() but does not stop the context, so run() can be
      // called again and goes on with the waiting work. It returns normally after stop(), and the
      // loop ends. Exceptions not derived from std::exception reach the outer handler and end the
      // process.
      io.run();
      break;
    } catch (const std::exception& e) {
      peer::app::log_line(std::string("unexpected failure: ") + e.what());
    }
  }
  return 0;
} catch (const std::exception& e) {
  std::cerr << "vantrel-peer: " << e.what() << "\n";
  return 1;
} catch (...) {
  std::cerr << "vantrel-peer: unexpected failure\n";
  return 1;
}
