#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/production/handlers.h"
#include "flatweave/message.h"
#include "store/machines.h"
#include "store/production.h"
#include "store/stock_ledger.h"
#include "store/users.h"
#include "test_catalog.h"

namespace peer::testing {
namespace {

using nlohmann::json;

json some(json v) { return {{"variant", "Some"}, {"value", std::move(v)}}; }
json none() { return {{"variant", "None"}}; }
json options(std::uint32_t order = 0) { return {{"order_by", order}}; }
json split(std::int64_t q) {
  const auto bits = static_cast<std::uint64_t>(q);
  return {{"upper", static_cast<std::uint32_t>(bits >> 32)}, {"lower", static_cast<std::uint32_t>(bits)}};
}
std::int64_t quantity_of(const json& row) {
  return static_cast<std::int64_t>(row["quantity"]["upper"].get<std::uint64_t>() << 32 |
                                   row["quantity"]["lower"].get<std::uint64_t>());
}

const service::Catalog& service_catalog() {
  static const auto catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  return *catalog;
}

constexpr const char* kOrders = "produzione_main_page::ordini_di_produzione";
constexpr const char* kInProgress = "produzione_main_page::produzioni_in_corso";
constexpr const char* kControls = "produzione_main_page::controllo_qualita_in_corso";
constexpr const char* kCompleted = "produzione_main_page::produzioni_concluse";

class Production : public ::testing::Test {
 protected:
  Production() {
    load_demo(context);
    areas::add_production_handlers(handlers);
    subscription = context.events.subscribe([this](const json& e) { published.push_back(e); });
  }
  ~Production() override { context.events.unsubscribe(subscription); }

  service::Outcome run(const std::string& path, const std::vector<json>& args, const std::string& user) {
    const app::User u = *store::users::find(*context.db, user);
    if (!handlers.allows(path, u))
      return service::Outcome::error(tavix::ErrorCode::handler, service::kNotAllowed);
    service::CallContext c{*service_catalog().find(path), args, u, context, 4194304};
    return handlers.dispatch(c);
  }

  void call(const std::string& path, const std::vector<json>& args,
            const std::string& user = "pianificatore") {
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
    EXPECT_EQ(page.value.at("total"), out.size());
    return out;
  }
  json orders(json plant = none()) { return rows(kOrders, {options(), std::move(plant)}); }
  json completed(json plant, json from, json to, json article, json lot) {
    return rows(kCompleted, {options(), std::move(plant), std::move(from), std::move(to), std::move(article),
                             std::move(lot)});
  }

  store::Production production(std::uint32_t id) { return *store::ProductionStore(*context.db).find(id); }
  std::int64_t stock(std::uint32_t article) { return store::StockLedger(*context.db).quantity_at(article); }

