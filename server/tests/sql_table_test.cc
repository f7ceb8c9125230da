#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <numeric>

#include "service/sql_table.h"
#include "service/tables.h"
#include "session_harness.h"
#include "table_values.h"

// Table streams answered from a query over a database of the test's own: sort codes, filters with
// bound parameters, totals, streaming under credit, and the export road.
namespace peer::testing {
namespace {

constexpr std::int64_t kMillion = 1000000;

// Article i (from 1): a quantity beyond 2^32 (negative on every fifth), a classification of 50.
std::int64_t quantity_of(std::int64_t i) {
  const std::int64_t magnitude = 100000000000 + (i * 7919) % 1000003;
  return i % 5 == 0 ? -magnitude : magnitude;
}
std::string classification_of(std::int64_t i) {
  char text[32];
  std::snprintf(text, sizeof text, "Classe %02lld", static_cast<long long>(i % 50));
  return text;
}

// The handler's spec: how the article list reads the articles table.
service::SqlTable articles_spec() {
  service::SqlTable spec;
  spec.from = "FROM articles a";
  spec.columns = {{"quantity", "a.quantity"},
                  {"bottle_size", "a.bottle_size"},
                  {"id", "tally(a.id)"},  // counts the rows the query has read
                  {"pieces_per_blister", "a.pieces"},
                  {"unit", "a.unit"},
                  {"code", "a.code"},
                  {"description", "a.description"},
                  {"classification", "a.classification"},
                  {"has_bom", "a.has_bom"}};
  spec.sorts = {{4, "a.quantity"}, {6, "a.unit"}, {8, "a.code"}};
  spec.filters = {
      {"article_id", service::SqlFilter::Kind::equals, {"a.id"}},
      {"classification", service::SqlFilter::Kind::contains, {"a.classification", "a.description"}}};
  spec.order = "a.id";
  return spec;
}

class SqlTables : public ::testing::Test {
 protected:
  static void create(SQLite::Database& d, bool indexed = true) {
    d.exec(
        "CREATE TABLE articles (id INTEGER PRIMARY KEY, quantity INTEGER NOT NULL, bottle_size INTEGER NOT "
        "NULL, "
        "pieces INTEGER NOT NULL, unit TEXT NOT NULL, code TEXT NOT NULL, description TEXT NOT NULL, "
        "classification TEXT NOT NULL, has_bom INTEGER NOT NULL)");
    if (indexed) d.exec("CREATE INDEX articles_quantity ON articles (quantity)");
  }

  // The database the handler reads: the test's own unless a suite shares one.
  virtual SQLite::Database& database() {
    if (!own_) {
      own_ = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      create(*own_);
    }
    return *own_;
  }

  void SetUp() override {
    h.context.catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
    SQLite::Database& db = database();
    sqlite3_create_function(
        db.getHandle(), "tally", 1, SQLITE_UTF8, &rows_read,
        [](sqlite3_context* c, int, sqlite3_value** v) {
          ++*static_cast<std::int64_t*>(sqlite3_user_data(c));
          sqlite3_result_value(c, v[0]);
        },
        nullptr, nullptr);
    service::add_sql_table(h.handlers, h.context, db, kArticles, articles_spec(), service::kEveryUser);
    h.start();
    h.hello(h.manifest());
    h.take();
  }

  static void insert(SQLite::Database& db, std::int64_t from, std::int64_t to) {
    SQLite::Transaction t(db);
    SQLite::Statement s(db, "INSERT INTO articles VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (std::int64_t i = from; i <= to; ++i) {
      s.bind(1, i);
      s.bind(2, quantity_of(i));
      s.bind(3, i * 3);
      s.bind(4, std::int64_t{12});
      s.bind(5, i % 2 == 0 ? "pz" : "kg");
      s.bind(6, "A" + std::to_string(1000000 + i));
      s.bind(7, "Articolo " + std::to_string(i));
      s.bind(8, classification_of(i));
      s.bind(9, i % 3 == 0 ? 1 : 0);
      s.exec();
      s.reset();
    }
    t.commit();
  }

