/*
 * Serves the production area's calls: four paged lists of productions by state, their exports and
 * totals, and the calls that order, start, finish, check and correct a production. A list call
 * turns its arguments into a Query, which a ProductionCursor runs and yields row by row; the
 * export and the totals build the same query, so the three agree on filters and sorting. The other
 * calls read their arguments, do the work through a store and, when they change something, name
 * the domains to announce. Starting an order is the exception in shape: it opens a session whose
 * listener goes on working after the call has returned.
 */
#include "areas/production/handlers.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "areas/production/start_flows.h"
#include "service/agent_document.h"
#include "service/lookups_rows.h"
#include "service/sql_table.h"
#include "service/table_cursor.h"
#include "service/table_fields.h"
#include "service/table_view.h"
#include "service/tables.h"
#include "service/wire_time.h"
#include "store/articles.h"
#include "store/production.h"
#include "store/runtime_agents.h"

namespace peer::areas {

namespace {

namespace runtime_agents_store = store::runtime_agents;
using service::CallContext;
using service::flag;
using service::json;
using service::Outcome;
using service::lookup_rows::announced_change;
using service::lookup_rows::refused;

// Sends the 64 bits as two unsigned 32-bit words, which quantity_argument joins again. 5000000000
// becomes upper 1 and lower 705032704. Going through uint64 keeps the bits of a negative number,
// so -1 gives 4294967295 in both words.
json split_quantity(std::int64_t q) {
  const auto bits = static_cast<std::uint64_t>(q);
  return {{"upper", static_cast<std::uint32_t>(bits >> 32)}, {"lower", static_cast<std::uint32_t>(bits)}};
}

// Optional values travel as a tagged object: some carries the value beside its variant, none has
// no value key at all.
json some(json v) { return {{"variant", "Some"}, {"value", std::move(v)}}; }
json none() { return {{"variant", "None"}}; }

// --- the four lists ---

struct ListSpec {
  // The number of a store::ProductionState, written into the WHERE text as it is. Handlers keep a
  // copy of the spec, so the order pointer beside it must refer to text that outlives them, as the
  // literals given at registration do.
  int state = 1;
  // The unsorted order: a plant's queue, or the time the rows began or ended.
  const char* order = "";
};

// Sort code (even) -> the column; the code minus one sorts ascending.
constexpr std::array<std::pair<std::uint32_t, const char*>, 9> kSorts = {{{4, "code"},
                                                                          {6, "description"},
                                                                          {8, "lot"},
                                                                          {10, "plant"},
                                                                          {12, "quantity"},
                                                                          {14, "notes"},
                                                                          {16, "started_at"},
                                                                          {18, "started_at"},
                                                                          {20, "completed_at"}}};

// ProductionCursor::row reads these columns by position, 0 to 10. Reordering them or inserting one
// in the middle silently shifts the fields, so change both places together.
constexpr const char* kSelect =
    "SELECT quantity, unit, code, description, lot, plant, notes, started_at, id, quality_control_type, "
    "completed_at FROM productions";

using Parameter = std::variant<std::int64_t, std::string>;

// A value that is absent or not an integer gives nullopt, and query_of then leaves the filter out
// instead of refusing the call. A real such as 3.0 counts as not an integer.
std::optional<std::int64_t> some_integer(const json& v) {
  const json* value = service::present_value(v);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  return value->get<std::int64_t>();
}

// Absent, of another type and empty all come back as an empty string, which the lot filter takes
// as no filter.
std::string some_text(const json& v) {
  const json* value = service::present_value(v);
  if (value == nullptr || !value->is_string()) return {};
  return value->get<std::string>();
}

// The parts of one list's SQL. The conditions are kept apart from the order because the count
// statement uses only the former; parameters stand in the same sequence as the question marks in
// where.
struct Query {
  std::string where;
  std::vector<Parameter> parameters;
  std::string order;
};

// The lists' filters: plant, then for the completed ones the dates of completion, article and lot.
Query query_of(const ListSpec& spec, const std::vector<json>& arguments, std::size_t filters) {
  Query q;
  // The state condition is always there, so each later filter can simply append its AND.
  q.where = " WHERE state = " + std::to_string(spec.state);
  // Argument 0 holds the sort, and filters is the last position that may be read as a filter. An
  // export sent as sort, plant, format passes 3 - 2 = 1, so arg(1) is the plant and arg(2) is null
  // rather than the format. Arguments the client left out are null too.
  const auto arg = [&](std::size_t k) -> const json* {
    return k < arguments.size() && k <= filters ? &arguments[k] : nullptr;
  };
  if (const json* plant = arg(1); plant != nullptr) {
    if (const auto id = some_integer(*plant)) {
      q.where += " AND plant_id = ?";
      q.parameters.emplace_back(*id);
    }
  }
  // Positions 2 to 5 have a meaning for the completed list only; in the other lists they are
  // ignored if sent.
  if (spec.state == static_cast<int>(store::ProductionState::completed)) {
    if (const json* from = arg(2); from != nullptr) {
      if (const auto d = some_integer(*from)) {
        // Both date bounds are inclusive, so the same day in from and to selects that one day.
        // Either bound may be given alone.
        q.where += " AND completed_date >= ?";
        q.parameters.emplace_back(*d);
      }
    }
    if (const json* to = arg(3); to != nullptr) {
      if (const auto d = some_integer(*to)) {
        q.where += " AND completed_date <= ?";
        q.parameters.emplace_back(*d);
      }
    }
    if (const json* article = arg(4); article != nullptr) {
      if (const auto id = some_integer(*article)) {
        q.where += " AND article_id = ?";
        q.parameters.emplace_back(*id);
      }
    }
    if (const json* lot = arg(5); lot != nullptr) {
      if (const std::string text = some_text(*lot); !text.empty()) {
        // The ESCAPE clause makes the backslash the escape character of the pattern, so
        // like_pattern has to escape with that same character. The text itself is bound, not
        // spliced into the SQL.
        q.where += " AND lot LIKE ? ESCAPE '\\'";
        q.parameters.emplace_back(service::like_pattern(text));
      }
    }
  }
  // A first argument that is no object, or has no order_by, leaves the code at zero, which means
  // the list's own order.
  std::uint32_t code = 0;
  if (!arguments.empty() && arguments[0].is_object()) code = arguments[0].value("order_by", 0U);
  q.order = std::string(" ORDER BY ") + spec.order;
  if (code != 0) {
    // Codes come in pairs: 8 sorts by lot descending, 7 rounds up to 8 and sorts by lot ascending.
    // Code 1 rounds to 2, which is not in the table, and the largest 32-bit code wraps to 0, which
    // is not there either; both are refused.
    const std::uint32_t even = code % 2 == 0 ? code : code + 1;
    // Being in the table is not enough. The queued list also refuses codes from 15 up, since they
    // sort by times its orders do not have yet.
    const auto it =
        std::find_if(kSorts.begin(), kSorts.end(), [&](const auto& s) { return s.first == even; });
    // "Ora fine" (20) is a completed list's only: elsewhere the rows have no completion.
    if (it == kSorts.end() ||
        (even == 20 && spec.state != static_cast<int>(store::ProductionState::completed)) ||
        (even >= 16 && spec.state == static_cast<int>(store::ProductionState::queued)))
      throw service::ViewError{"order code " + std::to_string(code) + " is not a sort code of this list"};
    // The list's own order follows as a tie-break, and since each spec ends in id the result is
    // the same on every run. Code 7 on the completed list gives ORDER BY lot ASC, completed_at
    // DESC, id DESC. Only column names from the table reach the SQL here, not client text.
    q.order = std::string(" ORDER BY ") + it->second + (code % 2 == 0 ? " DESC" : " ASC") + ", " + spec.order;
  }
  return q;
}

// SQLite numbers its parameters from 1, hence the increment before each bind. The count and the
// row statement both go through here, so they see identical values.
void bind(SQLite::Statement& s, const std::vector<Parameter>& parameters) {
  int index = 0;
  for (const Parameter& p : parameters) {
    ++index;
    if (const auto* n = std::get_if<std::int64_t>(&p)) {
      s.bind(index, *n);
    } else {
      s.bind(index, std::get<std::string>(p));
    }
  }
}

// The rows of one list, stepped as the client's credit reaches them; a row's times are packed
// DateTimes, so rows are read as JSON.
class ProductionCursor final : public service::RowCursor {
 public:
  // Prepares the row statement but does not step it; only the count runs here. It uses the same
  // conditions and parameters, so size() is known before the first row is read.
  ProductionCursor(SQLite::Database& db, const Query& q)
      : statement_(db, std::string(kSelect) + q.where + q.order) {
    SQLite::Statement count(db, "SELECT count(*) FROM productions" + q.where);
    bind(count, q.parameters);
    // A count without grouping always yields one row, so the result of the step needs no check.
    count.executeStep();
    total_ = static_cast<std::uint64_t>(count.getColumn(0).getInt64());
    bind(statement_, q.parameters);
  }
  std::uint64_t size() const override { return total_; }
  bool next() override {
    // Stops at the counted total even if rows were added since, so a reader never gets more than
    // size() announced. It can get fewer if rows left the list in the meantime.
    if (read_ >= total_ || !statement_.executeStep()) return false;
    ++read_;
    return true;
  }
  // Goes with row() being the one working reader: bits, real and text throw when called.
  bool flat() const override { return false; }
  std::uint64_t bits(std::size_t /*k*/) override {
    throw std::logic_error("production rows are read as JSON");
  }
  double real(std::size_t /*k*/) override { throw std::logic_error("production rows are read as JSON"); }
  std::string_view text(std::size_t /*k*/) override {
    throw std::logic_error("production rows are read as JSON");
  }
  // Reads the row the statement stands on, so it is valid only after next() has returned true. The
  // indices follow the columns of kSelect.
  json row() override {
    const auto& s = statement_;
    const auto time = [&](int k) {
      const SQLite::Column c = s.getColumn(k);
      // A time the production never recorded travels as zero: the screens show it empty.
      return c.isNull() ? json({{"low", 0}, {"high", 0}}) : service::wire_date_time(c.getInt64());
    };
    return {{"quantity", split_quantity(s.getColumn(0).getInt64())},
            {"unit", s.getColumn(1).getString()},
            {"code", s.getColumn(2).getString()},
            {"description", s.getColumn(3).getString()},
            {"lot", s.getColumn(4).getString()},
            {"plant", s.getColumn(5).getString()},
            {"notes", s.getColumn(6).getString()},
            {"started_at", time(7)},
            {"id", s.getColumn(8).getInt64()},
            {"quality_control_type", s.getColumn(9).getInt()},
            {"completed_at", time(10)}};
  }

