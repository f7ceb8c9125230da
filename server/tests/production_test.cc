/*
 * Runs the production handlers in process on the demo data and follows an order from the queue
 * through its start, progress and quality control to completion. Requests pass the permission
 * check and the dispatcher as in a session; changes are then read back through the lists, the
 * production store or the stock ledger, which share one database. The second fixture fixes the
 * clock and adds new orders and the sessions that start them, whose state passes from one step to
 * the next. Many refusals are followed by a check that neither the rows nor the list of published
 * events changed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "areas/production/handlers.h"
#include "flatweave/message.h"
#include "service/agent_document.h"
#include "service/tables.h"
#include "store/machines.h"
#include "store/production.h"
#include "store/runtime_agents.h"
#include "store/stock_ledger.h"
#include "store/users.h"
#include "test_catalog.h"

namespace peer::testing {
namespace {

using nlohmann::json;

json some(json v) { return {{"variant", "Some"}, {"value", std::move(v)}}; }
json none() { return {{"variant", "None"}}; }
// Code 0 asks for a list's own order; other codes choose a sort, and which ones are accepted
// depends on the list.
json options(std::uint32_t order = 0) { return {{"order_by", order}}; }
// Sends a 64-bit quantity as two unsigned 32-bit halves. 40000 becomes upper 0 and lower 40000; -5
// becomes upper 4294967295 and lower 4294967291, which lets the tests send negative amounts too.
json split(std::int64_t q) {
  const auto bits = static_cast<std::uint64_t>(q);
  return {{"upper", static_cast<std::uint32_t>(bits >> 32)}, {"lower", static_cast<std::uint32_t>(bits)}};
}
// The inverse of split: the upper half is shifted up as unsigned, joined with the lower, and only
// then read as signed, so a negative quantity comes back intact.
std::int64_t quantity_of(const json& row) {
  return static_cast<std::int64_t>(row["quantity"]["upper"].get<std::uint64_t>() << 32 |
                                   row["quantity"]["lower"].get<std::uint64_t>());
}

const service::Catalog& service_catalog() {
  // Loaded once and kept for the whole process; endpoints are used by reference, so the catalog
  // must outlive the calls.
  static const auto catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  return *catalog;
}

constexpr const char* kOrders = "produzione_main_page::ordini_di_produzione";
constexpr const char* kInProgress = "produzione_main_page::produzioni_in_corso";
constexpr const char* kControls = "produzione_main_page::controllo_qualita_in_corso";
constexpr const char* kCompleted = "produzione_main_page::produzioni_concluse";

class Production : public ::testing::Test {
 protected:
  // Events are collected from after the demo data is loaded. The lambda holds this, which is why
  // the destructor unsubscribes before the members go.
  Production() {
    load_demo(context);
    areas::add_production_handlers(handlers, context);
    subscription = context.events.subscribe([this](const json& e) { published.push_back(e); });
  }
  ~Production() override { context.events.unsubscribe(subscription); }

  service::Outcome run(const std::string& path, const std::vector<json>& args, const std::string& user) {
    // The user and the path are dereferenced without a check, so both must exist. The permission
    // test comes before dispatch, so a user without the right never reaches a handler.
    const app::User u = *store::users::find(*context.db, user);
    if (!handlers.allows(path, u))
      return service::Outcome::error(tavix::ErrorCode::handler, service::kNotAllowed);
    service::CallContext c{*service_catalog().find(path), args, u, context, 4194304};
    return handlers.dispatch(c);
  }

  void call(const std::string& path, const std::vector<json>& args,
            const std::string& user = "pianificatore") {
    // Checks just that the call gave a value and does not decode it. It runs as the planner by
    // default, while value below runs as "admin" and decodes.
    const service::Outcome o = run(path, args, user);
    EXPECT_EQ(o.type, service::Outcome::Type::value) << path << ": " << o.message;
  }
  json value(const std::string& path, const std::vector<json>& args) {
    const service::Outcome o = run(path, args, "admin");
    EXPECT_EQ(o.type, service::Outcome::Type::value) << path << ": " << o.message;
    if (o.type != service::Outcome::Type::value) return nullptr;
    const auto r = flatweave::read_message(o.body, service_catalog().find(path)->result);
    EXPECT_TRUE(r.ok) << r.error.message;
    return r.value;
  }
  std::string refusal(const std::string& path, const std::vector<json>& args,
                      const std::string& user = "pianificatore") {
    const service::Outcome o = run(path, args, user);
    EXPECT_EQ(o.type, service::Outcome::Type::error) << path;
    return o.message;
  }

  // Every row of a list, decoded from its page and batches.
  json rows(const std::string& path, const std::vector<json>& args) {
    // A list arrives in up to three parts, joined here in order: the page in the body with the
    // first rows and the total, the batches already in items, then those that produce hands out
    // until it returns nothing. Reading the page alone would miss rows of a long list.
    service::Outcome o = run(path, args, "admin");
    EXPECT_EQ(o.type, service::Outcome::Type::stream) << o.message;
    if (o.type != service::Outcome::Type::stream) return json::array();
    const service::Endpoint& e = *service_catalog().find(path);
    const auto page = flatweave::read_message(o.body, e.result);
    EXPECT_TRUE(page.ok) << page.error.message;
    json out = page.value.at("rows");
    const auto add = [&](const service::Bytes& item) {
      for (const json& row : flatweave::read_message(item, e.item).value) out.push_back(row);
    };
    for (const auto& item : o.items) add(item);
    while (o.produce) {
      const auto item = o.produce();
      if (!item) break;
      add(*item);
    }
    // The total is announced with the first page, before the rest is produced, so it must agree
    // with what finally arrived.
    EXPECT_EQ(page.value.at("total"), out.size());
    return out;
  }
  json orders(json plant = none()) { return rows(kOrders, {options(), std::move(plant)}); }
  // The filters are positional: plant, first day, last day, article, lot. none() leaves a filter
  // out.
  json completed(json plant, json from, json to, json article, json lot) {
    return rows(kCompleted, {options(), std::move(plant), std::move(from), std::move(to), std::move(article),
                             std::move(lot)});
  }

  // The id must exist, since the result is dereferenced unchecked. The row is read afresh on each
  // call, so a copy taken before a change keeps the old values for comparison.
  store::Production production(std::uint32_t id) { return *store::ProductionStore(*context.db).find(id); }
  std::int64_t stock(std::uint32_t article) { return store::StockLedger(*context.db).quantity_at(article); }

  // The first production in progress of the quality-control type.
  std::uint32_t in_progress(bool final_control) {
    // Comparing the two booleans picks either kind with one condition: true wants a production
    // that ends in final control, false wants any other. The answer follows the current list, so a
    // production that has been finished is not offered again.
    for (const json& r : rows(kInProgress, {options(), none()})) {
      if ((r["quality_control_type"] == store::kFinalQualityControl) == final_control)
        return r["id"].get<std::uint32_t>();
    }
    // Zero lets the caller go on after the recorded failure; it stands for no production.
    ADD_FAILURE() << "no production in progress of that kind";
    return 0;
  }

  app::Context context;
  service::Handlers handlers;
  std::uint64_t subscription = 0;
  std::vector<json> published;
};

TEST_F(Production, TheListsHoldTheDemoProductionsAndFilterByPlant) {
  EXPECT_EQ(orders().size(), 40U);
  EXPECT_EQ(rows(kInProgress, {options(), none()}).size(), 6U);
  EXPECT_EQ(rows(kControls, {options(), none()}).size(), 4U);
  const json plant2 = orders(some(2));
  ASSERT_EQ(plant2.size(), 10U);
  for (const json& r : plant2) EXPECT_EQ(r["plant"], "Linea 2");
  // Unsorted: plant by plant in queue order.
  const json all = orders();
  EXPECT_EQ(all[0]["plant"], "Linea 1");
  // Position 10 is the first row of Linea 2, so the rows before it must be those of Linea 1: the
  // default order groups by plant before it follows the queue.
  EXPECT_EQ(all[10]["plant"], "Linea 2");
  EXPECT_EQ(completed(none(), none(), none(), none(), none()).size(), 2000U);
}

TEST_F(Production, ControlTotalsCountAndSumEachListAsItStreams) {
  // Set here because this test looks the endpoints up through context.catalog, where the others
  // use the shared one.
  context.catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  // One set of arguments for each of the four lists, mixing plant filters, a sort code and a lot
  // filter, so that totals are checked on filtered lists too.
  const std::vector<std::pair<const char*, std::vector<json>>> lists = {
      {kOrders, {options(), some(2)}},
      {kInProgress, {options(), none()}},
      {kControls, {options(12), some(3)}},
      {kCompleted, {options(), some(1), none(), none(), none(), some("L1000")}}};
  for (const auto& [path, args] : lists) {
    const json listed = rows(path, args);
    std::int64_t sum = 0;
    for (const json& r : listed) sum += quantity_of(r);
    const json totals = service::totals_of(context, *context.catalog->find(path), args);
    EXPECT_EQ(totals["count"], listed.size()) << path;
    // The sum is expected as decimal text, not as a number: comparing the dumped JSON makes "5"
    // and 5 differ. Text keeps a 64-bit sum exact for readers whose numbers are floating point.
    EXPECT_EQ(totals["sums"]["quantity"].dump(), json(std::to_string(sum)).dump()) << path;
  }
}

TEST_F(Production, SortCodesOrderTheListsAndAnUnknownCodeIsRefused) {
  // Code 4 sorts by code downwards and 3 upwards. Comparing the two ends is enough to catch a
  // reversed or ignored direction.
  const json desc = rows(kOrders, {options(4), none()});
  const json asc = rows(kOrders, {options(3), none()});
  ASSERT_EQ(desc.size(), asc.size());
  EXPECT_GE(desc.front()["code"].get<std::string>(), desc.back()["code"].get<std::string>());
  EXPECT_LE(asc.front()["code"].get<std::string>(), asc.back()["code"].get<std::string>());
  // "Ora fine": the completed list sorts by completion time, newest first for 20.
  const json ended = rows(kCompleted, {options(20), none(), none(), none(), none(), none()});
  ASSERT_EQ(ended.size(), 2000U);
  // Spot checks near the start, inside and at the end. The last pair is 1997 and 1998: row 1999 is
  // the completion without a time, and dereferencing its empty completed_at_ms would be undefined.
  for (const std::size_t k : {std::size_t{0}, std::size_t{500}, std::size_t{1997}}) {
    EXPECT_GE(*production(ended[k]["id"]).completed_at_ms, *production(ended[k + 1]["id"]).completed_at_ms)
        << k;
  }
  // The completion without a time comes last.
  EXPECT_EQ(ended.back()["completed_at"]["low"], 0);
  // Code 20 was accepted by the completed list just above, so each list must check codes against
  // its own set.
  EXPECT_EQ(refusal(kOrders, {options(20), none()}, "admin"),
            "order code 20 is not a sort code of this list");
  EXPECT_EQ(refusal(kCompleted, {options(40), none(), none(), none(), none(), none()}, "admin"),
            "order code 40 is not a sort code of this list");
}

TEST_F(Production, CompletedFiltersCombineDatesArticleAndLot) {
  const json all = completed(none(), none(), none(), none(), none());
  // One completion has no time: it travels as zero.
  EXPECT_EQ(
      std::count_if(all.begin(), all.end(), [](const json& r) { return r["completed_at"]["low"] == 0; }), 1);
  const json& sample = all[100];
  const std::string lot = sample["lot"].get<std::string>();
  // The lot is found inside, without case.
  std::string lower = lot;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The lower-case lot must find exactly one row, which also needs the sample's lot not to appear
  // inside another one.
  const json by_lot = completed(none(), none(), none(), none(), some(lower));
  ASSERT_EQ(by_lot.size(), 1U);
  EXPECT_EQ(by_lot[0]["id"], sample["id"]);
  const store::Production p = production(sample["id"].get<std::uint32_t>());
  const std::uint32_t day = store::packed_date_of(*p.completed_at_ms);
  // The same day is given as both ends, so the range must include its limits; an exclusive end
  // would return nothing.
  const json that_day = completed(none(), some(day), some(day), none(), none());
  ASSERT_FALSE(that_day.empty());
  // The shift drops the low 17 bits and leaves the part that changes from day to day, so rows
  // completed at different times of one day compare equal.
  for (const json& r : that_day)
    EXPECT_EQ(r["completed_at"]["low"].get<std::uint32_t>() >> 17,
              sample["completed_at"]["low"].get<std::uint32_t>() >> 17);
  // The filters narrow together: each row must satisfy the plant and the article, not one or the
  // other.
  const json by_article = completed(some(p.plant_id), none(), none(), some(p.article_id), none());
  ASSERT_FALSE(by_article.empty());
  for (const json& r : by_article) {
    EXPECT_EQ(r["code"], p.code);
    EXPECT_EQ(r["plant"], p.plant);
  }
  // A percent sign is looked for as a plain character. Passed on as a LIKE wildcard it would match
  // the lots and return a full list.
  EXPECT_TRUE(completed(none(), none(), none(), none(), some("%")).empty());
}

TEST_F(Production, MovesSwapWithinThePlantQueueAndStopAtItsEnds) {
  const json plant1 = orders(some(1));
  const std::uint32_t first = plant1[0]["id"], second = plant1[1]["id"], last = plant1.back()["id"];
  // The flag gives the direction: false moves an order one place down, true one place up. After
  // this move first and second have changed places, which is why second is the one that can no
  // longer go up.
  call("produzione_main_page::move_ordine_di_produzione", {first, false});
  const json after = orders(some(1));
  EXPECT_EQ(after[0]["id"], second);
  EXPECT_EQ(after[1]["id"], first);
  EXPECT_EQ(published.size(), 1U);
  EXPECT_EQ(published.back()["domains"], json({"produzione"}));
  EXPECT_EQ(refusal("produzione_main_page::move_ordine_di_produzione", {last, false}),
            "L'ordine è già l'ultimo della coda dell'impianto.");
  EXPECT_EQ(refusal("produzione_main_page::move_ordine_di_produzione", {second, true}),
            "L'ordine è già il primo della coda dell'impianto.");
  // The two refused moves left the queue as it was, and the event count below shows that they were
  // not announced either.
  EXPECT_EQ(orders(some(1)), after);
  EXPECT_EQ(published.size(), 1U);
  // Without the flag the session refuses before the handler.
  EXPECT_EQ(refusal("produzione_main_page::move_ordine_di_produzione", {first, true}, "operatore"),
            service::kNotAllowed);
}

TEST_F(Production, SplitLeavesTheRestRightAfterWithItsOwnLotAndBill) {
  const json plant1 = orders(some(1));
  const std::uint32_t id = plant1[0]["id"];
  ASSERT_EQ(quantity_of(plant1[0]), 100000);
  const auto bill_before = store::ProductionStore(*context.db).bom_rows(id);
  // The part split off must lie strictly between 0 and 100000, as both orders have to keep
  // something: the whole quantity, more than it, zero and a negative amount are all refused.
  for (const std::int64_t bad :
       {std::int64_t{0}, std::int64_t{100000}, std::int64_t{150000}, std::int64_t{-5}}) {
    EXPECT_EQ(refusal("produzione_ordine_di_produzine::dividi_ordine_di_produzione", {id, split(bad)}),
              "La quantità deve essere maggiore di zero e minore di quella dell'ordine.")
        << bad;
  }
  EXPECT_EQ(orders(some(1)), plant1);
  call("produzione_ordine_di_produzine::dividi_ordine_di_produzione", {id, split(40000)});
  const json after = orders(some(1));
  // 100000 becomes 60000 on the original and 40000 on a new order placed right behind it. The
  // order that was second must therefore move to third place, and not have the new one queued at
  // the end.
  ASSERT_EQ(after.size(), plant1.size() + 1);
  EXPECT_EQ(after[0]["id"], id);
  EXPECT_EQ(quantity_of(after[0]), 60000);
  EXPECT_EQ(quantity_of(after[1]), 40000);
  EXPECT_NE(after[1]["lot"], after[0]["lot"]);
  EXPECT_EQ(after[2]["id"], plant1[1]["id"]);
  const auto kept = store::ProductionStore(*context.db).bom_rows(id);
  const auto added = store::ProductionStore(*context.db).bom_rows(after[1]["id"].get<std::uint32_t>());
  ASSERT_EQ(kept.size(), bill_before.size());
  ASSERT_EQ(added.size(), bill_before.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    // The two bills must add up exactly to the old one, line by line, so rounding while splitting
    // may neither create nor lose material.
    EXPECT_EQ(kept[k].quantity + added[k].quantity, bill_before[k].quantity);
    EXPECT_EQ(added[k].component_id, bill_before[k].component_id);
  }
}

TEST_F(Production, OnlyQueuedOrdersAreDeletedSplitOrMovedAndNotesEditEveryState) {
  const std::uint32_t running = in_progress(false);
  const std::string changed = "La produzione non è più in questo stato.";
  EXPECT_EQ(refusal("produzione_ordine_di_produzine::elimina_ordine_di_produzione", {running}), changed);
  EXPECT_EQ(refusal("produzione_ordine_di_produzine::dividi_ordine_di_produzione", {running, split(1000)}),
            changed);
  EXPECT_EQ(refusal("produzione_main_page::move_ordine_di_produzione", {running, true}), changed);
  // Notes are not tied to the queue: a running production accepts them, from another user, and the
  // line break is stored as typed.
  call("produzione_main_page::set_note", {running, "riga uno\nriga due"}, "operatore");
  EXPECT_EQ(production(running).notes, "riga uno\nriga due");
  const std::uint32_t queued = orders()[5]["id"];
  call("produzione_ordine_di_produzine::elimina_ordine_di_produzione", {queued});
  EXPECT_EQ(orders().size(), 39U);
  // Deleting a second time gets the same answer as an order in another state, so a missing row and
  // one that has moved on look alike to the caller.
  EXPECT_EQ(refusal("produzione_ordine_di_produzine::elimina_ordine_di_produzione", {queued}), changed);
}

TEST_F(Production, FinishingCompletesOrSendsToControlAndRecordsOneProductionOperation) {
  const std::uint32_t plain = in_progress(false);
  const store::Production before = production(plain);
  // The planned amounts are taken before the finish, because the expected consumption is worked
  // out from them and from the planned quantity.
  const auto bill = store::ProductionStore(*context.db).bom_rows(plain);
  ASSERT_FALSE(bill.empty());
  const std::int64_t product_stock = stock(before.article_id);
  const std::int64_t component_stock = stock(bill[0].component_id);
  EXPECT_EQ(refusal("produzione_produzione_in_corso::termina_produzione", {plain, split(0)}),
            "La quantità deve essere maggiore di zero.");
  call("produzione_produzione_in_corso::termina_produzione", {plain, split(95000)});
  const store::Production done = production(plain);
  EXPECT_EQ(done.state, store::ProductionState::completed);
  EXPECT_EQ(done.quantity, 95000);
  ASSERT_TRUE(done.completed_at_ms && done.operation_id);
  EXPECT_EQ(stock(before.article_id), product_stock + 95000);
  // Consumption is the planned line scaled to what was really made, and half the divisor is added
  // to round to nearest. For a plan of 100000 and a line of 25000, finishing 95000 uses (25000 *
  // 95000 + 50000) / 100000 = 23750.
  const std::int64_t used = (bill[0].quantity * 95000 + before.quantity / 2) / before.quantity;
  EXPECT_EQ(stock(bill[0].component_id), component_stock - used);
  // The ledger is asked with the id and the kind together, as the operation id recorded on the
  // production is not used alone.
  const auto op =
      store::StockLedger(*context.db).operation({*done.operation_id, store::OperationKind::production});
  ASSERT_TRUE(op);
  EXPECT_EQ(op->target_id, plain);
  EXPECT_EQ(op->movements[0].location_id, *store::MachineStore(*context.db).plant_location(done.plant_id));
  // Finishing moved stock, so the stock domain is announced as well. The production sent to
  // control further down names "produzione" alone.
  EXPECT_EQ(published.back()["domains"], json({"produzione", "giacenze"}));
  // A second finish is a row moved on already.
  EXPECT_EQ(refusal("produzione_produzione_in_corso::termina_produzione", {plain, split(1000)}),
            "La produzione non è più in questo stato.");

  // The first production has left the list by now, so this picks another one, of the kind that
  // needs a final control.
  const std::uint32_t controlled = in_progress(true);
  call("produzione_produzione_in_corso::termina_produzione", {controlled, split(50000)});
  EXPECT_EQ(production(controlled).state, store::ProductionState::final_control);
  EXPECT_EQ(published.back()["domains"], json({"produzione"}));
}

TEST_F(Production, OutcomesEndTheControlAndOnlyAPositiveOneEntersTheProduct) {
  const json controls = rows(kControls, {options(), none()});
  ASSERT_GE(controls.size(), 2U);
  const std::uint32_t good = controls[0]["id"], bad = controls[1]["id"];
  const std::string results = R"([["pH","6-8","7"]])";
  // Four ways to miss the shape: text that is not JSON, a row of two texts, a row with a number in
  // place of a text, and an object where an array belongs. The state is checked after them, so
  // none may end the control.
  for (const char* malformed : {"non json", R"([["pH","6-8"]])", R"([["pH","6-8",7]])", R"({"a":1})"}) {
    EXPECT_EQ(refusal("produzione_controllo_qualita::esito_positivo", {good, malformed}, "qualita"),
              "I valori del controllo devono essere un elenco di terne di testi.")
        << malformed;
  }
  EXPECT_EQ(production(good).state, store::ProductionState::final_control);
  const store::Production g = production(good);
  const std::int64_t good_stock = stock(g.article_id);
  call("produzione_controllo_qualita::esito_positivo", {good, results}, "qualita");
  EXPECT_EQ(production(good).state, store::ProductionState::completed);
  // The stock rises by the production's full quantity when the control ends well; nothing has to
  // be typed again at this point.
  EXPECT_EQ(stock(g.article_id), good_stock + g.quantity);
  // The details list the product as an article after a positive outcome and are empty after a
  // negative one, matching what entered the stock.
  const json details = value("produzione_main_page::get_dati_produzione", {good});
  ASSERT_EQ(details["articles"].size(), 1U);
  EXPECT_EQ(details["code"], g.code);

  const store::Production b = production(bad);
  const std::int64_t bad_stock = stock(b.article_id);
  // An empty list of results is accepted. The production ends as completed here too, so the state
  // does not tell a good outcome from a bad one; stock and details do.
  call("produzione_controllo_qualita::esito_negativo", {bad, "[]", json::array()}, "qualita");
  EXPECT_EQ(production(bad).state, store::ProductionState::completed);
  EXPECT_EQ(stock(b.article_id), bad_stock);
  EXPECT_TRUE(value("produzione_main_page::get_dati_produzione", {bad})["articles"].empty());
  EXPECT_EQ(refusal("produzione_controllo_qualita::esito_negativo", {bad, "[]", json::array()}, "qualita"),
            "La produzione non è più in questo stato.");
}

TEST_F(Production, ACorrectionRewritesTheProductMovementOnly) {
  const std::uint32_t id = in_progress(false);
  call("produzione_produzione_in_corso::termina_produzione", {id, split(80000)});
  const store::Production p = production(id);
  const auto bill = store::ProductionStore(*context.db).bom_rows(id);
  const std::int64_t product = stock(p.article_id), component = stock(bill[0].component_id);
  call("produzione_produzione_in_corso::modifica_qta_produzione_conclusa", {id, split(70000)});
  EXPECT_EQ(production(id).quantity, 70000);
  // Correcting 80000 to 70000 takes 10000 off the product. The components keep what the finish
  // consumed, so they are not scaled again.
  EXPECT_EQ(stock(p.article_id), product - 10000);
  EXPECT_EQ(stock(bill[0].component_id), component);
  EXPECT_EQ(refusal("produzione_produzione_in_corso::modifica_qta_produzione_conclusa", {id, split(0)}),
            "La quantità deve essere maggiore di zero.");
}

TEST_F(Production, ALedgerFailureLeavesTheProductionInProgress) {
  const std::uint32_t id = in_progress(false);
  // A product the ledger does not know makes its record fail.
  SQLite::Statement q(context.db->sql(), "UPDATE productions SET article_id = 999999 WHERE id = ?");
  // Writes the unknown article straight into the table, since the aim is a failure deep inside the
  // finish and not a refusal at its start.
  q.bind(1, static_cast<std::int64_t>(id));
  q.exec();
  const std::size_t events = published.size();
  EXPECT_EQ(refusal("produzione_produzione_in_corso::termina_produzione", {id, split(1000)}),
            "Articolo 999999 non trovato");
  // Still in progress means that the state change and the stock record succeed or fail together.
  // Without that, the order would be completed with no stock behind it, and an event would have
  // told the windows so.
  EXPECT_EQ(production(id).state, store::ProductionState::in_progress);
  EXPECT_EQ(published.size(), events);
}

TEST_F(Production, QualityControlsAnswerTheStoredTextAsItIs) {
  const json controls = rows(kControls, {options(), none()});
  std::vector<std::string> texts;
  for (const json& r : controls)
    texts.push_back(value("produzione_controllo_qualita::get_controlli", {r["id"]}).get<std::string>());
  // One stored text is a plain sentence and another contains a quoted "pH". Both must come back as
  // text, so the call may not insist on valid JSON.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "valori da definire con il laboratorio"), texts.end());
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.find("\"pH\"") != std::string::npos; }));
}

TEST_F(Production, OfferedCallsChangeQuantitiesTellProgressAndTheLastControl) {
  constexpr const char* kOrderQuantity = "produzione_ordine_di_produzine::modifica_qta_ordine_di_produzione";
  constexpr const char* kRunningQuantity = "produzione_produzione_in_corso::modifica_qta_produzione_in_corso";
  constexpr const char* kProgress = "produzione_produzione_in_corso::get_progress_data";
  constexpr const char* kLastControl = "produzione_controllo_qualita::get_ultimo_controllo";
  store::ProductionStore store(*context.db);

  // Each quantity change acts on its own state only, above zero, and its bill follows.
  const auto queued = orders()[0]["id"].get<std::uint32_t>();
  const std::uint32_t running = in_progress(false);
  // Each row holds a call, a production in the state it accepts and one in the state it refuses;
  // the same pair is swapped for the second call.
  for (const auto& [path, id, other] :
       {std::tuple{kOrderQuantity, queued, running}, std::tuple{kRunningQuantity, running, queued}}) {
    const std::int64_t before = production(id).quantity;
    const std::int64_t line = store.bom_rows(id).at(0).quantity;
    call(path, {id, split(before * 2)});
    EXPECT_EQ(production(id).quantity, before * 2) << path;
    // Doubling the quantity must double the bill line exactly. A whole factor leaves no rounding
    // to allow for.
    EXPECT_EQ(store.bom_rows(id).at(0).quantity, line * 2) << path;
    EXPECT_EQ(refusal(path, {id, split(0)}), store::kQuantityNotPositive) << path;
    EXPECT_EQ(refusal(path, {other, split(1000)}), store::kStateChanged) << path;
    // Read again after both refusals: the quantity is still the doubled one, so neither the zero
    // nor the call for the other order touched this production.
    EXPECT_EQ(production(id).quantity, before * 2) << path;
  }
  EXPECT_EQ(refusal(kOrderQuantity, {queued, split(1000)}, "qualita"), service::kNotAllowed);

  // Progress: the seconds since the start, no counted units; a queued order has not started.
  const std::int64_t started = *production(running).started_at_ms;
  // 90500 ms after the start must read as 90 seconds: the half second is cut off, not rounded up.
  context.clock.set(0, started + 90'500);
  const json progress = value(kProgress, {running});
  EXPECT_EQ(progress["quantity"].get<std::int64_t>(), production(running).quantity);
  EXPECT_EQ(progress["completed_units"], none());
  EXPECT_EQ(progress["elapsed"], 90);
  // Returns to the real clock. The queued order has no start time, so its elapsed time has to be 0
  // at whatever hour the test runs.
  context.clock.restore();
  EXPECT_EQ(value(kProgress, {queued})["elapsed"], 0);

  // The last control of the article: none before any, then the texts its outcome recorded.
  const auto control = rows(kControls, {options(), none()})[0]["id"].get<std::uint32_t>();
  // Removes the recorded outcomes first, so that "none" is the right answer whatever the demo data
  // held for this article.
  SQLite::Statement clear(context.db->sql(), "DELETE FROM production_outcomes");
  clear.exec();
  EXPECT_EQ(value(kLastControl, {control}), none());
  const std::string results = R"([["pH","6-8","7"]])";
  call("produzione_controllo_qualita::esito_positivo", {control, results});
  EXPECT_EQ(value(kLastControl, {control}), some(results));
  // An unknown id gets the same text as a production whose state has changed.
  EXPECT_EQ(refusal(kLastControl, {999999}), store::kStateChanged);
}

// --- new orders and their start ---

constexpr const char* kBills = "produzione_ordine_di_produzine::get_formule";
constexpr const char* kPlantChoices = "produzione_ordine_di_produzine::get_impianti";
constexpr const char* kNewOrder = "produzione_ordine_di_produzine::nuovo_ordine_di_produzione";
constexpr const char* kStart = "produzione_ordine_di_produzine::avvia_produzione";
constexpr const char* kTick = "produzione_main_page::set_check_value";
// The demo's cream: bill 2673 is short of two components at the plants' store, bill 2674 is not.
constexpr std::uint32_t kCream = 7904, kShortBill = 2673, kSpareBill = 2674;
// Quantities are counted in thousandths of a unit, so this is 1000 units.
constexpr std::int64_t kThousand = 1000 * 1000;
// 16 December 2026, 09:30 UTC.
constexpr std::int64_t kNow = 1797413400000;

class ProductionOrders : public Production {
 protected:
  // A fixed moment makes the lot numbers, which contain the date, and the start times predictable.
  ProductionOrders() { context.clock.set(0, kNow); }

  // The choice id of a plant among a bill's choices.
  std::uint32_t choice(std::uint32_t bill, const std::string& plant) {
    // Choice ids belong to a bill and a plant together, so they are looked up by the plant's name
    // and cannot be reused for another bill.
    for (const json& c : value(kPlantChoices, {bill}))
      if (c["1"] == plant) return c["0"].get<std::uint32_t>();
    ADD_FAILURE() << plant << " is no choice of bill " << bill;
    return 0;
  }
  // The answer is the list of missing components, not the new order's id; the tests find the order
  // afterwards with last_queued.
  json order(std::uint32_t choice_id, std::int64_t quantity, const std::string& notes = "") {
    return value(kNewOrder, {choice_id, quantity, notes});
  }
  // The newest queued order of a plant.
  std::uint32_t last_queued(std::uint32_t plant) {
    // Works because new orders join the end of their plant's queue. It must be read right after
    // the order, as a later one for the same plant would take that place, and the list may not be
    // empty.
    return orders(some(plant)).back()["id"].get<std::uint32_t>();
  }
  // Runs as the planner and not as "admin", the user of value, because submit and cancel act on
  // the session under the planner's id. The result is an agent document, so it needs a second
  // decoding after the message itself.
  json start(std::uint32_t id) {
    const service::Outcome o = run(kStart, {id}, "pianificatore");
    EXPECT_EQ(o.type, service::Outcome::Type::value) << o.message;
    if (o.type != service::Outcome::Type::value) return nullptr;
    const auto r = flatweave::read_message(o.body, service_catalog().find(kStart)->result);
    EXPECT_TRUE(r.ok) << r.error.message;
    return service::agent_document::decode(r.value);
  }
  // The id and version come from the document passed in, so each step's answer is handed to the
  // next step; keeping the first one would send an old version.
  json submit(const json& session, const std::string& operation, const json& input) {
    return store::runtime_agents::submit(*context.db, session["id"], user_id("pianificatore"),
                                         session["version"].get<std::uint64_t>(), operation, input);
  }
  std::uint32_t user_id(const std::string& name) { return store::users::find(*context.db, name)->id; }
  // How each start of a production ended, with what was typed.
  std::vector<std::pair<std::string, json>> starts(std::uint32_t id) {
    // Read straight from the table. Ordering by rowid gives the starts in the order they were
    // stored, so back() is the latest attempt.
    SQLite::Statement q(
        context.db->sql(),
        "SELECT outcome, inputs FROM production_starts WHERE production_id = ? ORDER BY rowid");
    q.bind(1, static_cast<std::int64_t>(id));
    std::vector<std::pair<std::string, json>> out;
    while (q.executeStep())
      out.emplace_back(q.getColumn(0).getString(), json::parse(q.getColumn(1).getString()));
    return out;
  }
};

TEST_F(ProductionOrders, BillsAndPlantChoicesFollowTheArticleAndTheBillConfiguration) {
  EXPECT_EQ(
      value(kBills, {kCream}),
      json::parse(R"([{"0": 2673, "1": "Distinta principale"}, {"0": 2674, "1": "Confezione espositore"}])"));
  const json short_plants = value(kPlantChoices, {kShortBill});
  ASSERT_EQ(short_plants.size(), 2U);
  EXPECT_EQ(short_plants[0]["1"], "Linea 1");
  EXPECT_EQ(short_plants[1]["1"], "Linea 2");
  // One choice per bill and plant, the same on every read, another for the same plant on another bill.
  EXPECT_EQ(value(kPlantChoices, {kShortBill}), short_plants);
  // Both bills offer Linea 1, yet under different ids, so a choice alone tells which bill was
  // meant when an order is created.
  EXPECT_NE(choice(kSpareBill, "Linea 1"), choice(kShortBill, "Linea 1"));
  // A bill no plant is configured for offers none; an article without bills has none.
  EXPECT_TRUE(value(kPlantChoices, {2661}).empty());
  EXPECT_TRUE(value(kBills, {1}).empty());
}

TEST_F(ProductionOrders, ANewOrderQueuesLastWithADailyLotItsBillAndTheShortages) {
  const std::size_t queued = orders(some(1)).size();
  const json shortages = order(choice(kShortBill, "Linea 1"), kThousand, "Prima prova");
  EXPECT_EQ(shortages,
            json({"BUL00169 Bulk latte solare pelli sensibili lotto 200 kg - versione 4",
                  "ETI00367 Etichetta in carta patinata con codice lotto 70x120 mm - versione 5"}));
  EXPECT_EQ(published.back()["domains"], json({"produzione"}));
  const json plant1 = orders(some(1));
  ASSERT_EQ(plant1.size(), queued + 1);
  const store::Production made = production(plant1.back()["id"]);
  EXPECT_EQ(made.bom_id, kShortBill);
  EXPECT_EQ(made.quantity, kThousand);
  EXPECT_EQ(made.notes, "Prima prova");
  // The lot is built from the date, 261216 for 16 December 2026, and a number that starts at 001
  // for the day.
  EXPECT_EQ(made.lot, "L261216-001");
  const auto bill = store::ProductionStore(*context.db).bom_rows(made.id);
  ASSERT_EQ(bill.size(), 5U);
  EXPECT_EQ(bill[0].quantity, 250 * 1000);  // 0.250 per unit
  EXPECT_EQ(bill[1].quantity, kThousand);
  // The spare bill: nothing short. The day's second order takes the next number.
  EXPECT_TRUE(order(choice(kSpareBill, "Linea 3"), kThousand).empty());
  // The counter belongs to the day and not to the plant: this order is on Linea 3, and the earlier
  // one was on Linea 1.
  EXPECT_EQ(production(last_queued(3)).lot, "L261216-002");
}

// Exact halves go to the even neighbour. At 25 thousandths per unit, 500 gives 12.5 and becomes
// 12, 1500 gives 37.5 and becomes 38, 2500 gives 62.5 and becomes 62, while 1000 gives exactly 25.
// Rounding halves up would give 13 and 63. The finish uses a different rule, so the two should not
// be merged without care.
TEST_F(ProductionOrders, BillRowsRoundHalfToEven) {
  // Bill 2674's carton counts 0.025 per unit.
  for (const auto& [quantity, expected] :
       {std::pair<std::int64_t, std::int64_t>{500, 12}, {1500, 38}, {2500, 62}, {1000, 25}}) {
    order(choice(kSpareBill, "Linea 4"), quantity);
    EXPECT_EQ(store::ProductionStore(*context.db).bom_rows(last_queued(4))[0].quantity, expected) << quantity;
  }
}

TEST_F(ProductionOrders, RefusedOrdersWriteNothing) {
  // Taken while Linea 2 is still offered, so it can be sent later as an outdated choice, the way
  // an open window would.
  const std::uint32_t linea2 = choice(kShortBill, "Linea 2");
  const json before = orders();
  const std::size_t events = published.size();
  for (const std::int64_t bad : {std::int64_t{0}, std::int64_t{-1000}})
    EXPECT_EQ(refusal(kNewOrder, {linea2, bad, ""}), "La quantità deve essere maggiore di zero.") << bad;
  EXPECT_EQ(refusal(kNewOrder, {999, kThousand, ""}),
            "Impianto non più disponibile per questa distinta base.");
  // The machines area drops Linea 2 from the bill meanwhile.
  store::MachineStore(*context.db).save_bom_plants(kShortBill, {{1, {}}});
  // The id was valid when it was read. The refusal shows that the bill's plants are checked again
  // at the moment of ordering, not just when the choices are listed.
  EXPECT_EQ(refusal(kNewOrder, {linea2, kThousand, ""}),
            "Impianto non più disponibile per questa distinta base.");
  EXPECT_EQ(orders(), before);
  EXPECT_EQ(published.size(), events);
  // Without the flag the session refuses.
  EXPECT_EQ(refusal(kNewOrder, {linea2, kThousand, ""}, "qualita"), service::kNotAllowed);
}

// A bill line of more than one unit per unit makes a row larger than the order: one that would pass 64
// bits refuses the quantity that asks for it instead of storing a row cut to a wrong count (a line of two
// to three units per unit wraps to a positive one).
TEST_F(ProductionOrders, AQuantityWhoseBillRowsPassTheLargestQuantityIsRefused) {
  // The spare bill's carton, 2.5 per unit.
  SQLite::Statement carton(context.db->sql(),
                           "UPDATE article_bom_lines SET quantity = 2500 WHERE id = (SELECT id FROM "
                           "article_bom_lines WHERE bom_id = ? ORDER BY position, id LIMIT 1)");
  carton.bind(1, static_cast<std::int64_t>(kSpareBill));
  // Exactly one line must have changed. If none had, the bill would stay at its small ratio and
  // the quantities below would be accepted.
  ASSERT_EQ(carton.exec(), 1);
  const std::uint32_t linea4 = choice(kSpareBill, "Linea 4");
  // An ordinary amount goes through with the changed bill: 1000000 at 2.5 per unit makes a row of
  // 2500000. It also provides the queued order that the second case tries to enlarge.
  order(linea4, kThousand);
  const std::uint32_t queued = last_queued(4);
  // At 2.5 per unit the row would be about 2.3e19, beyond the limit of about 9.2e18. Cut to 64
  // bits it would wrap to about 4.6e18, a positive number that a check for negative results would
  // let through.
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* name;
    const char* path;
    std::vector<json> arguments;
  };
  // The two calls take the quantity in different forms, a plain integer for a new order and two
  // halves for a change, yet must give the same refusal.
  const std::vector<Case> cases = {
      {"a new order", kNewOrder, {linea4, kLargest, ""}},
      {"a queued order's change",
       "produzione_ordine_di_produzine::modifica_qta_ordine_di_produzione",
       {queued, split(kLargest)}},
  };
  const json before = orders();
  // The order list does not prove that the bill rows are intact, so they are kept here and
  // compared one by one after the refusals.
  const auto rows = store::ProductionStore(*context.db).bom_rows(queued);
  for (const Case& k : cases)
    EXPECT_EQ(refusal(k.path, k.arguments), "La quantità è troppo grande per la distinta base.") << k.name;
  EXPECT_EQ(orders(), before);
  const auto after = store::ProductionStore(*context.db).bom_rows(queued);
  ASSERT_EQ(after.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(after[i].quantity, rows[i].quantity) << i;
}

TEST_F(ProductionOrders, EachPlantStartsByItsOwnFlow) {
  // Linea 1 asks the operator and the raw material's lot.
  order(choice(kShortBill, "Linea 1"), kThousand);
  const std::uint32_t first = last_queued(1);
  // This plant's session goes from "pending" through "form" to "complete", and the order stays
  // queued until the last step.
  json session = start(first);
  EXPECT_EQ(session["phase"], "pending");
  session = submit(session, "start", nullptr);
  ASSERT_EQ(session["phase"], "form");
  const std::size_t events = published.size();
  // Nothing filled in, an empty operator, a missing lot and a lot of the wrong form. Each must be
  // refused on its own.
  for (const json& bad :
       {json::object(), json({{"operatore", ""}, {"lottoMateriaPrima", "MP2412-045"}}),
        json({{"operatore", "Rossi"}}), json({{"operatore", "Rossi"}, {"lottoMateriaPrima", "X1"}})}) {
    EXPECT_THROW(submit(session, "submit", bad), store::Refusal) << bad;
  }
  EXPECT_EQ(production(first).state, store::ProductionState::queued);
  // Moves the clock while the form is open, so the start time can be told apart: it must be that
  // of the last step, not of the opening.
  context.clock.set(0, kNow + 60'000);
  // Submits with the version the session had before the refusals, so a refused form leaves the
  // session ready for another try.
  session = submit(session, "submit", {{"operatore", "Rossi"}, {"lottoMateriaPrima", "MP2412-045"}});
  EXPECT_EQ(session["phase"], "complete");
  const store::Production started = production(first);
  EXPECT_EQ(started.state, store::ProductionState::in_progress);
  EXPECT_EQ(started.started_at_ms, kNow + 60'000);
  // One event in all: the four refused forms announced nothing, and the accepted one did so once.
  EXPECT_EQ(published.size(), events + 1);
  EXPECT_EQ(starts(first), (std::vector<std::pair<std::string, json>>{
                               {"complete", {{"operatore", "Rossi"}, {"lottoMateriaPrima", "MP2412-045"}}}}));
  // Linea 2 completes at the opening; Linea 3 on "start"; Linea 4 fails and stays queued.
  order(choice(kShortBill, "Linea 2"), kThousand);
  const std::uint32_t second = last_queued(2);
  // Opening the session is already enough here; no submit follows, and the order is in progress
  // when start returns.
  EXPECT_EQ(start(second)["phase"], "complete");
  EXPECT_EQ(production(second).state, store::ProductionState::in_progress);
  order(choice(kSpareBill, "Linea 3"), kThousand);
  const std::uint32_t third = last_queued(3);
  session = start(third);
  EXPECT_EQ(session["phase"], "pending");
  EXPECT_EQ(production(third).state, store::ProductionState::queued);
  EXPECT_EQ(submit(session, "start", nullptr)["phase"], "complete");
  EXPECT_EQ(production(third).state, store::ProductionState::in_progress);
  order(choice(kSpareBill, "Linea 4"), kThousand);
  const std::uint32_t fourth = last_queued(4);
  // A failed start is an answer with the phase "failed" and a title to show, not a thrown refusal,
  // so the attempt is recorded while the order stays in the queue.
  const json failed = submit(start(fourth), "start", nullptr);
  EXPECT_EQ(failed["phase"], "failed");
  EXPECT_EQ(failed["view"]["title"], "Avvio non riuscito: la riempitrice non risponde.");
  EXPECT_EQ(production(fourth).state, store::ProductionState::queued);
  EXPECT_EQ(starts(fourth).back().first, "failed");
  // A started order is not started again.
  EXPECT_EQ(refusal(kStart, {second}), "L'ordine non è più in coda: è già stato avviato o rimosso.");
}

TEST_F(ProductionOrders, ACancelledStartLeavesTheOrderQueuedAndALaterOneFindsItStarted) {
  order(choice(kShortBill, "Linea 1"), kThousand);
  const std::uint32_t id = last_queued(1);
  // The session is at its open form when it is cancelled, so the cancellation is tested halfway
  // and not before the first step.
  const json cancelled = submit(start(id), "start", nullptr);
  store::runtime_agents::cancel(*context.db, cancelled["id"], user_id("pianificatore"));
  EXPECT_EQ(production(id).state, store::ProductionState::queued);
  EXPECT_EQ(starts(id).back().first, "cancelled");
  // Two starts at once: the second to complete finds the order gone from the queue and stays open.
  const json one = submit(start(id), "start", nullptr);
  const json two = submit(start(id), "start", nullptr);
  const json input = {{"operatore", "Bianchi"}, {"lottoMateriaPrima", "MP2412-046"}};
  EXPECT_EQ(submit(one, "submit", input)["phase"], "complete");
  // The order was queued when this form opened, so the state has to be checked again at the last
  // step. Without that it would be started twice.
  EXPECT_THROW(submit(two, "submit", input), store::Refusal);
  EXPECT_EQ(store::runtime_agents::session(*context.db, two["id"], user_id("pianificatore"))["phase"],
            "form");
}

// The form's last step starts the order under the start right as the store holds it then: a right taken
// away while the form is open refuses the start and leaves the order queued with its form open.
TEST_F(ProductionOrders, TheFormsLastStepStartsOnlyUnderTheStartRightHeldThen) {
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    bool starts;
  };
  // The second case removes the start right but leaves the right to manage orders, which shows
  // that the neighbouring right is not enough to finish a start.
  const std::vector<Case> cases = {
      {"right kept", {"produzione.LIST", "produzione.AVVIA_PRODUZIONE"}, true},
      {"right taken away", {"produzione.LIST", "produzione.ORDINE_DI_PRODUZIONE"}, false},
      {"no right left", {}, false},
  };
  const json input = {{"operatore", "Rossi"}, {"lottoMateriaPrima", "MP2412-045"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ::peer::testing::set_stored_flags(
        context, user_id("pianificatore"),
        {"produzione.LIST", "produzione.ORDINE_DI_PRODUZIONE", "produzione.AVVIA_PRODUZIONE"});
    // The full rights were just restored because the case before may have taken them away, and
    // both creating the order and opening its start need them.
    order(choice(kShortBill, "Linea 1"), kThousand);
    const std::uint32_t id = last_queued(1);
    const json form = submit(start(id), "start", nullptr);
    ASSERT_EQ(form["phase"], "form");
    ::peer::testing::set_stored_flags(context, user_id("pianificatore"), k.flags);
    // Counted after the order is created and the form is open, so that the difference measures the
    // last step alone.
    const std::size_t events = published.size();
    if (k.starts) {
      EXPECT_EQ(submit(form, "submit", input)["phase"], "complete");
      EXPECT_EQ(production(id).state, store::ProductionState::in_progress);
      EXPECT_EQ(published.size(), events + 1);
      continue;
    }
    // Uses try and catch instead of EXPECT_THROW because the message matters: it must be the
    // permission refusal and not, say, a complaint about the form.
    try {
      submit(form, "submit", input);
      ADD_FAILURE() << "the start went on without its right";
    } catch (const store::Refusal& r) {
      EXPECT_EQ(r.message, service::kNotAllowed);
    }
    EXPECT_EQ(production(id).state, store::ProductionState::queued);
    EXPECT_EQ(published.size(), events);
    EXPECT_EQ(store::runtime_agents::session(*context.db, form["id"], user_id("pianificatore"))["phase"],
              "form");
    // The attempt keeps its "open" entry, neither failed nor cancelled, so the same form could
    // still be completed once the right returns.
    EXPECT_EQ(starts(id).back().first, "open");
  }
}

TEST_F(ProductionOrders, TicksNeedTheQualityFlagAndAnOpenProduction) {
  const std::uint32_t running = in_progress(false);
  const auto row = store::ProductionStore(*context.db).bom_rows(running).at(0);
  // Sends the opposite of the stored value, so the test works whichever way the demo row is
  // ticked.
  call(kTick, {row.id, !row.checked}, "qualita");
  EXPECT_EQ(store::ProductionStore(*context.db).bom_rows(running).at(0).checked, !row.checked);
  EXPECT_EQ(published.back()["domains"], json({"produzione"}));
  const std::uint32_t done = completed(none(), none(), none(), none(), none())[0]["id"];
  const auto closed = store::ProductionStore(*context.db).bom_rows(done).at(0);
  // The planner is the user here and gets past the permission check, so this refusal comes from
  // the production being completed. The tick is read again to show that it did not move.
  EXPECT_EQ(refusal(kTick, {closed.id, !closed.checked}),
            "La produzione è conclusa: la distinta non si modifica più.");
  EXPECT_EQ(store::ProductionStore(*context.db).bom_rows(done).at(0).checked, closed.checked);
  EXPECT_EQ(refusal(kTick, {999999, true}), "Riga di distinta 999999 non trovata");
  // The user without the quality flag is refused before the store.
  EXPECT_EQ(refusal(kTick, {row.id, row.checked}, "magazzino"), service::kNotAllowed);
}

TEST_F(ProductionOrders, TheLongBillOrdersItsTwentyFiveComponents) {
  // Finds the article by its code, so the test does not depend on the id the demo data gives it.
  SQLite::Statement q(context.db->sql(), "SELECT id FROM articles WHERE code = 'PFV00005'");
  ASSERT_TRUE(q.executeStep());
  const auto article = static_cast<std::uint32_t>(q.getColumn(0).getInt64());
  const json bills = value(kBills, {article});
  ASSERT_FALSE(bills.empty());
  EXPECT_EQ(bills.back()["1"], "Cofanetto linea completa");
  const auto bill = bills.back()["0"].get<std::uint32_t>();
  const json plants = value(kPlantChoices, {bill});
  ASSERT_EQ(plants.size(), 2U);
  EXPECT_EQ(plants[0]["1"], "Linea 2");
  EXPECT_EQ(plants[1]["1"], "Linea 3");
  // Two units, a small order on purpose: a component with a tiny share per unit is the first to
  // round down to nothing, and the loop below requires each row to stay above zero.
  order(choice(bill, "Linea 2"), 2 * 1000);
  const std::uint32_t made = last_queued(2);
  EXPECT_EQ(production(made).bom_id, bill);
  const auto rows = store::ProductionStore(*context.db).bom_rows(made);
  ASSERT_EQ(rows.size(), 25U);
  std::set<std::uint32_t> components;
  for (const auto& r : rows) {
    components.insert(r.component_id);
    EXPECT_GT(r.quantity, 0) << r.code;
  }
  // The set drops repeats, so 25 entries from 25 rows prove that no component was written twice in
  // place of another.
  EXPECT_EQ(components.size(), 25U);
}

}  // namespace
}  // namespace peer::testing