  void add(std::int64_t id, const std::string& description, const std::string& classification) {
    SQLite::Statement s(database(), "INSERT INTO articles VALUES (?, 1, 1, 1, 'pz', ?, ?, ?, 0)");
    s.bind(1, id);
    s.bind(2, "C" + std::to_string(id));
    s.bind(3, description);
    s.bind(4, classification);
    s.exec();
  }

  const service::Endpoint& endpoint(const std::string& path) { return h.endpoint(path); }

  // Opens a stream (options first) and returns its first frame; `rest` takes any that followed.
  Sent open(const std::string& path, const std::vector<json>& arguments, std::vector<Sent>* rest = nullptr) {
    const service::Endpoint& e = endpoint(path);
    std::vector<Bytes> bodies;
    for (std::size_t i = 0; i < arguments.size(); ++i)
      bodies.push_back(flatweave::write_message(e.arguments.at(i), arguments[i]));
    h.call(path, request_id(next_request_++, 1), bodies);
    auto sent = h.take();
    EXPECT_FALSE(sent.empty());
    if (rest != nullptr) rest->assign(sent.begin() + 1, sent.end());
    return sent.at(0);
  }

  struct Row {
    std::int64_t id;
    std::int64_t quantity;
    std::string classification;
  };

  // The rows of one batch read straight from its bytes (JSON would be most of a million-row test's
  // time): the root's pool and slice references, then each row's fields at their offsets.
  static void read_batch(const flatweave::Layout* row, const Bytes& b,
                         const std::function<void(const Row&)>& take) {
    auto at = [&](std::uint64_t p, auto v) {
      std::memcpy(&v, b.data() + p, sizeof v);
      return v;
    };
    const auto offset = [&](const char* name) {
      for (const auto& f : row->fields) {
        if (f.name == name) return f.offset;
      }
      ADD_FAILURE() << "no field " << name;
      return std::uint64_t{0};
    };
    const std::uint64_t pool = static_cast<std::uint64_t>(at(0, std::int64_t{}));
    const std::uint64_t slice = 16 + static_cast<std::uint64_t>(at(16, std::int64_t{}));
    const std::uint64_t rows = slice + static_cast<std::uint64_t>(at(slice, std::int64_t{}));
    const std::uint64_t count = at(slice + 8, std::uint64_t{});
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t r = rows + i * row->size;
      const std::uint64_t text = r + offset("classification");
      // The classifications are ASCII: UTF-16 positions are byte positions.
      take(Row{at(r + offset("id"), std::uint32_t{}), at(r + offset("quantity"), std::int64_t{}),
               std::string(reinterpret_cast<const char*>(b.data() + pool + at(text, std::uint32_t{})),
                           at(text + 4, std::uint32_t{}))});
    }
  }

  // Reads a whole table stream, 8 items of credit at a time, handing each row to `take`.
  std::uint64_t read_all(const std::vector<json>& arguments, const std::function<void(const Row&)>& take) {
    const service::Endpoint& e = endpoint(kArticles);
    std::vector<Sent> rest;
    const Sent first = open(kArticles, arguments, &rest);
    EXPECT_EQ(first.header.kind, FrameKind::response);
    const auto page = flatweave::read_message(first.body, e.result);
    EXPECT_TRUE(page.ok);
    for (const json& r : page.value["rows"]) {
      take(Row{r["id"].get<std::int64_t>(), int64_of(r["quantity"]), r["classification"].get<std::string>()});
    }
    const std::uint64_t total = page.value["total"].get<std::uint64_t>();
    // A result that fits the first page ends at once.
    bool ended = !rest.empty() && rest.back().header.kind == FrameKind::stream_end;
    while (!ended) {
      h.send(FrameKind::stream_credit, 8, 0, first.header.resource);
      const auto sent = h.take();
      EXPECT_FALSE(sent.empty());
      if (sent.empty()) break;
      for (const Sent& s : sent) {
        if (s.header.kind == FrameKind::stream_end) {
          ended = true;
          continue;
        }
        EXPECT_EQ(s.header.kind, FrameKind::stream_item);
        read_batch(e.row, s.body, take);
      }
    }
    return total;
  }

