/*
 * Runs the article endpoints against the seeded demo store and compares their answers, refusals
 * and announcements with the database behind them. Single answers come through call, lists through
 * table, which gathers a stream's batches into one array, and expected failures through refusal,
 * which yields the message. The fixture looks up one known face cream when it is built, and many
 * tests load, change or copy its record. Counts such as 10000 articles belong to the seed, so they
 * hold only while a test has not yet added rows. Saves that must fail are checked with a digest of
 * the area's tables taken before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "lookups_fixture.h"
#include "store/articles.h"
#include "store/rows.h"
#include "store/stock_ledger.h"

// The articles area against the demo store: the lists and their filters, the article record with its
// refusals, deletion, the lookups after an edit, and the stock ledger's balances.
namespace peer::service::lookup_tests {
namespace {

// An absent optional value as the endpoints take and return it: an object naming its variant, not
// a JSON null.
const json kNone = {{"variant", "None"}};

// Order code 0 serves the tests that do not look at the sorting.
json options(std::uint32_t order = 0) { return {{"order_by", order}}; }

// Joins the two 32-bit halves of a 64-bit number. The shift is done unsigned and the cast comes
// last, so negative numbers survive: upper 4294967295 with lower 4294967291 is -5.
std::int64_t split(const json& v) {
  return static_cast<std::int64_t>((v.at("upper").get<std::uint64_t>() << 32) |
                                   v.at("lower").get<std::uint64_t>());
}

// Returns 0 when no article has the description, so callers that depend on a hit compare the id
// with 0 first. Inserts return no id here, which is why new articles get a description of their
// own to be found by.
std::uint32_t article_by_description(app::Context& context, const std::string& description) {
  SQLite::Statement q(context.db->sql(), "SELECT id FROM articles WHERE description = ?");
  q.bind(1, description);
  return q.executeStep() ? static_cast<std::uint32_t>(q.getColumn(0).getInt64()) : 0;
}

// A bill line that is not stored yet, hence without an id. The quantity is in thousandths of the
// unit, so 1000 is one whole unit.
json line_of(std::uint32_t article, std::int64_t quantity) {
  return {{"quantity", quantity}, {"id", none()}, {"article_id", article}, {"unit_of_measure_id", 1}};
}

class Articles : public Lookups {
 protected:
  // Every row of a table stream, the batches made as a client's credit would ask for them.
  json table(const std::string& path, const std::vector<json>& arguments) {
    Outcome o = run(path, arguments);
    // Throws instead of asserting, since the fatal gtest assertions work only in functions that
    // return void.
    if (o.type != Outcome::Type::stream) throw std::runtime_error(path + " failed: " + o.message);
    // The catalog entry holds two layouts: result for the first message, with the total and the
    // first rows, and item for each batch after it.
    const Endpoint& e = *service_catalog().find(path);
    const auto page = flatweave::read_message(o.body, e.result);
    if (!page.ok) throw std::runtime_error(page.error.message);
    json rows = page.value.at("rows");
    auto add = [&](const Bytes& item) {
      for (const json& row : flatweave::read_message(item, e.item).value) rows.push_back(row);
    };
    // Batches that came with the outcome go before the produced ones, which keeps the rows in the
    // order the sorting tests check.
    for (const auto& item : o.items) add(item);
    // produce makes one batch at a call, and an empty result ends the stream. An outcome without
    // produce is complete already.
    while (o.produce) {
      const auto item = o.produce();
      if (!item) break;
      add(*item);
    }
    // The total is announced before the batches are read, so a batch lost or sent twice shows up
    // here for every list a test reads.
    EXPECT_EQ(page.value.at("total"), rows.size());
    return rows;
  }

  std::uint32_t cream() const { return cream_id; }

  // A digest of every row of the area's tables, cheaper than the whole store's contents.
  std::size_t fingerprint() {
    // Each column's text is folded in after a multiplication, so the same values in another order
    // give another digest. std::hash promises equal results only within one run of the program, so
    // compare digests inside a test and never store one.
    std::size_t seed = 0;
    for (const char* t :
         {"articles", "article_boms", "article_bom_lines", "article_suppliers", "stock_operations",
          "stock_movements", "stock_balances", "stock_totals", "article_store_version"}) {
      SQLite::Statement rows(context.db->sql(), std::string("SELECT * FROM ") + t);
      while (rows.executeStep()) {
        for (int i = 0; i < rows.getColumnCount(); ++i)
          seed = seed * 1000003u ^ std::hash<std::string>{}(rows.getColumn(i).getString());
      }
    }
    return seed;
  }
  // Runs while the fixture is being constructed, after the base class has set up context. The id
  // is kept, so cream() still means the same article after a test renames it or inserts a copy
  // with the same description.
  const std::uint32_t cream_id = article_by_description(context, "Crema viso idratante 50 ml");

  // A new article's record: the cream's, with a code of its own and nothing stored yet.
  json new_record(const std::string& code) {
    json r = call("articoli_form::get_articolo", {cream_id});
    r["code"] = code;
    r["id"] = kNone;
    // An ordering supplier has to be one that delivers the article, and a new article has no
    // supplier links yet.
    r["ordering_supplier_id"] = kNone;
    for (json& b : r["bills_of_materials"]) {
      // A bill id that belongs to another article is refused, so the copied bills and lines must
      // go in as new ones.
      b["id"] = kNone;
      for (json& l : b["ingredients"]) l["id"] = kNone;
    }
    return r;
  }

  std::set<std::uint32_t> listed_classifications(const json& filter) {
    // List rows carry only the classification's label, so the labels are collected first and then
    // turned into ids through the classification lookup, where field "0" is the id and "3" the
    // label. A classification without listed articles does not appear in the result.
    std::set<std::string> labels;
    for (const json& row : table("articoli_main_page::get_articoli", {options(), kNone, filter}))
      labels.insert(row["classification"].get<std::string>());
    std::set<std::uint32_t> ids;
    for (const json& node : call("articoli_select::get_classificazioni")) {
      if (labels.count(node["3"].get<std::string>()) != 0) ids.insert(node["0"].get<std::uint32_t>());
    }
    return ids;
  }
};

struct PathCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // The path of node ids from the top, each after a '>': ">1>2>3" is node 3 below 2 below 1.
  json filter;
  std::set<std::uint32_t> classifications;  // the leaves whose articles stay
};

class ArticlePaths : public Articles, public ::testing::WithParamInterface<PathCase> {};

// Sets are compared whole, so a leaf that slips in fails the test just as a missing one does.
TEST_P(ArticlePaths, KeepTheNodeAndWhatHangsBelowIt) {
  EXPECT_EQ(listed_classifications(GetParam().filter), GetParam().classifications);
}

// A branch is expected to give the leaves below it, a leaf only itself, and a path that is no node
// an empty list instead of a refusal.
INSTANTIATE_TEST_SUITE_P(
    Filters, ArticlePaths,
    ::testing::Values(PathCase{"a_branch", some(">1>2"), {3, 4, 5, 6}},
                      PathCase{"a_leaf", some(">1>2>3"), {3}},
                      // ">1>7>1" is no node: it must not match ">1>7>10", ">1>7>11" or ">1>7>12".
                      PathCase{"a_prefix_of_longer_ids", some(">1>7>1"), {}},
                      PathCase{"the_household_leaf", some(">31>45"), {45}},
                      PathCase{"a_top_level", some(">13"), {15, 16, 17, 18, 20, 21, 22, 24, 25}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Articles, ListsFilterByArticleAndSortByTheirCodes) {
  const std::uint32_t id = cream();
  ASSERT_NE(id, 0u);
  // The article filter leaves a single row, whose label spells out the whole classification path.
  const json one = table("articoli_main_page::get_articoli", {options(), some(id), kNone});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["description"], "Crema viso idratante 50 ml");
  EXPECT_EQ(one[0]["classification"], "Prodotti finiti / Cosmetici / Viso");
  EXPECT_TRUE(one[0]["has_bom"].get<bool>());
  EXPECT_EQ(table("articoli_main_page::get_articoli", {options(), kNone, kNone}).size(), 10000u);
  // An empty path filters nothing, just like no path at all: both give all 10000 articles.
  EXPECT_EQ(table("articoli_main_page::get_articoli", {options(), kNone, some("")}).size(), 10000u);
  // "Codice" ascending is 7 on the articles and 1 on the stock; descending 8 and 2.
  for (const auto& [path, code, ascending] : std::vector<std::tuple<std::string, std::uint32_t, bool>>{
           {"articoli_main_page::get_articoli", 7, true},
           {"articoli_main_page::get_giacenze", 1, true},
           {"articoli_main_page::get_giacenze", 2, false},
           {"articoli_main_page::get_sotto_scorta", 1, true}}) {
    std::vector<std::string> codes;
    for (const json& row : table(path, {options(code), kNone, some(">1")})) codes.push_back(row["code"]);
    // A list of one row would count as sorted in either direction and prove nothing.
    ASSERT_GT(codes.size(), 1u) << path;
    // Descending is checked by walking the list backwards and asking for ascending order. Equal
    // neighbours pass both ways.
    EXPECT_TRUE(ascending ? std::is_sorted(codes.begin(), codes.end())
                          : std::is_sorted(codes.rbegin(), codes.rend()))
        << path << " " << code;
  }
  // A code the endpoint does not know is refused, not replaced by a default order, and the message
  // names both the code and the path.
  EXPECT_EQ(refusal("articoli_main_page::get_giacenze", {options(40), kNone, kNone}),
            "order code 40 is not a sort code of articoli_main_page::get_giacenze");
}

TEST_F(Articles, StockListsTellTheBalanceAndTheArticlesBelowTheirMinimum) {
  const json below = table("articoli_main_page::get_sotto_scorta", {options(), kNone, kNone});
  EXPECT_EQ(below.size(), 300u);
  for (const json& row : below) {
    // Strictly below: an article exactly at its minimum does not belong in this list.
    EXPECT_LT(split(row["quantity"]), split(row["minimum_quantity"]));
    // What would be left over the minimum once the orders arrive. With 2000 in stock, 1000 ordered
    // and a minimum of 5000 the balance is -2000, so it can be negative.
    EXPECT_EQ(split(row["balance"]),
              split(row["quantity"]) + split(row["ordered_quantity"]) - split(row["minimum_quantity"]));
  }
  const json stock = table("articoli_main_page::get_giacenze", {options(), kNone, kNone});
  // The stock list keeps articles whose quantity is zero, and the seed has 200 of them.
  EXPECT_EQ(
      std::count_if(stock.begin(), stock.end(), [](const json& r) { return split(r["quantity"]) == 0; }),
      200);
}

TEST_F(Articles, SaveKeepsEveryFieldAndTheIdsOfBillsAndLines) {
  json record = new_record("TEST00001");
  record["description"] = "Crema di prova";
  // The parameters travel as JSON text inside a string field. They are compared as text below, so
  // the store must not reformat them.
  record["quality_control_parameters"] = R"([["pH","5,5"],["Colore","bianco"]])";
  record["reorder_days"] = 12;
  record["private_label"] = true;
  call("articoli_form::insert_articolo", {record});
  const std::uint32_t id = article_by_description(context, "Crema di prova");
  ASSERT_NE(id, 0u);
  // One save makes one announcement. It names the user who acted and the areas whose lists have to
  // be read again.
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["actor_user_id"], user.id);
  EXPECT_EQ(published[0]["domains"], json({"articoli", "select-data"}));

  json stored = call("articoli_form::get_articolo", {id});
  EXPECT_EQ(stored["quality_control_parameters"], record["quality_control_parameters"]);
  EXPECT_EQ(stored["reorder_days"], 12);
  EXPECT_EQ(stored["private_label"], true);
  // The lines below index into the first bill, so an empty list has to stop the test here.
  ASSERT_FALSE(stored["bills_of_materials"].empty());
  // A copy, taken before the edits: the reference lines below changes stored itself, and the old
  // ids are still needed for comparison.
  const json first_bill = stored["bills_of_materials"][0];
  ASSERT_EQ(first_bill["ingredients"].size(), 5u);
  EXPECT_EQ(first_bill["ingredients"][0]["quantity"], 50);  // 0,050 KG of bulk

  // Drop the second line and append one: the bill and the lines kept keep their ids.
  json& lines = stored["bills_of_materials"][0]["ingredients"];
  // Copied before erase, which would leave a reference pointing at the line that follows.
  const json second = lines[1];
  lines.erase(1);
  // 2000 thousandths, that is 2 of the unit taken over from the dropped line.
  lines.push_back({{"quantity", 2000},
                   {"id", kNone},
                   {"article_id", second["article_id"]},
                   {"unit_of_measure_id", second["unit_of_measure_id"]}});
  call("articoli_form::update_articolo", {stored});
  const json again = call("articoli_form::get_articolo", {id});
  EXPECT_EQ(again["bills_of_materials"][0]["id"], first_bill["id"]);
  const json& now = again["bills_of_materials"][0]["ingredients"];
  // Five lines, minus the dropped one, plus the appended one.
  ASSERT_EQ(now.size(), 5u);
  EXPECT_EQ(now[0]["id"], first_bill["ingredients"][0]["id"]);
  // The line once at index 2 moves up to 1 with its id. If lines were matched by position, it
  // would carry the dropped line's id instead.
  EXPECT_EQ(now[1]["id"], first_bill["ingredients"][2]["id"]);
  // The dropped line had the same component and unit, yet its id must not come back for the new
  // line.
  EXPECT_NE(now[4]["id"], second["id"]);
  EXPECT_EQ(now[4]["quantity"], 2000);
}

// An update announces the lists that show what it changed: a new code, description or unit reaches the
// order, receipt and shipment lists too, which show them beside the article.
TEST_F(Articles, AnUpdateAnnouncesTheListsThatShowTheArticleWhenWhatTheyShowChanges) {
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    json domains;
  };
  const json own = json::array({"articoli", "select-data"});
  const json named = json::array(
      {"articoli", "select-data", "ordini-a-fornitore", "carichi", "ordini-da-cliente", "scarichi"});
  // Saving a record without changes still announces the article's own lists. The unit becomes 3
  // where it was 2 and otherwise 2, so this case is a real change whatever unit the article has.
  const std::vector<Case> cases = {
      {"as loaded", [](json&) {}, own},
      {"another description", [](json& r) { r["description"] = "Articolo rinominato"; }, named},
      {"another code", [](json& r) { r["code"] = "ART-RINOMINATO"; }, named},
      {"another unit", [](json& r) { r["unit_of_measure_id"] = r["unit_of_measure_id"] == 2 ? 3 : 2; },
       named},
  };
  // An article without movements, whose saves need no costing.
  const std::uint32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded afresh for each case, because the case before has already saved its change to the
    // same article.
    json record = call("articoli_form::get_articolo", {id});
    c.change(record);
    // Forgets earlier announcements, so that the size check counts this update alone.
    published.clear();
    call("articoli_form::update_articolo", {record});
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]["domains"], c.domains);
  }
}

TEST_F(Articles, LookupsFollowAnEdit) {
  const std::uint32_t id = cream();
  // Kept whole for the comparison after the reset, so it has to be read before the first edit.
  const json before = call("articoli_select::get_articoli_search");
  ASSERT_EQ(before.size(), 10000u);
  json record = call("articoli_form::get_articolo", {id});
  record["description"] = "Crema viso idratante 50 ml - nuova formula";
  call("articoli_form::update_articolo", {record});
  const json after = call("articoli_select::get_articoli_search");
  // Lookup rows name their fields by position: "0" is the id and "2" the description.
  const auto row = std::find_if(after.begin(), after.end(), [&](const json& r) { return r["0"] == id; });
  ASSERT_NE(row, after.end());
  EXPECT_EQ((*row)["2"], "Crema viso idratante 50 ml - nuova formula");
  json added = new_record("TEST00002");
  added["description"] = "Articolo di prova";
  call("articoli_form::insert_articolo", {added});
  EXPECT_EQ(call("articoli_select::get_articoli_search").size(), 10001u);
  // Rows a test writes straight into the table show as well.
  store::insert_row(
      context.db->sql(), "articles",
      {{"id", 20001}, {"code", "ROWS00001"}, {"unit_of_measure_id", 1}, {"classification_id", 3}});
  EXPECT_EQ(call("articoli_select::get_articoli_search").size(), 10002u);
  // A reset brings back the seed, and the lookup with it.
  context.db->restore_seed();
  // Compares the full content, not just the count: the renamed cream must have its old description
  // back too.
  EXPECT_EQ(call("articoli_select::get_articoli_search"), before);
}

TEST_F(Articles, SuppliersOfAnArticleAndArticlesOfASupplierComeFromTheLinks) {
  // Takes an article with at least two suppliers, so that the order of the rows is tested as well
  // and links[0] exists further down.
  SQLite::Statement q(
      context.db->sql(),
      "SELECT article_id FROM article_suppliers GROUP BY article_id HAVING count(*) >= 2 LIMIT 1");
  ASSERT_TRUE(q.executeStep());
  const auto bought = static_cast<std::uint32_t>(q.getColumn(0).getInt64());
  const auto links = store::ArticleStore(*context.db).suppliers(bought);
  const json rows = call("articoli_select::get_fornitori_articolo", {bought});
  // Both lists are walked with one index below, which is only valid when their sizes agree.
  ASSERT_EQ(rows.size(), links.size());
  const json suppliers = call("fornitori_select::get_fornitori");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["0"], links[i].supplier_id);
    // The name shown beside the article has to be the one in the full supplier list, found by id
    // because the positions differ.
    const auto named = std::find_if(suppliers.begin(), suppliers.end(),
                                    [&](const json& s) { return s["0"] == rows[i]["0"]; });
    ASSERT_NE(named, suppliers.end());
    EXPECT_EQ(rows[i]["1"], (*named)["1"]);
  }
  // An article without suppliers gets an empty list, while the unknown ids at the end of the test
  // are refused.
  EXPECT_TRUE(call("articoli_select::get_fornitori_articolo", {cream()}).empty());
  const std::uint32_t supplier = links[0].supplier_id;
  const json delivered = call("fornitori_select::get_articoli_fornitore", {supplier});
  ASSERT_FALSE(delivered.empty());
  // The opposite direction: each article listed for the supplier must have a link back to it in
  // the store.
  for (const json& row : delivered) {
    const auto of = store::ArticleStore(*context.db).suppliers(row["0"]);
    EXPECT_TRUE(std::any_of(of.begin(), of.end(), [&](const auto& l) { return l.supplier_id == supplier; }));
  }
  // Replacing what the supplier delivers drops the link, and the article's ordering supplier with it.
  store::ArticleStore(*context.db).replace_supplier_links(supplier, {});
  EXPECT_TRUE(call("fornitori_select::get_articoli_fornitore", {supplier}).empty());
  EXPECT_EQ(refusal("articoli_select::get_fornitori_articolo", {20000}), "Articolo 20000 non trovato");
  EXPECT_EQ(refusal("fornitori_select::get_articoli_fornitore", {999}), "Fornitore 999 non trovato");
}

// The permission table refuses what each user may not call, naming the missing flag, and reads the flags
// as the store holds them at the call.
TEST_F(Articles, CallsWithoutTheirFlagAreRefusedNamingIt) {
  // Hides the function of the same name inside this test and holds the same default order.
  const json options = {{"order_by", 0}};
  struct Case {
    const char* user;
    const char* path;
    std::vector<json> arguments;
    const char* flag;  // nullptr: answered
  };
  // insert_articolo gets an empty record on purpose: the missing flag has to be reported before
  // anything is said about the record.
  const std::vector<Case> cases = {
      {"ospite", "articoli_main_page::get_articoli", {options, none(), none()}, "articoli.LIST"},
      {"consultazione", "articoli_main_page::get_articoli", {options, none(), none()}, nullptr},
      {"consultazione", "articoli_form::get_articolo", {cream()}, "articoli.FORM_GET_DATA"},
      {"operatore", "articoli_form::get_articolo", {cream()}, nullptr},
      {"consultazione", "articoli_form::insert_articolo", {json::object()}, "articoli.FORM_INSERT"},
      {"operatore", "articoli_main_page::delete_articolo", {cream()}, "articoli.DELETE"},
      {"operatore",
       "articoli_form::get_carichi_export",
       {options, cream(), none(), {{"from", none()}, {"to", none()}}, {{"variant", "Xlsx"}}},
       "articoli.VISUALIZZA_COSTI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.path);
    // Later calls run as this user, since the fixture's run takes the session from the member
    // user.
    user = *store::users::find(*context.db, c.user);
    const Outcome o = run(c.path, c.arguments);
    if (c.flag == nullptr) {
      // For a permitted call only the absence of an error counts, because lists answer with a
      // stream and records do not.
      EXPECT_NE(o.type, Outcome::Type::error) << o.message;
      continue;
    }
    EXPECT_EQ(o.type, Outcome::Type::error);
    EXPECT_EQ(o.code, tavix::ErrorCode::handler);
    EXPECT_EQ(o.message, std::string("Operazione non consentita: manca il permesso ") + c.flag);
  }
  // A flag taken away while the user is logged in counts from the next call.
  user = *store::users::find(*context.db, "consultazione");
  context.db->sql().exec("DELETE FROM user_permissions WHERE user_id = " + std::to_string(user.id));
  EXPECT_EQ(refusal("articoli_main_page::get_articoli", {options, none(), none()}),
            "Operazione non consentita: manca il permesso articoli.LIST");
}

// A bill is changed only by who holds its flag as the store holds the flags at the call; the session's
// user logged in holding every flag.
TEST_F(Articles, AnUpdateChangesTheBillsOnlyUnderTheFlagTheStoreHoldsAtTheCall) {
  struct Case {
    std::vector<std::string> flags;
    bool changes_bills;
  };
  // Both sets allow loading and saving the record; they differ only in the flag for changing the
  // bill.
  const std::vector<Case> cases = {
      {{"articoli.FORM_GET_DATA", "articoli.FORM_UPDATE"}, false},
      {{"articoli.FORM_GET_DATA", "articoli.FORM_UPDATE", "articoli.MODIFICA_DISTINTA_BASE"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changes_bills);
    ::peer::testing::set_stored_flags(context, user.id, c.flags);
    json record = call("articoli_form::get_articolo", {cream()});
    json& quantity = record["bills_of_materials"][0]["ingredients"][0]["quantity"];
    // Copied as a number, because quantity is a reference into the record and changes on the next
    // line.
    const std::int64_t before = quantity.get<std::int64_t>();
    quantity = before + 1;
    record["description"] = "Crema viso idratante 50 ml " + std::to_string(before);
    call("articoli_form::update_articolo", {record});
    const json stored = call("articoli_form::get_articolo", {cream()});
    // The save itself must go through in both cases, so the other fields are stored even when the
    // bill is not.
    EXPECT_EQ(stored["description"], record["description"]);
    // Without the flag the change to the bill is left out and no refusal follows. With 50 stored
    // and 51 sent, the store keeps 50 without the flag and holds 51 with it.
    EXPECT_EQ(stored["bills_of_materials"][0]["ingredients"][0]["quantity"],
              c.changes_bills ? before + 1 : before);
  }
}

struct Refused {
  const char* name;
  // Breaks the loaded record in one way. The ids of the cream and of a second article are passed
  // along for the cases that need them.
  std::function<void(json&, std::uint32_t cream, std::uint32_t other)> change;
  // The word "duplicate" stands for a message the test builds itself, since that one quotes the
  // code and description of article 1.
  std::string message;
};

class ArticleRefusals : public Articles, public ::testing::WithParamInterface<Refused> {};

TEST_P(ArticleRefusals, RollBackAndAnnounceNothing) {
  const std::uint32_t id = cream();
  // Article 1 is the owner of the code that the taken_code case tries to use, so both values for
  // the message come from its row.
  SQLite::Statement q(context.db->sql(), "SELECT code, description FROM articles WHERE id = 1");
  ASSERT_TRUE(q.executeStep());
  json record = call("articoli_form::get_articolo", {id});
  GetParam().change(record, id, 1);
  std::string message = GetParam().message;
  if (message == "duplicate")
    message = "Il codice " + q.getColumn(0).getString() + " è già usato dall'articolo " +
              q.getColumn(1).getString();
  // Taken after loading and just before the refused save, so any difference afterwards is the
  // save's doing.
  const std::size_t before = fingerprint();
  EXPECT_EQ(refusal("articoli_form::update_articolo", {record}), message);
  // Some refusals concern bills and others the article's own fields; in either case not a single
  // row may stay changed.
  EXPECT_EQ(fingerprint(), before);
  EXPECT_TRUE(published.empty());
}

// Each case starts from a record that can be saved and breaks one rule. A code of blanks counts as
// empty, and supplier 6 is refused because the cream has no supplier links. [["pH", 5]] is valid
// JSON but its second item is not a text, while the unclosed text is no JSON at all; both give the
// same message.
INSTANTIATE_TEST_SUITE_P(
    Saves, ArticleRefusals,
    ::testing::Values(
        Refused{"empty_code", [](json& r, auto, auto) { r["code"] = "  "; },
                "Il codice non può essere vuoto"},
        Refused{"taken_code", [](json& r, auto, auto) { r["code"] = "VIT00001"; }, "duplicate"},
        Refused{"no_unit", [](json& r, auto, auto) { r["unit_of_measure_id"] = 0; },
                "Scegliere l'unità di misura"},
        Refused{"unknown_unit", [](json& r, auto, auto) { r["unit_of_measure_id"] = 99; },
                "Unità di misura 99 non trovata"},
        Refused{"unknown_classification", [](json& r, auto, auto) { r["classification_id"] = 999; },
                "Classificazione 999 non trovata"},
        Refused{"unknown_category", [](json& r, auto, auto) { r["article_category_id"] = some(77); },
                "Categoria 77 non trovata"},
        Refused{"unknown_line", [](json& r, auto, auto) { r["article_line_id"] = some(77); },
                "Linea 77 non trovata"},
        Refused{"subcategory_of_another_category",
                [](json& r, auto, auto) {
                  // Both fields are set, so the pair is certain to clash whatever the cream had:
                  // either id exists on its own, and only the combination is refused.
                  r["commercial_category_id"] = 1;
                  r["commercial_subcategory_id"] = 6;  // "Creme idratanti" is of "Cosmesi viso" (2)
                },
                "La linea commerciale non appartiene alla categoria scelta"},
        Refused{"supplier_it_lacks", [](json& r, auto, auto) { r["ordering_supplier_id"] = some(6); },
                "Il fornitore 6 non fornisce questo articolo"},
        Refused{"unknown_component",
                [](json& r, auto, auto) {
                  // The message names the bill as well as the component, because an article can
                  // have several bills.
                  r["bills_of_materials"][0]["ingredients"].push_back(line_of(99999, 1));
                },
                "Componente 99999 della distinta Distinta principale non trovato"},
        Refused{"itself_in_its_bill",
                [](json& r, std::uint32_t cream, auto) {
                  // The shortest loop, an article directly in its own bill. A longer one, through
                  // another article's bill, has a test of its own.
                  r["bills_of_materials"][0]["ingredients"].push_back(line_of(cream, 1));
                },
                "L'articolo non può far parte della propria distinta base"},
        Refused{"negative_quantity", [](json& r, auto, auto) { r["minimum_stock"] = -1; },
                "Le quantità non possono essere negative"},
        Refused{"negative_component",
                [](json& r, auto, auto) { r["bills_of_materials"][0]["ingredients"][0]["quantity"] = -5; },
                "Le quantità non possono essere negative"},
        Refused{"parameters_not_pairs",
                [](json& r, auto, auto) { r["quality_control_parameters"] = R"([["pH", 5]])"; },
                "I parametri di controllo qualità non sono una lista di coppie di testi"},
        Refused{"parameters_not_json",
                [](json& r, auto, auto) { r["quality_control_parameters"] = "[[\"pH\""; },
                "I parametri di controllo qualità non sono una lista di coppie di testi"},
        Refused{"a_bill_of_another_article",
                [](json& r, auto, auto) { r["bills_of_materials"][0]["id"] = some(2); },
                "Distinta base 2 non trovata"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Articles, ItselfDeeperInItsBillIsRefused) {
  // The cream's bulk is made of raw materials: putting the cream into the bulk's formula closes a loop.
  const json cream_record = call("articoli_form::get_articolo", {cream()});
  const std::uint32_t bulk = cream_record["bills_of_materials"][0]["ingredients"][0]["article_id"];
  json bulk_record = call("articoli_form::get_articolo", {bulk});
  // Closes the loop cream, bulk, cream. The new line does not name the bulk itself, so comparing
  // ids within this bill is not enough: the check has to follow the components into their own
  // bills.
  bulk_record["bills_of_materials"][0]["ingredients"].push_back(line_of(cream(), 1));
  EXPECT_EQ(refusal("articoli_form::update_articolo", {bulk_record}),
            "L'articolo non può far parte della propria distinta base");
}

TEST_F(Articles, ADoublePressMakesOneArticle) {
  const json record = new_record("TEST00003");
  call("articoli_form::insert_articolo", {record});
  // The same unsaved record is sent again, and the code's uniqueness is what stops it. rfind with
  // position 0 tests only the start of the message; the rest goes on to name the article that has
  // the code.
  EXPECT_EQ(refusal("articoli_form::insert_articolo", {record}).rfind("Il codice TEST00003 è già usato", 0),
            0u);
  SQLite::Statement q(context.db->sql(), "SELECT count(*) FROM articles WHERE code = 'TEST00003'");
  q.executeStep();
  EXPECT_EQ(q.getColumn(0).getInt(), 1);
}

TEST_F(Articles, DeleteKeepsWhatStockBillsOrMovementsNeed) {
  store::StockLedger ledger(*context.db);
  // An article that nothing holds: no stock, in no bill, on no supplier order.
  SQLite::Statement zero(
      context.db->sql(),
      "SELECT a.id FROM articles a LEFT JOIN stock_totals t ON t.article_id = a.id "
      "WHERE coalesce(t.quantity, 0) = 0 AND NOT EXISTS (SELECT 1 FROM article_bom_lines l "
      "WHERE l.component_id = a.id) AND NOT EXISTS (SELECT 1 FROM supplier_order_lines o "
      "WHERE o.article_id = a.id) LIMIT 1");
  ASSERT_TRUE(zero.executeStep());
  const auto free = static_cast<std::uint32_t>(zero.getColumn(0).getInt64());
  // With movements from the seed, the final delete would be refused even after the test's own
  // operations are gone.
  ASSERT_FALSE(ledger.has_movements(free));

  // A new article at zero, then a component of another one's bill.
  json part = new_record("TEST00010");
  // Without bills the component is a plain part, and its own description makes it possible to find
  // its id.
  part["bills_of_materials"] = json::array();
  part["description"] = "Componente di prova";
  call("articoli_form::insert_articolo", {part});
  const std::uint32_t component = article_by_description(context, "Componente di prova");
  json maker = new_record("TEST00011");
  // This single bill is the "1 distinte base" of the refusal below.
  maker["bills_of_materials"][0]["ingredients"].push_back(line_of(component, 1000));
  call("articoli_form::insert_articolo", {maker});
  // Drops the announcements of the two inserts, so that the check before the delete sees only what
  // the refusals would have sent.
  published.clear();
  // An article at zero that once moved: in and out again.
  store::Operation in{
      {900, store::OperationKind::manual_adjustment}, 0, "", {}, {}, {}, "", {{free, 1, 5000, {}}}};
  // Reverses the operation above at the same location: 5000 - 5000 leaves zero, so the refusal can
  // come only from the history and not from remaining stock.
  store::Operation out{
      {901, store::OperationKind::manual_adjustment}, 0, "", {}, {}, {}, "", {{free, 1, -5000, {}}}};

  const std::size_t before = fingerprint();
  EXPECT_EQ(refusal("articoli_main_page::delete_articolo", {cream()}),
            "L'articolo ha ancora una giacenza e non può essere eliminato");
  EXPECT_EQ(refusal("articoli_main_page::delete_articolo", {component}),
            "L'articolo è usato in 1 distinte base");
  // Compared before the ledger calls, since those change the stock tables themselves.
  EXPECT_EQ(fingerprint(), before);
  ledger.record(in);
  ledger.record(out);
  EXPECT_EQ(refusal("articoli_main_page::delete_articolo", {free}),
            "L'articolo ha movimenti di magazzino e non può essere eliminato");
  // The outgoing operation goes first: the quantity passes through 5000 back to 0. The other way
  // round it would pass through -5000.
  ledger.remove(out.key);
  ledger.remove(in.key);
  // Still on an open supplier order.
  ledger.set_ordered_quantity(free, 2000);
  EXPECT_EQ(refusal("articoli_main_page::delete_articolo", {free}),
            "L'articolo ha una quantità in ordine e non può essere eliminato");
  // Back to zero, as the ordered quantity alone would still block the delete.
  ledger.set_ordered_quantity(free, 0);
  EXPECT_TRUE(published.empty());
  // With every obstacle removed the same article can go, which shows that the refusals above came
  // from those obstacles.
  call("articoli_main_page::delete_articolo", {free});
  EXPECT_EQ(published.size(), 1u);
  EXPECT_EQ(refusal("articoli_form::get_articolo", {free}),
            "Articolo " + std::to_string(free) + " non trovato");
}

TEST_F(Articles, TheLedgerKeepsBalancesWithItsMovements) {
  store::StockLedger ledger(*context.db);
  const std::uint32_t a = cream();
  const std::int64_t start = ledger.quantity_at(a);
  const std::int64_t day = 86400000;
  // A packed date holds the year above bit 9, the month from bit 5 and the day in the low five
  // bits: 1 June 2026 is 1037312 + 192 + 1 = 1037505.
  const std::int64_t june = store::epoch_ms_of(2026 << 9 | 6 << 5 | 1);
  // One receipt split over two locations, 4000 in location 2 and 1000 in location 3, both at a
  // unit cost of 1.5.
  store::Operation receipt{
      {70000, store::OperationKind::supplier_receipt}, june, "DDT 12", 3, 1, 19, "Fornitore di prova",
      {{a, 2, 4000, 1.5}, {a, 3, 1000, 1.5}}};
  ledger.record(receipt);
  EXPECT_EQ(ledger.quantity_at(a), start + 5000);
  EXPECT_EQ(ledger.quantity_at_location(a, 2), 4000);
  EXPECT_TRUE(ledger.location_holds_stock(3));
  // Asked for a date, the ledger counts movements up to and including that day: the day before
  // still gives the start, the day itself has the 5000.
  EXPECT_EQ(ledger.quantity_at(a, store::packed_date_of(june - day)), start);
  EXPECT_EQ(ledger.quantity_at(a, store::packed_date_of(june)), start + 5000);
  EXPECT_THROW(ledger.record(receipt), store::Refusal);  // the same key twice

  receipt.movements = {{a, 2, 1000, 2.0}};
  // Replacing takes the old movements out before the new ones count: start + 1000, not start +
  // 6000. Location 3, which the new version no longer mentions, goes back to 0.
  ledger.replace(receipt);
  EXPECT_EQ(ledger.quantity_at(a), start + 1000);
  EXPECT_EQ(ledger.quantity_at_location(a, 3), 0);
  const auto stored = ledger.operation(receipt.key);
  ASSERT_TRUE(stored);
  // The operation's own fields are stored along with its movements and can be read back by key.
  EXPECT_EQ(stored->supplier_name, "Fornitore di prova");
  ASSERT_EQ(stored->movements.size(), 1u);

  // The receipts list reads the ledger: this receipt's row, its cost and its filters.
  const json rows =
      table("articoli_form::get_carichi", {options(5), a, "di prova", {{"from", kNone}, {"to", kNone}}});
  // The text "di prova" matches part of the supplier's name, and the single row shows that the
  // replaced movements have left the list too.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(split(rows[0]["quantity"]), 1000);
  // 1000 thousandths are one unit, at the new cost of 2.0 and no longer 1.5.
  EXPECT_DOUBLE_EQ(rows[0]["taxable_total_cost"].get<double>(), 2.0);
  EXPECT_EQ(rows[0]["arrival_date"], 2026 << 9 | 6 << 5 | 1);
  // The upper limit is 31 May, one day before the receipt, so the list has to come out empty.
  const json none_in_may =
      table("articoli_form::get_carichi",
            {options(), a, "", {{"from", kNone}, {"to", some(2026 << 9 | 5 << 5 | 31)}}});
  EXPECT_TRUE(none_in_may.empty());

  // Removing the operation undoes its movements as well, and its key is then unknown: a second
  // removal is refused.
  ledger.remove(receipt.key);
  EXPECT_EQ(ledger.quantity_at(a), start);
  EXPECT_FALSE(ledger.operation(receipt.key));
  EXPECT_THROW(ledger.remove(receipt.key), store::Refusal);
  // The ordered quantity is set directly and needs no movement, separate from the stock that the
  // operations change.
  ledger.set_ordered_quantity(a, 7000);
  EXPECT_EQ(ledger.ordered_quantity(a), 7000);
}

TEST_F(Articles, DemoDataHoldsTheShowcases) {
  const std::uint32_t glycerin = article_by_description(context, "Glicerina vegetale");
  ASSERT_NE(glycerin, 0u);
  // A long list, so table has many rows to gather, and its check of the announced total covers all
  // 5000 of them.
  const json receipts =
      table("articoli_form::get_carichi", {options(6), glycerin, "", {{"from", kNone}, {"to", kNone}}});
  EXPECT_EQ(receipts.size(), 5000u);
  // The comparison puts the later date first, so order code 6 must give the newest receipts at the
  // top. Receipts of the same day may come in any order.
  EXPECT_TRUE(std::is_sorted(receipts.begin(), receipts.end(), [](const json& x, const json& y) {
    return x["arrival_date"].get<std::uint32_t>() > y["arrival_date"].get<std::uint32_t>();
  }));
  // json_valid gives NULL for a NULL, so articles without parameters are not counted: exactly one
  // article has a text that is not JSON.
  SQLite::Statement malformed(
      context.db->sql(), "SELECT count(*) FROM articles WHERE json_valid(quality_control_parameters) = 0");
  malformed.executeStep();
  EXPECT_EQ(malformed.getColumn(0).getInt(), 1);
  SQLite::Statement ordered(context.db->sql(),
                            "SELECT count(*) FROM stock_totals WHERE ordered_quantity > 0");
  ordered.executeStep();
  EXPECT_EQ(ordered.getColumn(0).getInt(), 400);
  // Two levels: the cream's bulk has a formula of its own.
  const json cream_record = call("articoli_form::get_articolo", {cream()});
  const std::uint32_t bulk = cream_record["bills_of_materials"][0]["ingredients"][0]["article_id"];
  // The test for a loop through a deeper bill depends on this second level, since it adds a line
  // to the bulk's first bill.
  EXPECT_FALSE(store::ArticleStore(*context.db).bills(bulk).empty());
  // Classification 45 is the household leaf of the path tests, which expect it to list at least
  // one article.
  EXPECT_EQ(store::ArticleStore(*context.db).count_by_classification(45) > 0, true);
}

}  // namespace
}  // namespace peer::service::lookup_tests