  // The first production in progress of the quality-control type.
  std::uint32_t in_progress(bool final_control) {
    for (const json& r : rows(kInProgress, {options(), none()})) {
      if ((r["quality_control_type"] == store::kFinalQualityControl) == final_control)
        return r["id"].get<std::uint32_t>();
    }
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
  EXPECT_EQ(all[10]["plant"], "Linea 2");
  EXPECT_EQ(completed(none(), none(), none(), none(), none()).size(), 2000U);
}

TEST_F(Production, SortCodesOrderTheListsAndAnUnknownCodeIsRefused) {
  const json desc = rows(kOrders, {options(4), none()});
  const json asc = rows(kOrders, {options(3), none()});
  ASSERT_EQ(desc.size(), asc.size());
  EXPECT_GE(desc.front()["code"].get<std::string>(), desc.back()["code"].get<std::string>());
  EXPECT_LE(asc.front()["code"].get<std::string>(), asc.back()["code"].get<std::string>());
  // "Ora fine": the completed list sorts by completion time, newest first for 20.
  const json ended = rows(kCompleted, {options(20), none(), none(), none(), none(), none()});
  ASSERT_EQ(ended.size(), 2000U);
  for (const std::size_t k : {std::size_t{0}, std::size_t{500}, std::size_t{1997}}) {
    EXPECT_GE(*production(ended[k]["id"]).completed_at_ms, *production(ended[k + 1]["id"]).completed_at_ms)
        << k;
  }
  // The completion without a time comes last.
  EXPECT_EQ(ended.back()["completed_at"]["low"], 0);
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
  const json by_lot = completed(none(), none(), none(), none(), some(lower));
  ASSERT_EQ(by_lot.size(), 1U);
  EXPECT_EQ(by_lot[0]["id"], sample["id"]);
  const store::Production p = production(sample["id"].get<std::uint32_t>());
  const std::uint32_t day = store::packed_date_of(*p.completed_at_ms);
  const json that_day = completed(none(), some(day), some(day), none(), none());
  ASSERT_FALSE(that_day.empty());
  for (const json& r : that_day)
    EXPECT_EQ(r["completed_at"]["low"].get<std::uint32_t>() >> 17,
              sample["completed_at"]["low"].get<std::uint32_t>() >> 17);
  const json by_article = completed(some(p.plant_id), none(), none(), some(p.article_id), none());
  ASSERT_FALSE(by_article.empty());
  for (const json& r : by_article) {
    EXPECT_EQ(r["code"], p.code);
    EXPECT_EQ(r["plant"], p.plant);
  }
  EXPECT_TRUE(completed(none(), none(), none(), none(), some("%")).empty());
}

TEST_F(Production, MovesSwapWithinThePlantQueueAndStopAtItsEnds) {
  const json plant1 = orders(some(1));
  const std::uint32_t first = plant1[0]["id"], second = plant1[1]["id"], last = plant1.back()["id"];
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
  for (const std::int64_t bad :
       {std::int64_t{0}, std::int64_t{100000}, std::int64_t{150000}, std::int64_t{-5}}) {
    EXPECT_EQ(refusal("produzione_ordine_di_produzine::dividi_ordine_di_produzione", {id, split(bad)}),
              "La quantità deve essere maggiore di zero e minore di quella dell'ordine.")
        << bad;
  }
  EXPECT_EQ(orders(some(1)), plant1);
  call("produzione_ordine_di_produzine::dividi_ordine_di_produzione", {id, split(40000)});
  const json after = orders(some(1));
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
  call("produzione_main_page::set_note", {running, "riga uno\nriga due"}, "operatore");
  EXPECT_EQ(production(running).notes, "riga uno\nriga due");
  const std::uint32_t queued = orders()[5]["id"];
  call("produzione_ordine_di_produzine::elimina_ordine_di_produzione", {queued});
  EXPECT_EQ(orders().size(), 39U);
  EXPECT_EQ(refusal("produzione_ordine_di_produzine::elimina_ordine_di_produzione", {queued}), changed);
}

TEST_F(Production, FinishingCompletesOrSendsToControlAndRecordsOneProductionOperation) {
  const std::uint32_t plain = in_progress(false);
  const store::Production before = production(plain);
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
  const std::int64_t used = (bill[0].quantity * 95000 + before.quantity / 2) / before.quantity;
  EXPECT_EQ(stock(bill[0].component_id), component_stock - used);
  const auto op =
      store::StockLedger(*context.db).operation({*done.operation_id, store::OperationKind::production});
  ASSERT_TRUE(op);
  EXPECT_EQ(op->target_id, plain);
  EXPECT_EQ(op->movements[0].location_id, *store::MachineStore(*context.db).plant_location(done.plant_id));
  EXPECT_EQ(published.back()["domains"], json({"produzione", "giacenze"}));
  // A second finish is a row moved on already.
  EXPECT_EQ(refusal("produzione_produzione_in_corso::termina_produzione", {plain, split(1000)}),
            "La produzione non è più in questo stato.");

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
  EXPECT_EQ(stock(g.article_id), good_stock + g.quantity);
  const json details = value("produzione_main_page::get_dati_produzione", {good});
  ASSERT_EQ(details["articles"].size(), 1U);
  EXPECT_EQ(details["code"], g.code);

  const store::Production b = production(bad);
  const std::int64_t bad_stock = stock(b.article_id);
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
  EXPECT_EQ(stock(p.article_id), product - 10000);
  EXPECT_EQ(stock(bill[0].component_id), component);
  EXPECT_EQ(refusal("produzione_produzione_in_corso::modifica_qta_produzione_conclusa", {id, split(0)}),
            "La quantità deve essere maggiore di zero.");
}

TEST_F(Production, ALedgerFailureLeavesTheProductionInProgress) {
  const std::uint32_t id = in_progress(false);
  // A product the ledger does not know makes its record fail.
  SQLite::Statement q(context.db->sql(), "UPDATE productions SET article_id = 999999 WHERE id = ?");
  q.bind(1, static_cast<std::int64_t>(id));
  q.exec();
  const std::size_t events = published.size();
  EXPECT_EQ(refusal("produzione_produzione_in_corso::termina_produzione", {id, split(1000)}),
            "Articolo 999999 non trovato");
  EXPECT_EQ(production(id).state, store::ProductionState::in_progress);
  EXPECT_EQ(published.size(), events);
}

TEST_F(Production, QualityControlsAnswerTheStoredTextAsItIs) {
  const json controls = rows(kControls, {options(), none()});
  std::vector<std::string> texts;
  for (const json& r : controls)
    texts.push_back(value("produzione_controllo_qualita::get_controlli", {r["id"]}).get<std::string>());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "valori da definire con il laboratorio"), texts.end());
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.find("\"pH\"") != std::string::npos; }));
}

}  // namespace
}  // namespace peer::testing