  SessionHarness h;
  std::unique_ptr<SQLite::Database> own_;
  std::int64_t rows_read = 0;
  std::uint32_t next_request_ = 1;
};

struct MillionCase {
  const char* name;
  std::uint32_t order;         // 4 descending by quantity, 3 ascending
  const char* classification;  // a text filter, or none
};

// A million articles, loaded before the index is made (loading is most of the test's time).
class MillionRows : public SqlTables {
 protected:
  SQLite::Database& database() override {
    if (!own_) {
      own_ = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      create(*own_, false);
      insert(*own_, 1, kMillion);
      // The sort column first; the filtered texts with it, so that rows the filter drops are judged
      // from the index alone.
      own_->exec("CREATE INDEX articles_quantity ON articles (quantity, classification, description)");
    }
    return *own_;
  }
};

TEST_F(MillionRows, StreamSortedBothWaysFilteredAndTotalledFromTheCursor) {
  for (const MillionCase& c :
       {MillionCase{"descending", 4, nullptr}, MillionCase{"ascending_filtered", 3, "cLASSE 07"}}) {
    SCOPED_TRACE(c.name);
    rows_read = 0;
    const json filter = c.classification == nullptr ? none() : some(c.classification);
    const std::vector<json> arguments = {{{"order_by", c.order}}, none(), filter};

    // The independent reckoning, from the formulas.
    std::int64_t expected_count = 0;
    Int128 expected_sum = 0;
    for (std::int64_t i = 1; i <= kMillion; ++i) {
      if (c.classification != nullptr && classification_of(i) != "Classe 07") continue;
      ++expected_count;
      expected_sum += quantity_of(i);
    }

    // The first batch arrives having read a small part of the rows.
    const Sent first = open(kArticles, arguments);
    ASSERT_EQ(first.header.kind, FrameKind::response);
    h.send(FrameKind::stream_credit, 1, 0, first.header.resource);
    const auto items = h.take();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].header.kind, FrameKind::stream_item);
    EXPECT_LT(rows_read, 2000);
    h.send(FrameKind::stream_cancel, 0, 0, first.header.resource);

    std::int64_t count = 0;
    Int128 sum = 0;
    std::int64_t previous = c.order == 4 ? INT64_MAX : INT64_MIN;
    std::int64_t previous_id = 0;
    bool ordered = true;
    bool filtered = true;
    const std::uint64_t total = read_all(arguments, [&](const Row& r) {
      const std::int64_t q = r.quantity;
      const std::int64_t id = r.id;
      if (c.order == 4 ? q > previous : q < previous) ordered = false;
      if (q == previous && id <= previous_id) ordered = false;  // ties keep the rows' own order
      previous = q;
      previous_id = id;
      if (c.classification != nullptr && r.classification != "Classe 07") filtered = false;
      ++count;
      sum += q;
    });
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(filtered);
    EXPECT_EQ(total, static_cast<std::uint64_t>(expected_count));
    EXPECT_EQ(count, expected_count);
    EXPECT_TRUE(sum == expected_sum);
    if (c.classification == nullptr) {
      EXPECT_GT(expected_sum, Int128{1} << 53);  // beyond what a double holds exactly
    }

    const json totals = service::totals_of(h.context, endpoint(kArticles), arguments);
    EXPECT_EQ(totals["count"], expected_count);
    EXPECT_EQ(totals["sums"]["quantity"], std::to_string(static_cast<std::int64_t>(expected_sum)));
  }
}

struct FilterCase {
  const char* name;
  std::vector<json> arguments;  // after the options
  std::vector<std::int64_t> ids;
};