 private:
  // Stays open for as long as the cursor lives, so the database handed to the constructor must
  // outlive the cursor.
  SQLite::Statement statement_;
  // The count taken at construction; it does not follow later changes to the table.
  std::uint64_t total_ = 0;
  std::uint64_t read_ = 0;
};

// Registers three things for one path: the list, its export under the path plus _export, and its
// totals. The lambdas copy spec, but the totals one keeps a reference to app, which must therefore
// outlive it.
void add_list(service::Handlers& handlers, app::Context& app, const std::string& path, ListSpec spec) {
  handlers.add(
      path,
      [spec](CallContext& c) {
        try {
          return Outcome::table(c.endpoint,
                                std::make_unique<ProductionCursor>(
                                    c.app.db->sql(), query_of(spec, c.arguments, c.arguments.size())),
                                c.maximum_message_bytes);
        } catch (const service::ViewError& e) {
          return Outcome::error(tavix::ErrorCode::handler, e.message);
        }
      },
      flag("produzione.LIST"));
  handlers.add(
      path + "_export",
      [spec](CallContext& c) {
        // Finds the table endpoint this export belongs to; its description is what
        // send_rows_export needs to lay out the rows.
        const service::Endpoint* table = service::exported_table(c.app, c.endpoint);
        // An export needs at least the sort and the format. The check also protects the size() - 2
        // below, which is unsigned and would wrap to a huge filter count with fewer than two
        // arguments.
        if (table == nullptr || c.arguments.size() < 2)
          return Outcome::error(tavix::ErrorCode::internal, c.endpoint.path + " exports no table stream");
        Query q;
        // The query is built before the export begins, so a bad sort code is answered as a plain
        // error.
        try {
          // The last argument is the format; the ones between are the list's filters.
          q = query_of(spec, c.arguments, c.arguments.size() - 2);
        } catch (const service::ViewError& e) {
          return Outcome::error(tavix::ErrorCode::handler, e.message);
        }
        SQLite::Database& db = c.app.db->sql();
        // Hands over a factory rather than a cursor, as a cursor can be read only once. Each call
        // runs the count and the query afresh from its own copy of q.
        return service::send_rows_export(c, *table, c.arguments.back().value("variant", std::string()),
                                         [&db, q] { return std::make_shared<ProductionCursor>(db, q); });
      },
      flag("produzione.LIST"));
  // Takes the list's arguments, without a format, and reads a fresh cursor to its totals. A bad
  // sort code is not caught here and leaves as a ViewError.
  app.table_totals[path] = [&app, spec, path](const std::vector<json>& arguments) {
    const service::Endpoint* table = app.catalog->find(path);
    if (table == nullptr) throw std::logic_error(path + " is not an endpoint");
    ProductionCursor rows(app.db->sql(), query_of(spec, arguments, arguments.size()));
    return service::cursor_totals(table->row, rows);
  };
}

// --- calls ---

std::uint32_t id_argument(const CallContext& c) { return c.arguments.at(0).get<std::uint32_t>(); }

// An i64 argument: a plain number, or the {upper, lower} words of a split one.
std::int64_t quantity_argument(const json& v) {
  // Joins the words split_quantity makes: upper 1 and lower 705032704 give 4294967296 + 705032704
  // = 5000000000. The upper word is widened before the shift, because shifting a 32-bit value by
  // 32 is undefined. A missing word throws.
  if (v.is_object()) {
    const auto upper = v.at("upper").get<std::uint32_t>();
    const auto lower = v.at("lower").get<std::uint32_t>();
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(upper) << 32 | lower);
  }
  return v.get<std::int64_t>();
}

// Reads the application's clock at each call. Used inside the change lambdas, it gives the time of
// the write, not the time the arguments were parsed.
store::ProductionActor actor_of(const CallContext& c) { return {c.user.id, c.app.clock.now_ms()}; }

// The domain announced by changes that touch productions alone.
const std::vector<std::string> kLists = {"produzione"};

// Depends on what the store reports, not on which call was made, so it can be evaluated only after
// the store has done its work.
std::vector<std::string> domains_of(const store::ProductionChange& change) {
  if (change.stock_moved) return {"produzione", "giacenze"};
  return kLists;
}

// The pattern the changing calls follow: arguments are read first, so a malformed one throws
// before the store is touched, and the lambda does the work and returns the domains to announce.
Outcome set_note(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const std::string notes = c.arguments.at(1).get<std::string>();
  return announced_change(c, [&] {
    store::ProductionStore(*c.app.db).set_notes(id, notes);
    return kLists;
  });
}

Outcome move_order(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const bool up = c.arguments.at(1).get<bool>();
  return announced_change(c, [&] {
    store::ProductionStore(*c.app.db).move(id, up);
    return kLists;
  });
}

Outcome delete_order(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  return announced_change(c, [&] {
    store::ProductionStore(*c.app.db).remove(id);
    return kLists;
  });
}

// What split returns is dropped, so the client has to learn of the resulting orders by reading the
// list again.
Outcome split_order(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const std::int64_t quantity = quantity_argument(c.arguments.at(1));
  return announced_change(c, [&] {
    (void)store::ProductionStore(*c.app.db).split(id, quantity);
    return kLists;
  });
}

Outcome finish(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const std::int64_t quantity = quantity_argument(c.arguments.at(1));
  return announced_change(
      c, [&] { return domains_of(store::ProductionStore(*c.app.db).finish(id, quantity, actor_of(c))); });
}

// Unlike finish, this passes no actor: the store receives neither the user nor the time of the
// correction.
Outcome correct_completed(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const std::int64_t quantity = quantity_argument(c.arguments.at(1));
  return announced_change(
      c, [&] { return domains_of(store::ProductionStore(*c.app.db).correct_completed(id, quantity)); });
}

// The state comes from the endpoint, not from the client, and goes to the store with the id, so
// the store can tell which state the caller takes the production to be in.
Outcome change_quantity(CallContext& c, store::ProductionState state) {
  const std::uint32_t id = id_argument(c);
  const std::int64_t quantity = quantity_argument(c.arguments.at(1));
  return announced_change(c, [&] {
    store::ProductionStore(*c.app.db).change_quantity(id, state, quantity);
    return kLists;
  });
}

// How far a production is: its quantity and the seconds since it started (until it ended). No
// machine of this peer counts the units made, so those travel as none.
Outcome progress(CallContext& c) {
  // An id that finds nothing is refused as a changed state: the client may be showing a row that
  // has since gone.
  const auto p = store::ProductionStore(*c.app.db).find(id_argument(c));
  if (!p) return refused(store::kStateChanged);
  // Stays zero for a production that has not started. A recorded end takes the place of the
  // current time, so a finished production stops counting, and a clock behind the start gives zero
  // instead of a negative time.
  std::int64_t elapsed_ms = 0;
  if (p->started_at_ms)
    elapsed_ms =
        std::max<std::int64_t>(0, p->completed_at_ms.value_or(c.app.clock.now_ms()) - *p->started_at_ms);
  // Whole seconds, rounded down: 65500 ms gives 65. The upper limit keeps the number within 32
  // unsigned bits.
  const auto seconds = std::min<std::int64_t>(elapsed_ms / 1000, std::numeric_limits<std::uint32_t>::max());
  // The quantity is a plain integer here, as in details and bom; only the list rows split it into
  // words.
  return Outcome::value(c.endpoint,
                        {{"quantity", p->quantity}, {"completed_units", none()}, {"elapsed", seconds}});
}

Outcome last_control(CallContext& c) {
  std::optional<std::string> results;
  try {
    results = store::ProductionStore(*c.app.db).last_control(id_argument(c));
  } catch (const store::Refusal& r) {
    return refused(r.message);
  }
  // No recorded control travels as None, which stays distinct from a control whose results are an
  // empty text.
  return Outcome::value(c.endpoint, results ? some(*results) : none());
}

// Serves both outcomes, with positive fixed at registration. The store decides whether stock
// moved, and the announced domains follow from that.
Outcome end_control(CallContext& c, bool positive) {
  const std::uint32_t id = id_argument(c);
  const std::string results = c.arguments.at(1).get<std::string>();
  return announced_change(c, [&] {
    return domains_of(store::ProductionStore(*c.app.db).end_control(id, positive, results, actor_of(c)));
  });
}

Outcome quality_controls(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const auto p = store::ProductionStore(*c.app.db).find(id);
  if (!p) return refused(store::kStateChanged);
  return Outcome::value(c.endpoint, p->quality_parameters);
}

Outcome bom(CallContext& c) {
  // Starts as an explicit array so that a production without materials answers with an empty list
  // and not with null.
  json rows = json::array();
  for (const store::ProductionBomRow& r : store::ProductionStore(*c.app.db).bom_rows(id_argument(c)))
    rows.push_back({{"quantity", r.quantity},
                    {"code", r.code},
                    {"description", r.description},
                    {"id", r.id},
                    {"checked", r.checked}});
  return Outcome::value(c.endpoint, rows);
}

Outcome set_check(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const bool checked = c.arguments.at(1).get<bool>();
  return announced_change(c, [&] {
    store::ProductionStore(*c.app.db).tick(id, checked);
    return kLists;
  });
}

// --- new orders and their start ---

Outcome bills(CallContext& c) {
  json rows = json::array();
  for (const store::Bom& b : store::ArticleStore(*c.app.db).bills(id_argument(c))) {
    // A bill without an id is left out, since the client could not name it in the plant_choices
    // call that follows.
    if (!b.id) continue;
    rows.push_back(
        {{"0", *b.id}, {"1", b.description.empty() ? std::string("Distinta base") : b.description}});
  }
  return Outcome::value(c.endpoint, rows);
}

// The middle step of a new order: it takes a bill's id from bills and returns the choices, whose
// ids new_order takes as its first argument.
Outcome plant_choices(CallContext& c) {
  const std::uint32_t bom = id_argument(c);
  json rows = json::array();
  try {
    for (const store::PlantChoice& p : store::ProductionStore(*c.app.db).plant_choices(bom))
      rows.push_back({{"0", p.id}, {"1", p.plant}});
  } catch (const store::Refusal& r) {
    return refused(r.message);
  }
  return Outcome::value(c.endpoint, rows);
}

// Does not go through announced_change, because the answer has to carry short_of from the store's
// result. It therefore handles the refusal and the announcement itself.
Outcome new_order(CallContext& c) {
  const std::uint32_t choice = id_argument(c);
  const std::int64_t quantity = quantity_argument(c.arguments.at(1));
  const std::string notes = c.arguments.at(2).get<std::string>();
  store::NewOrder made;
  try {
    made = store::ProductionStore(*c.app.db).order(choice, quantity, notes, actor_of(c));
  } catch (const store::Refusal& r) {
    return refused(r.message);
  }
  // Reached only when the order was made; a refusal has already returned, so nobody is told of a
  // change that did not happen.
  c.app.events.publish(c.user.id, kLists);
  return Outcome::value(c.endpoint, made.short_of);
}

// Shared by the endpoint's registration and may_start, so that opening a start and completing it
// test the same right.
constexpr const char* kStartRight = "produzione.AVVIA_PRODUZIONE";

// Whether the user who opened a start holds its right as the store holds the flags now: the form may
// stay open long after the call that opened it.
bool may_start(const app::User& opener, app::Context& context) {
  // Looks the user up again in the database, because the copy taken at opening still holds the
  // flags of that moment.
  return service::allowed(service::current_user(opener, context.db.get()), flag(kStartRight));
}

// A start opens a session of the plant's start flow; the session's completion starts the order in
// the transaction that completes it, and tells the lists. The completion is refused, as the call would
// be, once the user no longer holds the start right.
Outcome start(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  store::ProductionStore store(*c.app.db);
  const auto p = store.find(id);
  // Only a queued order can be started. A missing one gets the same refusal, as the client cannot
  // tell the two apart.
  if (!p || p->state != store::ProductionState::queued) return refused(store::kAlreadyStarted);
  // A plant without a start flow of its own falls back to the immediate one.
  const std::string flow = store.start_flow(p->plant_id).value_or(production::kImmediateStart);
  // The listener outlives this call, so it must not hold on to c. It captures copies of the user
  // and the ids, plus a pointer to the application, which has to live as long as the session does.
  const app::User opener = c.user;
  app::Context* app = &c.app;
  const std::uint32_t user = c.user.id;
  const std::string title = "Avvio produzione " + p->lot + " su " + p->plant;
  // The listener's first call is the opening, which records the start with its session.
  auto recorded = std::make_shared<bool>(false);
  try {
    const runtime_agents_store::Value session = runtime_agents_store::open_followed_flow(
        *c.app.db, p->plant_id, flow, title, user,
        [app, opener, user, id, recorded](store::Database& db,
                                          const runtime_agents_store::SessionMove& move) {
          // Tested before anything is written, and only on completion: the other phases go ahead
          // without this check. Throwing here refuses the completion.
          if (move.phase == "complete" && !may_start(opener, *app))
            throw store::Refusal{service::kNotAllowed};
          // Built on the database the listener is given, not on the one captured at opening, so
          // that its writes belong to the transaction that moves the session.
          store::ProductionStore production(db);
          const store::ProductionActor actor{user, app->clock.now_ms()};
          // The start must be tied to the session's id before start_moved refers to that id. The
          // flag is shared through a pointer, so copies of the listener agree on it, and it is set
          // only after record_start has returned, so a failure does not count as recorded.
          if (!*recorded) {
            production.record_start(move.id, id, actor);
            *recorded = true;
          }
          // Runs for every move, the opening included, and stores the inputs as JSON text.
          production.start_moved(move.id, move.phase, move.inputs.dump(), actor);
          if (move.phase == "complete") app->events.publish(user, kLists);
        });
    // Covers refusals raised while the session opens. Later moves call the listener after this
    // function has returned, so theirs do not pass through this catch.
    return Outcome::value(c.endpoint, service::agent_document::encode(session));
  } catch (const store::Refusal& r) {
    return refused(r.message);
  }
}

// A production's data: the article it made with the quantity made, once completed with its product
// entered (a negative outcome made nothing usable).
Outcome details(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  store::ProductionStore store(*c.app.db);
  const auto p = store.find(id);
  if (!p) return refused(store::kStateChanged);
  json articles = json::array();
  bool rejected = false;
  {
    // No outcome row makes executeStep return false, which leaves rejected false, so the article
    // is listed. The column may be read only after a step that found a row, hence the order of the
    // two conditions.
    SQLite::Statement q(c.app.db->sql(), "SELECT positive FROM production_outcomes WHERE production_id = ?");
    q.bind(1, static_cast<std::int64_t>(id));
    rejected = q.executeStep() && q.getColumn(0).getInt() == 0;
  }
  if (!rejected)
    articles.push_back({{"quantity", p->quantity},
                        {"code", p->code},
                        {"description", p->description},
                        {"id", some(p->article_id)}});
  // A time not recorded is None here, whereas the list rows send it as zero.
  const auto time = [](const std::optional<std::int64_t>& ms) {
    return ms ? some(service::wire_date_time(*ms)) : none();
  };
  return Outcome::value(c.endpoint, {{"plant", p->plant},
                                     {"code", p->code},
                                     {"description", p->description},
                                     {"lot", p->lot},
                                     {"notes", p->notes},
                                     {"articles", articles},
                                     {"id", some(p->id)},
                                     {"started_at", time(p->started_at_ms)},
                                     {"completed_at", time(p->completed_at_ms)}});
}

}  // namespace

