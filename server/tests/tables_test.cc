/*
 * Checks table views, streams, row writers and exports against results worked out a second way: a
 * formula, the JSON writer, a predicate or a count. A test usually puts a generated table into the
 * harness's context under an endpoint's path, then reads it by one of two routes: view() asks the
 * service directly, while open() encodes the arguments and sends a call through the session. A
 * stream opened this way gives its first frame at once and its batches only against credit, so
 * those tests alternate h.send and h.take. The session lasts across several opens in one test, so
 * later opens take a new request number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "service/generated_sql.h"
#include "service/row_batch_writer.h"
#include "service/table_export.h"
#include "service/table_fields.h"
#include "service/table_view.h"
#include "service/tables.h"
#include "session_harness.h"
#include "table_values.h"

// Table streams over the real service layouts: generated rows, sort codes, filters, credits, totals,
// export chunks and records.
namespace peer::testing {
namespace {

constexpr const char* kSuppliers = "fornitori_main_page::get_fornitori";

// The year sits above bit 9, the month in bits 5 to 8 and the day in bits 0 to 4, so packed dates
// compare as plain numbers in calendar order. 1 January 2022 is 2022 * 512 + 1 * 32 + 1 = 1035297.
// Ranges are not checked: a month over 15 or a day over 31 would spill into the part above it.
std::uint32_t packed(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
  return year << 9 | month << 5 | day;
}

// The quantity of generated row i, written from the documented formula.
std::int64_t expected_quantity(std::uint64_t i, std::uint64_t seed, std::int64_t n, std::uint64_t k) {
  // n is the field's place among the split fields, from 1, and k its place among all fields, from
  // 0. Row 6 with seed 5, n = 1 and k = 0 gives m = 6 * 7919 + 5 = 47519 and a magnitude of
  // 100000047519.
  const auto m = static_cast<std::int64_t>((i * 7919 + seed + k) % 1000003);
  const std::int64_t magnitude = n * 100000000000 + m;
  // Rows 6, 13, 20 and so on are negative, so sorts and sums over generated quantities meet both
  // signs.
  return i % 7 == 6 ? -magnitude : magnitude;
}

// Standard streams and std::to_string do not take a 128-bit integer, so the digits are made by
// hand, last one first, and reversed at the end.
std::string decimal(Int128 v) {
  const bool negative = v < 0;
  std::string digits;
  // The loop runs at least once, so zero gives "0" and not an empty text.
  do {
    const auto d = static_cast<int>(v % 10);
    // The remainder takes the sign of v: -37 % 10 is -7, and the digit is its negation, 7. Turning
    // the digit and not v itself also works for the lowest 128-bit value, which has no positive
    // counterpart.
    digits.push_back(static_cast<char>('0' + (negative ? -d : d)));
    v /= 10;
  } while (v != 0);
  if (negative) digits.push_back('-');
  return {digits.rbegin(), digits.rend()};
}

// Shared by the plain tests and, as a base beside WithParamInterface, by the parameterized suites,
// which thus get the same session and helpers.
class Tables : public ::testing::Test {
 protected:
  // Loads the generated catalog, then opens the session with a matching manifest. The final take
  // drops the replies to the hello, so that a test's first take holds just the frames its own call
  // caused.
  void SetUp() override {
    h.context.catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
    service::add_infrastructure_handlers(h.handlers);
    h.start();
    h.hello(h.manifest());
    h.take();
  }

  const service::Endpoint& endpoint(const std::string& path) { return h.endpoint(path); }

  // Replaces the table stored under the path, if there is one. The null last member means that the
  // rows are made in memory and not read from a database.
  void generate(const std::string& path, std::uint64_t rows, std::uint64_t seed) {
    h.context.generated_tables[path] = app::GeneratedTable{rows, seed, nullptr};
  }

  // Skips the wire: the arguments go to the service as JSON and errors come back as exceptions,
  // such as the ViewError of an unknown sort code, instead of error frames.
  std::shared_ptr<const service::TableView> view(const std::string& path,
                                                 const std::vector<json>& arguments) {
    return service::view_of(h.context, endpoint(path), arguments, arguments.size());
  }

  // Opens a stream with every argument given (options first) and returns its first frame; `rest`
  // takes the frames that followed at once (the end of a stream that fits its first page).
  Sent open(const std::string& path, const std::vector<json>& arguments, std::uint64_t request = 1,
            std::vector<Sent>* rest = nullptr) {
    const service::Endpoint& e = endpoint(path);
    std::vector<Bytes> bodies;
    // Arguments are matched to layouts by position. Giving more than the endpoint declares throws
    // from at().
    for (std::size_t i = 0; i < arguments.size(); ++i)
      bodies.push_back(flatweave::write_message(e.arguments.at(i), arguments[i]));
    h.call(path, request_id(static_cast<std::uint32_t>(request), 1), bodies);
    auto sent = h.take();
    // Without `rest` the call must cause a single frame, which holds for an error, for an export
    // and for a stream that still waits for credit. A table small enough to end with its first
    // page needs `rest`, or the extra end frame fails the check.
    if (rest != nullptr) {
      EXPECT_FALSE(sent.empty());
      rest->assign(sent.begin() + 1, sent.end());
    } else {
      EXPECT_EQ(sent.size(), 1u);
    }
    // These checks are EXPECTs because the helper returns a value, and an ASSERT can only leave a
    // void function. With no frame at all, at() throws and ends the test here.
    return sent.at(0);
  }

  // A stream has two layouts, one for its first page and one for its batches; `item` picks the
  // batch layout.
  json decode(const std::string& path, const Sent& s, bool item) {
    const service::Endpoint& e = endpoint(path);
    const auto r = flatweave::read_message(s.body, item ? e.item : e.result);
    EXPECT_TRUE(r.ok) << r.error.message;
    return r.value;
  }

  SessionHarness h;
};

TEST_F(Tables, GeneratedRowsFollowTheDocumentedFormulas) {
  generate(kArticles, 20, 5);
  const auto v = view(kArticles, {{{"order_by", 0}}, none(), none()});
  ASSERT_EQ(v->size(), 20u);
  // Row 0 is positive, while rows 6 and 13 both leave 6 modulo 7 and are negative. For row 6 the
  // quantity is -100000047519 and the bottle size, with n = 2 and k = 1, is -200000047520.
  for (std::uint64_t i : {0u, 6u, 13u}) {
    const json row = v->row(i);
    EXPECT_EQ(row["id"], i + 1);
    EXPECT_EQ(int64_of(row["quantity"]), expected_quantity(i, 5, 1, 0));     // first split field
    EXPECT_EQ(int64_of(row["bottle_size"]), expected_quantity(i, 5, 2, 1));  // second
    const char* units[] = {"pz", "kg", "lt"};
    EXPECT_EQ(row["unit"], units[i % 3]);
    // The last 5 in the sum is the field's index, the one before it the seed. Row 0 gives 10,
    // hence "Code 0000010", and row 6 gives 47524, hence "Code 0047524".
    char code[32];
    std::snprintf(code, sizeof code, "Code %07llu",
                  static_cast<unsigned long long>((i * 7919 + 5 + 5) % 1000003));
    EXPECT_EQ(row["code"], code);
  }
  // The loop compares with a formula that carries its own sign; this pins the sign by itself.
  EXPECT_LT(int64_of(v->row(6)["quantity"]), 0);

  // Date fields hold valid packed dates, date-times valid packed date-times.
  generate("produzione_main_page::produzioni_concluse", 3, 2);
  const json done = view("produzione_main_page::produzioni_concluse",
                         {{{"order_by", 0}}, none(), none(), none(), none(), none()})
                        ->row(1);
  // m is 7930, which gives year 2020 + 6 = 2026, month 1 + 10 = 11 and day 1 + 6 = 7. Keeping days
  // to 28 makes each date valid in every month.
  const std::uint64_t m = (1 * 7919 + 2 + 9) % 1000003;  // completed_at is field 9
  const std::uint64_t t = done["completed_at"]["high"].get<std::uint64_t>() << 32 |
                          done["completed_at"]["low"].get<std::uint64_t>();
  // The date part has the same shape as a packed date, moved up by 17 bits. The bits below it are
  // not compared here.
  EXPECT_EQ(t >> 26, 2020 + m % 7);
  EXPECT_EQ(t >> 22 & 15, 1 + m % 12);
  EXPECT_EQ(t >> 17 & 31, 1 + m % 28);
  generate("ordini_da_cliente_main_page::get_scarichi", 3, 2);
  const json shipment = view("ordini_da_cliente_main_page::get_scarichi",
                             {{{"order_by", 0}}, "", none(), none(), {{"from", none()}, {"to", none()}}})
                            ->row(2);
  // d is 15843, so the date is 24 April 2022, packed as 2022 * 512 + 4 * 32 + 24 = 1035416.
  const std::uint64_t d = (2 * 7919 + 2 + 3) % 1000003;  // shipment_date is field 3
  EXPECT_EQ(shipment["shipment_date"],
            packed(static_cast<std::uint32_t>(2020 + d % 7), static_cast<std::uint32_t>(1 + d % 12),
                   static_cast<std::uint32_t>(1 + d % 28)));
}

// The direct batch writer must give exactly the bytes of the JSON writer, whether the rows come
// cell by cell or whole from the source, with rows far into a large table.
class FlatBatch : public Tables, public ::testing::WithParamInterface<const char*> {};

// The JSON writer is the reference. Both ways of filling a batch must equal it byte for byte,
// since a client decodes either with the same layout.
TEST_P(FlatBatch, MatchesTheJsonWriter) {
  const service::Endpoint& e = endpoint(GetParam());
  ASSERT_TRUE(service::flat_row(e.row));
  const auto source = service::generated_rows(e.row, 10000000, 11);
  std::vector<std::uint64_t> indexes;
  // Rows 0 to 19 come first, then 9999980 to 9999999, the last twenty of the ten million.
  for (std::uint64_t i = 0; i < 40; ++i) indexes.push_back(i < 20 ? i : 9999980 + i - 20);
  // And a row whose mixed numbers wrap past the modulus within the row.
  std::uint64_t wraps = 0;
  while (service::generated_mix(wraps, 11, 0) + e.row->fields.size() <= service::kGeneratedModulus) ++wraps;
  // The wrapping row takes the place of row 9999980 and keeps the count at 40. Position 20 lies in
  // the first 37 rows, so both batches below that start from row 0 contain it.
  indexes[20] = wraps;
  json rows = json::array();
  for (const std::uint64_t i : indexes) rows.push_back(source->row(i));
  auto slice = [&](std::size_t from, std::size_t to) {
    return json(std::vector<json>(rows.begin() + static_cast<std::ptrdiff_t>(from),
                                  rows.begin() + static_cast<std::ptrdiff_t>(to)));
  };
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole rows" : "cell by cell");
    service::RowBatchWriter w(e.item);
    auto put = [&](std::size_t n) {
      const std::uint64_t i = indexes.at(n);
      w.begin_row();
      if (whole) {
        // An ASSERT inside the lambda leaves only the lambda. The test goes on and the byte
        // comparison then fails as well.
        ASSERT_TRUE(source->write_row(i, w));
        return;
      }
      for (std::size_t k = 0; k < e.row->fields.size(); ++k) {
        service::Cell c;
        ASSERT_TRUE(source->cell(i, k, c));
        // Padding is peeled off first, because a padded text or number must be written by the kind
        // inside it. Each cell uses the member that matches its kind: text, real or, for the rest,
        // the raw bits.
        const auto* l = service::unpadded(e.row->fields[k].layout);
        if (l->kind == flatweave::Kind::pooled_str) {
          w.text(k, c.text);
        } else if (service::is_real(l)) {
          w.real(k, c.real);
        } else {
          w.bits(k, c.bits);
        }
      }
    };
    // A batch without rows must still be a complete message, equal to an empty array.
    EXPECT_EQ(w.finish(), flatweave::write_message(e.item, json::array()));
    // The size is asked before finish, as a caller does that must know whether the batch still
    // fits. It has to be the exact final length, not an estimate.
    for (std::size_t n = 0; n < 37; ++n) put(n);
    EXPECT_EQ(w.message_size(), flatweave::write_message(e.item, slice(0, 37)).size());
    EXPECT_EQ(w.finish(), flatweave::write_message(e.item, slice(0, 37)));
    // A batch cut before its last row: that row leads the next batch, its texts moved to the new pool.
    for (std::size_t n = 0; n < 37; ++n) put(n);
    EXPECT_EQ(w.finish_holding_last(), flatweave::write_message(e.item, slice(0, 36)));
    // Row 36 is already in the writer, held back by the cut. Adding 37, 38 and 39 makes a batch of
    // four, which is why the slice begins at 36 without another put.
    for (std::size_t n = 37; n < 40; ++n) put(n);
    EXPECT_EQ(w.finish(), flatweave::write_message(e.item, slice(36, 40)));
  }
}

// The same checks run over several row layouts, since the writer's offsets and kinds come from the
// layout.
INSTANTIATE_TEST_SUITE_P(Cases, FlatBatch,
                         ::testing::Values(kArticles, kSuppliers, "clienti_main_page::get_clienti",
                                           "settings_anagrafiche::get_canvases_table",
                                           "statistiche_inventario::get"));

// The direct writer of a long lookup must give exactly the bytes of the JSON writer, with empty and
// non-ASCII texts, and refuse what the JSON writer refuses.
TEST_F(Tables, RowSliceMatchesTheJsonWriter) {
  const service::Endpoint& e = endpoint("clienti_select::get_clienti");
  // Besides the texts, the ids include 4294967295, the largest 32-bit value, which a signed
  // conversion on the way would spoil.
  const std::vector<std::tuple<std::uint32_t, std::string, std::string>> rows = {
      {1, "Forlì Caffè S.r.l.", "01234567897"},
      {2, "", "IT00000000000"},
      {4294967295u, "Ditta", ""},
      {7, "", ""},
      {8, std::string(300, 'x'), "\xF0\x9F\x8D\x95"}};
  json values = json::array();
  service::RowSliceWriter w(e.result);
  // Here finish is called on a writer that goes on being used; the next line calls it on a
  // temporary, which takes the road that hands over the buffer. Both must work without a single
  // row.
  EXPECT_EQ(w.finish(), flatweave::write_message(e.result, values));
  EXPECT_EQ(service::RowSliceWriter(e.result).finish(), flatweave::write_message(e.result, values));
  for (const auto& [id, name, vat] : rows) {
    values.push_back({{"0", id}, {"1", name}, {"2", vat}});
    w.begin_row();
    w.bits(0, id);
    w.text(1, name);
    w.text(2, vat);
    // Unlike the batch writer, this one keeps its rows after finish. The message is therefore
    // compared after each added row, against all values so far.
    EXPECT_EQ(w.finish(), flatweave::write_message(e.result, values)) << values.size() << " rows";
  }
  // Room made beforehand, too little, exact or too much, changes no byte, nor does handing over the
  // writer's own buffer.
  std::size_t text_bytes = 0;
  // size() counts bytes and not characters, so the ì in the first name adds two.
  for (const auto& [id, name, vat] : rows) text_bytes += name.size() + vat.size();
  // The pairs are rows and text bytes: too little of both, enough rows but no text room, the exact
  // need, and far more than needed.
  const std::vector<std::pair<std::size_t, std::size_t>> rooms = {
      {1, 8}, {rows.size(), 0}, {rows.size(), text_bytes}, {1000, 8000}};
  for (const auto& [room, room_bytes] : rooms) {
    service::RowSliceWriter reserved(e.result);
    reserved.reserve(room, room_bytes);
    for (const auto& [id, name, vat] : rows) {
      reserved.begin_row();
      reserved.bits(0, id);
      reserved.text(1, name);
      reserved.text(2, vat);
    }
    // The plain finish comes before the moved one because it leaves the writer whole. After the
    // move `reserved` is not used again.
    EXPECT_EQ(reserved.finish(), flatweave::write_message(e.result, values)) << room << " rows reserved";
    EXPECT_EQ(std::move(reserved).finish(), flatweave::write_message(e.result, values))
        << room << " rows reserved, handed over";
  }
  w.begin_row();
  // 0xC3 opens a two-byte UTF-8 sequence, and "(" is not a continuation byte, so the text is
  // malformed. The writer is not used after the throw.
  EXPECT_THROW(w.text(1, "\xC3("), flatweave::WriteError);
  // Only a slice of rows of scalars and texts.
  EXPECT_THROW(service::RowSliceWriter(endpoint("clienti_main_page::get_clienti").item),
               flatweave::WriteError);
}

// `name` becomes the end of the test's name, so it may hold only letters, digits and underscores.
// `code` is sent as order_by, and `field` must be a field of the articles row because the test
// looks it up in the layout.
struct SortCase {
  const char* name;
  std::uint32_t code;
  const char* field;
  bool descending;
};

class Sorting : public Tables, public ::testing::WithParamInterface<SortCase> {};

TEST_P(Sorting, OrdersByTheCodesField) {
  const SortCase& c = GetParam();
  generate(kArticles, 3000, 9);
  const auto v = view(kArticles, {{{"order_by", c.code}}, none(), none()});
  ASSERT_EQ(v->size(), 3000u);
  const service::Endpoint& e = endpoint(kArticles);
  // The field is found by name, so the case does not depend on its position in the row. The search
  // result is dereferenced at once, which needs the name to exist.
  const auto* field = &*std::find_if(e.row->fields.begin(), e.row->fields.end(),
                                     [&](const flatweave::Field& f) { return f.name == c.field; });
  std::set<std::uint64_t> ids;
  for (std::uint64_t i = 0; i + 1 < v->size(); ++i) {
    json a = v->field(i, *field);
    json b = v->field(i + 1, *field);
    // A split integer reads as an object, and comparing two objects would look at "lower" before
    // "upper" and ignore the sign. Both are joined into signed values first.
    if (a.is_object()) {
      a = int64_of(a);
      b = int64_of(b);
    }
    // Swapping the values lets one comparison serve both directions. Only a and b change places;
    // the tie check below still reads rows i and i + 1 in their streamed order.
    if (c.descending) std::swap(a, b);
    ASSERT_LE(a, b) << "rows " << i << " and " << i + 1;
    // Ties keep the rows' own order (ids ascend) whatever the direction.
    if (a == b) {
      EXPECT_LT(v->row(i)["id"], v->row(i + 1)["id"]);
    }
    // The loop stops one short of the last row because it reads pairs, so the set holds the ids of
    // the first 2999 of 3000 rows.
    ids.insert(v->row(i)["id"].get<std::uint64_t>());
  }
  EXPECT_EQ(ids.size(), 2999u);  // a permutation, nothing lost or repeated
}

// Quantity covers split integers both ways, and code covers texts. Unit has just three values,
// 1000 rows of each, so nearly every pair is a tie: descending starts with "pz" and the ids 1, 4,
// 7 and so on.
INSTANTIATE_TEST_SUITE_P(Cases, Sorting,
                         ::testing::Values(SortCase{"quantity_desc", 4, "quantity", true},
                                           SortCase{"quantity_asc", 3, "quantity", false},
                                           SortCase{"unit_desc", 6, "unit", true},
                                           SortCase{"code_asc", 7, "code", false},
                                           SortCase{"pieces_desc", 16, "pieces_per_blister", true}),
                         [](const auto& named) { return std::string(named.param.name); });

TEST_F(Tables, DefaultOrderAndUnknownCodes) {
  generate(kArticles, 50, 1);
  const auto v = view(kArticles, {{{"order_by", 0}}, none(), none()});
  // Code 0 asks for no sort and leaves the rows as generated, ids 1 to 50.
  for (std::uint64_t i = 0; i < 50; ++i) ASSERT_EQ(v->row(i)["id"], i + 1);
  for (std::uint32_t code : {2u, 1u, 18u, 17u, 99u}) {
    // A try block is used instead of EXPECT_THROW because the message is compared too. If the call
    // does not throw, ADD_FAILURE records it and the loop goes on with the next code.
    try {
      (void)view(kArticles, {{{"order_by", code}}, none(), none()});
      ADD_FAILURE() << "code " << code << " was accepted";
    } catch (const service::ViewError& e) {
      EXPECT_EQ(e.message, "order code " + std::to_string(code) + " is not a sort code of " + kArticles);
    }
  }
  // Over the wire the call fails with a Handler error naming the code.
  const Sent s = open(kArticles, {{{"order_by", 99}}, none(), none()});
  EXPECT_EQ(s.header.kind, FrameKind::error);
  // The text is searched from the fifth byte of the error body on, past the four that precede the
  // message.
  EXPECT_NE(std::string(s.body.begin() + 4, s.body.end()).find("order code 99"), std::string::npos);
}

// `keeps` states in plain code which rows the arguments should let through, so the expected rows
// do not come from the filter under test.
struct FilterCase {
  const char* name;
  const char* path;
  std::vector<json> arguments;  // options first
  std::function<bool(const json& row)> keeps;
};

class Filters : public Tables, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filters, KeepExactlyTheMatchingRows) {
  const FilterCase& c = GetParam();
  // Each case fills all four tables, though it reads only the one its path names. The seeds matter
  // to cases that name a generated value.
  generate("ordini_a_fornitore_main_page::get_ordini", 400, 3);
  generate("clienti_main_page::get_clienti", 300, 4);
  generate(kArticles, 300, 2);
  generate(kSuppliers, 300, 5);
  // The same call with its filters taken away, leaving the options so that the order stays equal.
  // An argument named "search" is cleared to an empty text, any other to None.
  const std::vector<json> unfiltered = [&] {
    std::vector<json> a = c.arguments;
    const auto& names = endpoint(c.path).argument_names;
    for (std::size_t i = 1; i < a.size(); ++i) a[i] = names[i] == "search" ? json("") : json(none());
    return a;
  }();
  const auto all = view(c.path, unfiltered);
  const auto kept = view(c.path, c.arguments);
  std::vector<json> expected;
  for (std::uint64_t i = 0; i < all->size(); ++i) {
    if (c.keeps(all->row(i))) expected.push_back(all->row(i));
  }
  // At least one row must pass and at least one must not. Otherwise a filter that drops everything
  // or keeps everything could satisfy the comparison.
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(expected.size(), all->size());
  ASSERT_EQ(kept->size(), expected.size());
  // Rows are compared by position, so a filter must also keep the order of the unfiltered view.
  for (std::uint64_t i = 0; i < kept->size(); ++i) EXPECT_EQ(kept->row(i), expected[i]);
}

// Only the row's text is lowered here, so `lower` must already be in lower case or nothing
// matches.
bool contains(const json& text, const std::string& lower) {
  std::string t = text.get<std::string>();
  std::transform(t.begin(), t.end(), t.begin(), [](char ch) { return static_cast<char>(std::tolower(ch)); });
  return t.find(lower) != std::string::npos;
}

// The customer code comes from the generator: row 5, seed 4 and field 1 give 5 * 7919 + 4 + 1 =
// 39600. Changing the seed of that table means working this number out again.
INSTANTIATE_TEST_SUITE_P(
    Cases, Filters,
    ::testing::Values(
        // A text filter is a contains without case.
        FilterCase{"text_contains_without_case",
                   kSuppliers,
                   {{{"order_by", 0}}, "bUSINESS_nAME 00"},
                   [](const json& r) { return contains(r["business_name"], "business_name 00"); }},
        FilterCase{"optional_integer_equals",
                   "clienti_main_page::get_clienti",
                   {{{"order_by", 0}}, "", some(39600)},  // the code of generated row 5
                   [](const json& r) { return r["code"] == 39600; }},
        FilterCase{"optional_text_and_alias",
                   kArticles,
                   {{{"order_by", 0}}, some(12), none()},
                   [](const json& r) { return r["id"] == 12; }},
        FilterCase{"optional_boolean_text_and_date_range",
                   "ordini_a_fornitore_main_page::get_ordini",
                   {{{"order_by", 0}},
                    some(true),
                    "supplier 00",
                    {{"from", some(packed(2022, 1, 1))}, {"to", some(packed(2023, 12, 31))}}},
                   [](const json& r) {
                     // Both ends of the range are included. As packed numbers they are 1035297 and
                     // 1036191, and every date between them lies in order.
                     return r["fulfilled"] == true && contains(r["supplier"], "supplier 00") &&
                            r["order_date"] >= packed(2022, 1, 1) && r["order_date"] <= packed(2023, 12, 31);
                   }}),
    [](const auto& named) { return std::string(named.param.name); });

// Every row of a table stream, read under credit.
std::vector<json> read_stream(SessionHarness& h, const service::Endpoint& e, const Sent& first, bool ended) {
  const auto page = flatweave::read_message(first.body, e.result);
  EXPECT_TRUE(page.ok);
  std::vector<json> rows(page.value["rows"].begin(), page.value["rows"].end());
  // When the end came together with the first page there are no batches to ask for, and no credit
  // is sent.
  if (ended) return rows;
  // One grant of 1000 covers the tables used here: 3000 rows are 100 in the page and 2900 in
  // batches. A table of more than 1000 batches would come back short.
  h.send(FrameKind::stream_credit, 1000, 0, first.header.resource);
  for (const Sent& s : h.take()) {
    // The end frame arrives among the batches and has no rows to decode.
    if (s.header.kind != FrameKind::stream_item) continue;
    const auto batch = flatweave::read_message(s.body, e.item);
    EXPECT_TRUE(batch.ok);
    rows.insert(rows.end(), batch.value.begin(), batch.value.end());
  }
  return rows;
}

// Generated rows kept in a database answer every sort and filter as the rows made in memory do.
TEST_F(Tables, GeneratedRowsInADatabaseServeAsInMemory) {
  const std::vector<std::vector<json>> calls = {
      {{{"order_by", 0}}, none(), none()},
      {{{"order_by", 4}}, none(), none()},
      {{{"order_by", 7}}, none(), some("classification 00")},
      {{{"order_by", 6}}, none(), some("CLASSIFICATION 001")},  // ties on the unit keep the rows' order
      {{{"order_by", 15}}, some(40), none()}};
  const service::Endpoint& e = endpoint(kArticles);
  // All calls share one session, so the number rises with each open, twice for each set of
  // arguments.
  std::uint32_t request = 1;
  for (const auto& arguments : calls) {
    SCOPED_TRACE(json(arguments).dump());
    std::vector<std::vector<json>> results;
    std::vector<json> totals;
    for (const bool database : {false, true}) {
      app::GeneratedTable table{3000, 6, nullptr};
      // The database is filled with the same row count and seed as the table in memory, so any
      // difference comes from how the rows are sorted, filtered or summed.
      if (database)
        table.database =
            service::generated_database(e, 3000, 6, service::table_rules(*h.context.data, kArticles));
      h.context.generated_tables[kArticles] = table;
      std::vector<Sent> rest;
      const Sent first = open(kArticles, arguments, request++, &rest);
      results.push_back(read_stream(h, e, first, !rest.empty()));
      // Totals are read through the context, so they must be taken while this round's table is
      // still stored there.
      totals.push_back(service::totals_of(h.context, e, arguments));
    }
    // Two empty results would be equal and prove nothing.
    EXPECT_FALSE(results[0].empty());
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(totals[0], totals[1]);
  }
}

TEST_F(Tables, TotalsAreExactBeyondTwoToThe53) {
  constexpr std::uint64_t kRows = 200000;
  generate(kArticles, kRows, 17);
  const json totals =
      service::view_totals(endpoint(kArticles), *view(kArticles, {{{"order_by", 0}}, none(), none()}));
  Int128 quantity = 0;
  // The sum is built in 128 bits from the formula. Of the 200000 rows 28571 are negative, which
  // leaves a surplus of 142858 positive ones, or about 1.43e16 against 9.0e15 for 2^53.
  for (std::uint64_t i = 0; i < kRows; ++i) quantity += expected_quantity(i, 17, 1, 0);
  ASSERT_GT(quantity, Int128{1} << 53);
  EXPECT_EQ(totals["count"], kRows);
  EXPECT_EQ(totals["sums"]["quantity"], decimal(quantity));
  // The ids run from 1 to 200000 and sum to 20000100000.
  EXPECT_EQ(totals["sums"]["id"], decimal(Int128{kRows} * (kRows + 1) / 2));
  // A double would have rounded this sum: the exact text is not what a double gives back.
  EXPECT_NE(decimal(static_cast<Int128>(static_cast<double>(quantity) + 1.0)), decimal(quantity + 1));
}

TEST_F(Tables, StreamNeverSendsMoreItemsThanGranted) {
  generate(kArticles, 5000, 3);  // 100 first, then 10 batches of 490..500
  const Sent first = open(kArticles, {{{"order_by", 3}}, none(), none()});
  const json page = decode(kArticles, first, false);
  EXPECT_EQ(page["total"], 5000);
  ASSERT_EQ(page["rows"].size(), 100u);
  std::vector<json> rows(page["rows"].begin(), page["rows"].end());
  const std::uint64_t stream = first.header.resource;
  // Without credit no batch may leave, even though 4900 rows are waiting.
  EXPECT_TRUE(h.take().empty());
  std::uint64_t items = 0;
  for (std::uint32_t grant : {3u, 1u, 2u}) {
    h.send(FrameKind::stream_credit, grant, 0, stream);
    const auto sent = h.take();
    ASSERT_EQ(sent.size(), grant);
    for (const Sent& s : sent) {
      EXPECT_EQ(s.header.kind, FrameKind::stream_item);
      // Batches are numbered from 0 in the header's request member, and the count runs on across
      // grants.
      EXPECT_EQ(s.header.request, items++);
      const json batch = decode(kArticles, s, true);
      rows.insert(rows.end(), batch.begin(), batch.end());
    }
  }
  // Six batches have been granted and sent. A grant of 50 is more than remains, and the surplus
  // must cause no further frames.
  h.send(FrameKind::stream_credit, 50, 0, stream);
  auto sent = h.take();
  ASSERT_EQ(sent.size(), 5u);  // the last 4 batches and the end
  EXPECT_EQ(sent.back().header.kind, FrameKind::stream_end);
  // On the end frame the same member holds the number of batches sent, here 10.
  EXPECT_EQ(sent.back().header.request, 10u);
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
    const json batch = decode(kArticles, sent[i], true);
    rows.insert(rows.end(), batch.begin(), batch.end());
  }
  ASSERT_EQ(rows.size(), 5000u);
  // The check runs over the page and all batches joined, so it also covers the borders between
  // them.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i)
    ASSERT_LE(int64_of(rows[i]["quantity"]), int64_of(rows[i + 1]["quantity"]));
  EXPECT_EQ(h.session->open_streams(), 0u);
}

TEST_F(Tables, CancelledGeneratedStreamStopsMakingBatches) {
  generate(kArticles, 1000000, 1);
  const Sent first = open(kArticles, {{{"order_by", 0}}, none(), none()});
  h.send(FrameKind::stream_credit, 2, 0, first.header.resource);
  EXPECT_EQ(h.take().size(), 2u);
  h.send(FrameKind::stream_cancel, 0, 0, first.header.resource);
  EXPECT_EQ(h.session->open_streams(), 0u);
  // Credit may still be on its way when a stream is cancelled. For a stream that is gone it is
  // ignored: no batch and no error frame.
  h.send(FrameKind::stream_credit, 5, 0, first.header.resource);
  EXPECT_TRUE(h.take().empty());
}

TEST_F(Tables, RowThatCannotFitFailsTheStream) {
  generate(kArticles, 3, 1);
  // SetUp has already started a session, so after the limit is lowered the session is started and
  // greeted again, and its replies are dropped.
  h.context.maximum_message_bytes = 100;  // room for an empty page, not for one row
  h.start();
  h.hello(h.manifest());
  h.take();
  const service::Endpoint& e = endpoint(kArticles);
  h.call(
      kArticles, request_id(1, 1),
      {flatweave::write_message(e.arguments[0], {{"order_by", 0}}),
       flatweave::write_message(e.arguments[1], none()), flatweave::write_message(e.arguments[2], none())});
  // The failure is known when the first batch is made, before any credit: the stream ends at once.
  const auto sent = h.take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(decode(kArticles, sent[0], false)["rows"].size(), 0u);
  EXPECT_EQ(sent[1].header.kind, FrameKind::stream_error);
  EXPECT_EQ(sent[1].header.resource, sent[0].header.resource);
  // The error carries the number of batches sent before it, which is none.
  EXPECT_EQ(sent[1].header.request, 0u);
  EXPECT_NE(std::string(sent[1].body.begin() + 4, sent[1].body.end()).find("row exceeds the message limit"),
            std::string::npos);
  EXPECT_EQ(h.session->open_streams(), 0u);
}

TEST_F(Tables, HandlerRowsStreamLikeAView) {
  const service::Endpoint& e = endpoint(kSuppliers);
  json rows = json::array();
  // The rows are given whole, as a handler would return them, and not through a generated table or
  // a view.
  for (int i = 0; i < 700; ++i) {
    rows.push_back({{"id", i},
                    {"business_name", "F" + std::to_string(i)},
                    {"vat_number", ""},
                    {"municipality", ""},
                    {"telephone", ""}});
  }
  service::Outcome o = service::Outcome::table(e, rows, 4194304);
  ASSERT_EQ(o.type, service::Outcome::Type::stream);
  const auto page = flatweave::read_message(o.body, e.result);
  ASSERT_TRUE(page.ok);
  EXPECT_EQ(page.value["total"], 700);
  // All batches are made up front in `items`, so there is no producer to call for more.
  EXPECT_FALSE(o.produce);
  std::vector<std::size_t> sizes = {page.value["rows"].size()};
  for (const auto& item : o.items) sizes.push_back(flatweave::read_message(item, e.item).value.size());
  // The split is the same as for views: 100 rows in the page, then up to 500 in a batch, so 700
  // become 100, 500 and 100.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 500, 100}));
  // Rows must be an array; an object becomes an error outcome and does not throw.
  EXPECT_EQ(service::Outcome::table(e, json::object(), 4194304).type, service::Outcome::Type::error);
}

// `bytes` is the file's length, `limit` the largest encoded message and `chunks` the exact number
// expected.
struct ChunkCase {
  std::size_t bytes;
  std::uint64_t limit;
  std::size_t chunks;
};

class Chunking : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Chunking, FilesGoOutInAtLeastThreeChunksWithinTheLimit) {
  const ChunkCase& c = GetParam();
  const auto catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  const service::Endpoint& e = *catalog->find("table_exports::export_table");
  Bytes file(c.bytes);
  // 31 is odd, so the pattern takes all 256 byte values before it repeats. Chunks lost or swapped
  // then show up in the joined file.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 31);
  const service::Outcome o = service::Outcome::file(e, file, c.limit);
  ASSERT_EQ(o.type, service::Outcome::Type::stream);
  EXPECT_EQ(o.items.size(), c.chunks);
  Bytes joined;
  for (const Bytes& item : o.items) {
    // The limit applies to the encoded message, not to the file bytes inside it.
    EXPECT_LE(item.size(), c.limit);
    const auto r = flatweave::read_message(item, e.item);
    ASSERT_TRUE(r.ok);
    joined.insert(joined.end(), r.value.get_binary().begin(), r.value.get_binary().end());
  }
  EXPECT_EQ(joined, file);
}

// Three chunks is the least unless the file has fewer bytes than that: 2 bytes give 2 chunks and
// an empty file none. With a limit of 116, 3000 bytes go out in 30 chunks, 100 file bytes each on
// average.
INSTANTIATE_TEST_SUITE_P(Cases, Chunking,
                         ::testing::Values(ChunkCase{0, 4194304, 0}, ChunkCase{2, 4194304, 2},
                                           ChunkCase{3, 4194304, 3}, ChunkCase{10, 4194304, 3},
                                           ChunkCase{3000, 4194304, 3}, ChunkCase{300000, 4194304, 5},
                                           ChunkCase{3000, 116, 30}));

TEST_F(Tables, ExportsWriteTheFilteredSortedRowsAndAreRecorded) {
  generate(kArticles, 40, 8);
  const std::string path = "articoli_main_page::get_articoli_export";
  const json arguments = json::array({{{"order_by", 4}}, some(7), none(), {{"variant", "Xlsx"}}});
  const Sent first = open(path, arguments.get<std::vector<json>>());
  // An export has no first page with rows. Its first frame only announces the returned stream, and
  // the file comes in the batches.
  ASSERT_EQ(first.header.flags, tavix::kReturnedStream);
  h.send(FrameKind::stream_credit, 100, 0, first.header.resource);
  Bytes file;
  std::size_t chunks = 0;
  for (const Sent& s : h.take()) {
    if (s.header.kind != FrameKind::stream_item) continue;
    const json chunk = decode(path, s, true);
    file.insert(file.end(), chunk.get_binary().begin(), chunk.get_binary().end());
    ++chunks;
  }
  EXPECT_GE(chunks, 3u);
  // The record is indexed below, so a wrong count must stop the test.
  ASSERT_EQ(h.context.exports.size(), 1u);
  const json& record = h.context.exports[0];
  EXPECT_EQ(record["path"], path);
  EXPECT_FALSE(record.contains("arguments"));
  // The name is the table's method without the "_export" ending of the path.
  EXPECT_EQ(record["name"], "get_articoli");
  EXPECT_EQ(record["format"], "Xlsx");
  EXPECT_EQ(record["bytes"], file.size());
  EXPECT_EQ(record["chunks"], chunks);
  // Size, chunk count and hash are compared with the file as it arrived, so they must describe the
  // very bytes that were sent.
  EXPECT_EQ(record["sha256"], service::sha256_hex(file));

  // The client's own table goes the same way.
  const json table = {{"name", "T"},
                      {"columns",
                       {{{"name", "C"},
                         {"strings", {some("x")}},
                         {"numbers", json::array()},
                         {"booleans", json::array()},
                         {"quantities", json::array()},
                         {"kind", {{"variant", "String"}}}}}}};
  (void)open("table_exports::export_table", {table, {{"variant", "Pdf"}}}, 2);
  // The second export got no credit and its chunks were never read, yet it is recorded: the record
  // does not wait for the stream to be consumed.
  ASSERT_EQ(h.context.exports.size(), 2u);
  EXPECT_EQ(h.context.exports[1]["format"], "Pdf");
  EXPECT_EQ(h.context.exports[1]["name"], "T");
}

// The rows an export reads from the cursor are the cells the client's GenericTable road gives.
TEST_F(Tables, ExportCellsFromTheCursorMatchTheGenericTable) {
  for (const char* path : {kArticles, "clienti_main_page::get_clienti", "statistiche_inventario::get"}) {
    SCOPED_TRACE(path);
    generate(path, 50, 4);
    const service::Endpoint& e = endpoint(path);
    std::vector<json> arguments = {{{"order_by", 0}}};
    // The number of filters differs between these endpoints, so None is added for each argument
    // after the options.
    for (std::size_t i = 1; i < e.arguments.size(); ++i) arguments.push_back(none());
    const auto v = view(path, arguments);
    json rows = json::array();
    for (std::uint64_t i = 0; i < v->size(); ++i) rows.push_back(v->row(i));
    service::ExportGrid grid;
    std::string error;
    // The 3 is passed to both roads, here and to cursor_rows below; different values could make
    // the cells differ for no real reason.
    ASSERT_TRUE(service::make_grid(service::generic_table_of(e.method, e.row, rows), 3, grid, error))
        << error;
    EXPECT_EQ(grid.headers, service::field_headers(e.row));
    const auto cursor = service::view_cursor(e.row, v);
    const auto streamed = service::cursor_rows(e.row, *cursor, 3);
    std::vector<service::ExportCell> cells;
    // r lives outside the loop so that the row count can be compared afterwards. Without that
    // check a cursor that stops early would pass.
    std::size_t r = 0;
    for (; streamed->next(cells); ++r) {
      ASSERT_LT(r, grid.rows.size());
      for (std::size_t k = 0; k < cells.size(); ++k) {
        const service::ExportCell& want = grid.rows[r][k];
        // All four members are compared whatever the cell's type, so members the type does not use
        // must agree as well.
        EXPECT_EQ(cells[k].type, want.type) << r << " " << k;
        EXPECT_EQ(cells[k].text, want.text) << r << " " << k;
        EXPECT_EQ(cells[k].number, want.number) << r << " " << k;
        EXPECT_EQ(cells[k].flag, want.flag) << r << " " << k;
      }
    }
    EXPECT_EQ(r, grid.rows.size());
  }
}

TEST_F(Tables, ExportOfAClientTableBeyondTheCellBudgetIsRefusedBeforeItIsBuilt) {
  // A small request naming a huge grid: 100,000 booleans beside 200 empty columns.
  auto column = [](const std::string& name, json booleans) {
    return json{{"name", name},
                {"strings", json::array()},
                {"numbers", json::array()},
                {"booleans", std::move(booleans)},
                {"quantities", json::array()},
                {"kind", {{"variant", "Boolean"}}}};
  };
  // The longest column sets the number of rows, so 201 columns of 100,000 rows would make
  // 20,100,000 cells, nearly all of them empty.
  json columns = json::array({column("B", json(std::vector<json>(100'000, some(true))))});
  for (int i = 0; i < 200; ++i) columns.push_back(column("E" + std::to_string(i), json::array()));
  const Sent s =
      open("table_exports::export_table", {{{"name", "T"}, {"columns", columns}}, {{"variant", "Xlsx"}}});
  EXPECT_EQ(s.header.kind, FrameKind::error);
  EXPECT_NE(std::string(s.body.begin() + 4, s.body.end()).find("cells"), std::string::npos);
  // A refused export must leave no trace in the list of exports.
  EXPECT_TRUE(h.context.exports.empty());
}

TEST_F(Tables, ExportOfAnUnknownSortCodeFailsAndRecordsNothing) {
  generate(kArticles, 10, 1);
  const Sent s = open("articoli_main_page::get_articoli_export",
                      {{{"order_by", 98}}, none(), none(), {{"variant", "Pdf"}}});
  // The sort code is checked before the stream begins, so the client gets an error frame in place
  // of a stream that breaks off.
  EXPECT_EQ(s.header.kind, FrameKind::error);
  EXPECT_TRUE(h.context.exports.empty());
}

}  // namespace
}  // namespace peer::testing