class SqlFilters : public SqlTables, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SqlFilters, MatchTheArgumentsLiterally) {
  add(1, "Vite 100%", "Ferramenta");
  add(2, "Vite 1000", "Ferramenta");
  add(3, "Dado_M4", "Minuteria");
  add(4, "DadoXM4", "Minuteria");
  add(5, "Rondella", "x' OR '1'='1");
  add(6, "Perno \\ acciaio", "Ferramenta");
  std::vector<json> arguments = {{{"order_by", 0}}};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  std::vector<std::int64_t> ids;
  (void)read_all(arguments, [&](const Row& r) { ids.push_back(r.id); });
  EXPECT_EQ(ids, GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlFilters,
    ::testing::Values(FilterCase{"nothing", {none(), none()}, {1, 2, 3, 4, 5, 6}},
                      FilterCase{"empty_text", {none(), some("")}, {1, 2, 3, 4, 5, 6}},
                      FilterCase{"percent_is_literal", {none(), some("0%")}, {1}},
                      FilterCase{"underscore_is_literal", {none(), some("o_m")}, {3}},
                      FilterCase{"backslash_is_literal", {none(), some("o \\ a")}, {6}},
                      FilterCase{"without_case_in_any_column", {none(), some("MINUTERIA")}, {3, 4}},
                      FilterCase{"quotes_are_text", {none(), some("' OR '1'='1")}, {5}},
                      FilterCase{"id_equals", {some(4), none()}, {4}},
                      FilterCase{"both", {some(2), some("ferr")}, {2}},
                      FilterCase{"no_match", {some(3), some("ferr")}, {}}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(SqlTables, UnknownSortCodeIsRefusedByName) {
  insert(database(), 1, 10);
  const Sent s = open(kArticles, {{{"order_by", 12}}, none(), none()});
  EXPECT_EQ(s.header.kind, FrameKind::error);
  EXPECT_NE(std::string(s.body.begin() + 4, s.body.end())
                .find("order code 12 is not a sort code of " + std::string(kArticles)),
            std::string::npos);
}

struct OversizeCase {
  const char* name;
  std::int64_t rows;
  std::int64_t oversized;  // the row whose description alone passes the message limit
};

class OversizeRows : public SqlTables, public ::testing::WithParamInterface<OversizeCase> {};

// The row that made a batch too large starts the next one, where it may be too large on its own.
TEST_P(OversizeRows, ARowTooLargeAfterOthersInItsBatchFailsTheStream) {
  const OversizeCase& c = GetParam();
  constexpr std::uint64_t kLimit = 65536;
  insert(database(), 1, c.rows);
  SQLite::Statement big(database(), "UPDATE articles SET description = ? WHERE id = ?");
  big.bind(1, std::string(kLimit + 1000, 'x'));
  big.bind(2, c.oversized);
  big.exec();
  h.context.maximum_message_bytes = kLimit;
  h.start();
  h.hello(h.manifest());
  h.take();
  const Sent first = open(kArticles, {{{"order_by", 0}}, none(), none()});
  ASSERT_EQ(first.header.kind, FrameKind::response);
  std::vector<std::int64_t> ids;
  const auto page = flatweave::read_message(first.body, endpoint(kArticles).result);
  ASSERT_TRUE(page.ok);
  for (const json& r : page.value["rows"]) ids.push_back(r["id"].get<std::int64_t>());
  h.send(FrameKind::stream_credit, 100, 0, first.header.resource);
  const auto sent = h.take();
  ASSERT_FALSE(sent.empty());
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
    EXPECT_EQ(sent[i].header.kind, FrameKind::stream_item);
    ASSERT_LE(sent[i].body.size(), kLimit);
    read_batch(endpoint(kArticles).row, sent[i].body, [&](const Row& r) { ids.push_back(r.id); });
  }
  EXPECT_EQ(sent.back().header.kind, FrameKind::stream_error);
  EXPECT_NE(
      std::string(sent.back().body.begin() + 4, sent.back().body.end()).find("row exceeds the message limit"),
      std::string::npos);
  // The rows before it arrive, in order, and none after it.
  std::vector<std::int64_t> before(static_cast<std::size_t>(c.oversized - 1));
  std::iota(before.begin(), before.end(), 1);
  EXPECT_EQ(ids, before);
  EXPECT_EQ(h.session->open_streams(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, OversizeRows,
                         ::testing::Values(OversizeCase{"amid_the_rows", 150, 130},
                                           OversizeCase{"the_last_row", 150, 150}),
                         [](const auto& named) { return std::string(named.param.name); });

TEST_F(SqlTables, AKeyedTextIsReadOncePerQueryAndAMissingOrNullKeyReadsEmpty) {
  insert(database(), 1, 5);
  service::SqlTable spec = articles_spec();
  // Key 0 has a text, so that a NULL key (which reads as 0) must not take it.
  spec.keyed_texts = {{"unit", "CASE a.id % 5 WHEN 3 THEN 7 WHEN 4 THEN NULL ELSE a.id % 5 END",
                       "VALUES (0, 'zero'), (1, 'uno'), (2, NULL)"}};
  const service::Endpoint& e = endpoint(kArticles);
  std::size_t unit = 0;
  while (e.row->fields[unit].name != "unit") ++unit;
  const auto cursor = service::sql_cursor(database(), spec, e, {json{{"order_by", 0}}, none(), none()}, 2);
  std::vector<std::string> units;
  while (cursor->next()) units.emplace_back(cursor->text(unit));
  EXPECT_EQ(units, (std::vector<std::string>{"uno", "", "", "", "zero"}));

  spec.keyed_texts = {{"quantity", "a.id", "VALUES (1, 'uno')"}};
  EXPECT_THROW((void)service::sql_cursor(database(), spec, e, {json{{"order_by", 0}}, none(), none()}, 2),
               std::logic_error);
}

// A table of awkward values, read by `plain` from its columns and by `packed` from one packed text.
struct CellSpecs {
  service::SqlTable plain;
  service::SqlTable packed;
};

CellSpecs cell_specs(SQLite::Database& db) {
  db.exec(
      "CREATE TABLE cells (id INTEGER PRIMARY KEY, q INTEGER, b INTEGER, p INTEGER, u INTEGER, h INTEGER)");
  // Signs, both ends of 64 bits, every hex digit, values beyond 32 bits, NULLs, and keys found, missing
  // and NULL.
  db.exec(
      "INSERT INTO cells VALUES (1, 0, 0, 0, 0, 0), (2, -1, -1, -1, 1, 1), (3, 81985529216486895, "
      "1099511627781, "
      "8589934599, 2, 0), (4, -9223372036854775808, 9223372036854775807, -4294967296, 1099511627777, 1), "
      "(5, 9223372036854775807, -9223372036854775808, 4294967295, -3, 0), (6, NULL, NULL, NULL, NULL, NULL), "
      "(4294967301, 42, 4050, 7, 0, 1)");
  // A NULL packs as 0: the NULL key packs as one that no text has. Texts beyond ASCII count as fewer
  // UTF-16 units than bytes.
  const std::string keys = "VALUES (0, 'zero'), (1, 'uno'), (2, 'però'), (-3, 'meno tre €')";
  CellSpecs s;
  service::SqlTable& plain = s.plain;
  plain.from = "FROM cells c";
  plain.columns = {{"quantity", "c.q"},      {"bottle_size", "c.b / 100.0"},
                   {"id", "c.id"},           {"pieces_per_blister", "c.p"},
                   {"code", "c.id"},         {"description", "'d' || c.id"},
                   {"classification", "''"}, {"has_bom", "c.h"}};
  plain.keyed_texts = {{"unit", "c.u", keys}};
  plain.order = "c.id";
  service::SqlTable& packed = s.packed;
  packed = plain;
  packed.columns.erase(packed.columns.begin(), packed.columns.begin() + 4);
  packed.keyed_texts = {{"unit", "", keys}};
  packed.packed = service::SqlPacked{
      "printf('%016x%016x%08x%08x%016x%08x', c.q, c.b, c.id & 4294967295, c.p & 4294967295, coalesce(c.u, "
      "1099511627777), c.h & 4294967295)",
      {{"quantity"},
       {"bottle_size", 16, 100.0},
       {"id", 8},
       {"pieces_per_blister", 8},
       {"unit"},
       {"has_bom", 8}}};
  return s;
}

TEST_F(SqlTables, PackedPartsReadAsTheirOwnColumnsWould) {
  SQLite::Database& db = database();
  const auto [plain, packed] = cell_specs(db);
  const service::Endpoint& e = endpoint(kArticles);
  const auto field = [&](const char* name) {
    std::size_t k = 0;
    while (e.row->fields[k].name != name) ++k;
    return k;
  };
  const std::vector<json> arguments = {json{{"order_by", 0}}, none(), none()};
  const auto expected = service::sql_cursor(db, plain, e, arguments, 2);
  const auto actual = service::sql_cursor(db, packed, e, arguments, 2);
  const std::uint64_t low = 0xFFFFFFFFU;
  int rows = 0;
  while (expected->next()) {
    ASSERT_TRUE(actual->next());
    SCOPED_TRACE("row " + std::to_string(++rows));
    EXPECT_EQ(actual->bits(field("quantity")), expected->bits(field("quantity")));
    EXPECT_EQ(actual->real(field("bottle_size")), expected->real(field("bottle_size")));
    // A 32-bit field keeps the low 4 bytes of its bits.
    for (const char* name : {"id", "pieces_per_blister", "has_bom"})
      EXPECT_EQ(actual->bits(field(name)), expected->bits(field(name)) & low) << name;
    EXPECT_EQ(actual->text(field("unit")), expected->text(field("unit")));
    EXPECT_EQ(actual->text(field("description")), expected->text(field("description")));
  }
  EXPECT_EQ(rows, 7);
  EXPECT_FALSE(actual->next());

  // A text of another length is refused as it is read; a spec that cannot be read, at once.
  service::SqlTable short_text = packed;
  short_text.packed->text = "substr(" + packed.packed->text + ", 2)";
  const auto cursor = service::sql_cursor(db, short_text, e, arguments, 2);
  EXPECT_THROW(cursor->next(), std::runtime_error);
  service::SqlTable odd_width = packed;
  odd_width.packed->parts[2].digits = 4;
  EXPECT_THROW((void)service::sql_cursor(db, odd_width, e, arguments, 2), std::logic_error);
  service::SqlTable unkeyed = packed;
  unkeyed.keyed_texts.clear();
  EXPECT_THROW((void)service::sql_cursor(db, unkeyed, e, arguments, 2), std::logic_error);
}

TEST_F(SqlTables, AWholeRowIsWrittenAsItsFieldsReadOneByOneWould) {
  SQLite::Database& db = database();
  const auto [plain, packed] = cell_specs(db);
  const service::Endpoint& e = endpoint(kArticles);
  const std::vector<json> arguments = {json{{"order_by", 0}}, none(), none()};
  // The batch of every row of a spec, each row written whole or through the field readers.
  const auto batch = [&](const service::SqlTable& spec, bool whole) {
    const auto cursor = service::sql_cursor(db, spec, e, arguments, 2);
    service::RowBatchWriter w(e.item);
    while (cursor->next()) {
      w.begin_row();
      if (whole) {
        cursor->write_row(w);
      } else {
        cursor->RowCursor::write_row(w);
      }
    }
    EXPECT_EQ(w.rows(), 7u);
    return w.finish();
  };
  // Each spec's own bytes (the two differ where a packed part keeps only its low 4 bytes).
  EXPECT_EQ(batch(plain, true), batch(plain, false));
  EXPECT_EQ(batch(packed, true), batch(packed, false));

  const auto description = [](service::SqlTable& spec) -> std::string& {
    return std::find_if(spec.columns.begin(), spec.columns.end(),
                        [](const auto& c) { return c.first == "description"; })
        ->second;
  };
  // A text column of every kind of value SQLite may hold, written whole as read field by field: a NULL
  // reads as "", numbers and blobs as their text.
  for (const char* column : {"NULL", "c.q", "c.b / 100.0", "X'41C3A8'", "CASE WHEN c.h THEN 'città €' END",
                             "''", "printf('%.*c', 300, 'x')"}) {
    service::SqlTable spec = plain;
    description(spec) = column;
    EXPECT_EQ(batch(spec, true), batch(spec, false)) << column;
  }
  // A column text that is not UTF-8 is refused, either way.
  {
    service::SqlTable spec = plain;
    description(spec) = "CASE WHEN c.id = 3 THEN CAST(X'C3' AS TEXT) ELSE 'd' END";
    for (const bool whole : {false, true}) {
      EXPECT_THROW((void)batch(spec, whole), flatweave::WriteError) << "whole " << whole;
    }
  }

  // A keyed text that is not UTF-8 is refused when a row that shows it is written, either way.
  for (service::SqlTable spec : {plain, packed}) {
    spec.keyed_texts[0].texts = "VALUES (1, CAST(X'FF' AS TEXT))";
    for (const bool whole : {false, true}) {
      EXPECT_THROW((void)batch(spec, whole), flatweave::WriteError) << "whole " << whole;
    }
  }
}

TEST_F(SqlTables, AKeptCountGivesTheTotalOnlyWhenItsArgumentsAloneFilter) {
  insert(database(), 1, 20);
  service::SqlTable spec = articles_spec();
  // A count that no query of the rows would give, to tell which one the total is.
  spec.kept_count = service::SqlKeptCount{{"article_id"}, "SELECT 1000 + coalesce(?, 0)"};
  const service::Endpoint& e = endpoint(kArticles);
  const auto total = [&](const service::SqlTable& s, const json& article, const json& classification) {
    return service::sql_cursor(database(), s, e, {json{{"order_by", 0}}, article, classification}, 2)->size();
  };
  const struct {
    json article;
    json classification;
    std::uint64_t total;
  } cases[] = {
      {none(), none(), 1000},           // no condition: the kept count, nothing bound
      {some(7), none(), 1007},          // its argument's value bound
      {some(7), some(""), 1007},        // an empty text filters nothing
      {some(7), some("Classe 07"), 1},  // another filter: counted
      {none(), some("Classe 1"), 10},   // "Classe 10" to "Classe 19"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(total(spec, c.article, c.classification), c.total) << c.article << " " << c.classification;
  }
  // A fixed condition of the spec is one the kept count does not know.
  spec.where = "a.id <= 5";
  EXPECT_EQ(total(spec, none(), none()), 5u);
}

TEST_F(SqlTables, ExportWritesTheQueryRowsAndIsRecorded) {
  insert(database(), 1, 400);
  const std::string path = std::string(kArticles) + "_export";
  const std::vector<json> arguments = {{{"order_by", 7}}, none(), some("classe 1"), {{"variant", "Pdf"}}};
  const Sent first = open(path, arguments);
  ASSERT_EQ(first.header.flags, tavix::kReturnedStream);
  h.send(FrameKind::stream_credit, 1000, 0, first.header.resource);
  Bytes file;
  for (const Sent& s : h.take()) {
    if (s.header.kind != FrameKind::stream_item) continue;
    const auto chunk = flatweave::read_message(s.body, endpoint(path).item);
    ASSERT_TRUE(chunk.ok);
    file.insert(file.end(), chunk.value.get_binary().begin(), chunk.value.get_binary().end());
  }
  ASSERT_EQ(h.context.exports.size(), 1u);
  EXPECT_EQ(h.context.exports[0]["sha256"], service::sha256_hex(file));
  EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "%PDF-");
}

}  // namespace
}  // namespace peer::testing