// Binds each path to its handler and to the right a caller must hold. The app is needed as well,
// because add_list registers the totals in it.
void add_production_handlers(service::Handlers& handlers, app::Context& app) {
  using store::ProductionState;
  // Queued orders show in each plant's own sequence, which is why plant comes before position. The
  // id ends each list's order to settle ties.
  add_list(handlers, app, "produzione_main_page::ordini_di_produzione",
           {static_cast<int>(ProductionState::queued), "plant_id ASC, position ASC, id ASC"});
  add_list(handlers, app, "produzione_main_page::produzioni_in_corso",
           {static_cast<int>(ProductionState::in_progress), "started_at ASC, id ASC"});
  add_list(handlers, app, "produzione_main_page::controllo_qualita_in_corso",
           {static_cast<int>(ProductionState::final_control), "started_at ASC, id ASC"});
  // The one list that shows the latest first, and the one with date, article and lot filters.
  add_list(handlers, app, "produzione_main_page::produzioni_concluse",
           {static_cast<int>(ProductionState::completed), "completed_at DESC, id DESC"});
  handlers.add("produzione_main_page::set_note", set_note, flag("produzione.MODIFICA_NOTE"));
  handlers.add("produzione_main_page::get_distinta_base", bom, flag("produzione.LIST"));
  handlers.add("produzione_main_page::move_ordine_di_produzione", move_order, flag("produzione.SORT_ROWS"));
  handlers.add("produzione_main_page::get_dati_produzione", details, flag("produzione.LIST"));
  // Ticking a material is the quality check's own right, as the screens show it.
  handlers.add("produzione_main_page::set_check_value", set_check, flag("produzione.CONTROLLO_QUALITA"));
  // start hands over a flow by its name, so the flows are registered together with the call that
  // opens them.
  production::register_start_flows();
  handlers.add("produzione_ordine_di_produzine::get_formule", bills, flag("produzione.ORDINE_DI_PRODUZIONE"));
  handlers.add("produzione_ordine_di_produzine::get_impianti", plant_choices,
               flag("produzione.ORDINE_DI_PRODUZIONE"));
  handlers.add("produzione_ordine_di_produzine::nuovo_ordine_di_produzione", new_order,
               flag("produzione.ORDINE_DI_PRODUZIONE"));
  handlers.add("produzione_ordine_di_produzine::avvia_produzione", start, flag(kStartRight));
  handlers.add("produzione_ordine_di_produzine::elimina_ordine_di_produzione", delete_order,
               flag("produzione.ORDINE_DI_PRODUZIONE"));
  handlers.add("produzione_ordine_di_produzine::dividi_ordine_di_produzione", split_order,
               flag("produzione.ORDINE_DI_PRODUZIONE"));
  handlers.add("produzione_produzione_in_corso::termina_produzione", finish,
               flag("produzione.PRODUZIONE_IN_CORSO"));
  // Correcting a completed quantity has a right of its own, apart from the one that lets a user
  // finish a production.
  handlers.add("produzione_produzione_in_corso::modifica_qta_produzione_conclusa", correct_completed,
               flag("produzione.MODIFICA_PRODUZIONE_CONCLUSA"));
  // Handlers take only the call's context, so a lambda supplies the state. The same function
  // serves running productions below, under a different right.
  handlers.add(
      "produzione_ordine_di_produzine::modifica_qta_ordine_di_produzione",
      [](CallContext& c) { return change_quantity(c, ProductionState::queued); },
      flag("produzione.ORDINE_DI_PRODUZIONE"));
  handlers.add(
      "produzione_produzione_in_corso::modifica_qta_produzione_in_corso",
      [](CallContext& c) { return change_quantity(c, ProductionState::in_progress); },
      flag("produzione.PRODUZIONE_IN_CORSO"));
  handlers.add("produzione_produzione_in_corso::get_progress_data", progress, flag("produzione.LIST"));
  handlers.add("produzione_controllo_qualita::get_ultimo_controllo", last_control,
               flag("produzione.CONTROLLO_QUALITA"));
  handlers.add("produzione_controllo_qualita::get_controlli", quality_controls,
               flag("produzione.CONTROLLO_QUALITA"));
  // Both outcomes share end_control and differ only in the flag the lambda passes.
  handlers.add(
      "produzione_controllo_qualita::esito_positivo", [](CallContext& c) { return end_control(c, true); },
      flag("produzione.CONTROLLO_QUALITA"));
  handlers.add(
      "produzione_controllo_qualita::esito_negativo", [](CallContext& c) { return end_control(c, false); },
      flag("produzione.CONTROLLO_QUALITA"));
}

}  // namespace peer::areas
