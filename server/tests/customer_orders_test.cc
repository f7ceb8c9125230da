/*
 * Drives the customer order and shipment endpoints by path, the way a form would, and checks the
 * result in the lists, the stored order and the stock ledger. The fixture builds valid orders and
 * shipments from data the endpoints return, and tests then change single values of them. Inserts
 * are followed by newest(), which is how a test learns the id of the order it made. Refusal tests
 * compare contents() before and after, so a refused call that wrote something is caught.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "areas/customer_orders/handlers.h"
#include "lookups_fixture.h"
#include "store/customer_orders.h"
#include "store/stock_ledger.h"

// Customer orders and shipments against the demo store: saves and their refusals, the status that
// shipments give an order, and the ledger operation behind each shipment.
namespace peer::service::lookup_tests {
namespace {

json options(std::uint32_t order = 0) { return {{"order_by", order}}; }
json any_period() { return {{"from", none()}, {"to", none()}}; }

class CustomerOrders : public Lookups {
 protected:
  // The base class is built first, so handlers and context exist by the time this area's handlers
  // are added.
  CustomerOrders() { areas::add_customer_orders_handlers(handlers, context); }

  // Quantities are integers scaled by 10^3, so 2 units travel as 2000.
  std::int64_t unit() const { return 1000; }  // the demo's quantity scale is 3

  // A new order of customer 1 with one line of each given article id (quantity in units).
  json new_order(const std::vector<std::pair<std::uint32_t, std::int64_t>>& lines) {
    // Location, agent and terms are read from customer 1 itself, because an order whose location
    // or agent belongs to someone else is refused.
    const json site = call("clienti_select::get_sedi_cliente", {1})[0].at("0");
    const json agent = call("clienti_select::get_agenti_cliente", {1})[0].at("0");
    const json terms = call("ordini_da_cliente_form::get_info_cliente", {1});
    json articles = json::array();
    for (const auto& [article, quantity] : lines) {
      // Takes whole units and scales them here, unlike shipment(), whose quantities arrive already
      // scaled. The three discounts of 10 apply one after the other: 100 becomes 90, then 81, then
      // 72.9 per unit.
      articles.push_back({{"quantity", quantity * unit()},
                          {"taxable_list_price", 100.0},
                          {"discount_1", 10.0},
                          {"discount_2", 10.0},
                          {"discount_3", 10.0},
                          {"agent_commission", 3.0},
                          {"id", none()},
                          {"article_id", article},
                          {"vat_id", 1},
                          {"gift_with_recourse", 0},
                          {"gift_without_recourse", 0}});
    }
    // Dates pack the year above bit 9, the month in bits 5 to 8 and the day in the low five bits,
    // so order_date is 1 December 2026. A date of 0 means none: it is fine for the expected
    // delivery but refused for the order date.
    return {{"notes", "prova"},
            {"articles", articles},
            {"cash_discount", terms.at("cash_discount")},
            {"id", none()},
            {"customer_id", 1},
            {"location_id", site},
            {"agent_id", agent},
            {"transport_type_id", terms.at("transport_type_id")},
            {"payment_method_id", terms.at("payment_method_id")},
            {"order_date", (2026 << 9) | (12 << 5) | 1},
            {"expected_delivery_date", 0},
            {"status", 2}};
  }

  // Returns the first n article ids that customer 1 can order, or fewer if the list ends sooner. n
  // must be at least 1: the size is compared after an id is added, so 0 would never match and the
  // whole list would come back.
  std::vector<std::uint32_t> for_sale(std::size_t n) {
    std::vector<std::uint32_t> out;
    for (const json& o : call("ordini_da_cliente_form::get_articoli_cliente", {1, none()})) {
      out.push_back(o.at("article_id").get<std::uint32_t>());
      if (out.size() == n) break;
    }
    return out;
  }

  // The newest order: the highest number first.
  json newest() {
    // No filter is set, so this finds a test's own order because a fresh insert takes the highest
    // number.
    return table("ordini_da_cliente_main_page::get_ordini",
                 {options(4), "", none(), none(), any_period()})[0];
  }
  // The order's shipments, the latest first.
  json shipments_of(const json& order) {
    // Filters by the order's number, not its id. The default sort lists the oldest shipment first,
    // hence the reversal below.
    json rows = table("ordini_da_cliente_main_page::get_scarichi",
                      {options(), "", none(), some(order.at("number")), any_period()});
    std::reverse(rows.begin(), rows.end());
    return rows;
  }

  // Builds a shipment from location 1 whose quantities match by position the lines that
  // get_articoli returns for the order. Lines with nothing left are missing from that list, so
  // later shipments need fewer quantities; one too many makes at() throw.
  json shipment(std::uint32_t order, const std::vector<std::int64_t>& quantities) {
    const json lines = call("ordini_da_cliente_scarico::get_articoli", {order});
    json articles = json::array();
    for (std::size_t i = 0; i < quantities.size(); ++i)
      articles.push_back(
          {{"quantity", quantities[i]}, {"order_detail_id", lines.at(i).at("order_detail_id")}});
    return {{"document_number", "DDT 1"},
            {"articles", articles},
            {"order_id", order},
            {"location_id", 1},
            {"document_type_id", 1},
            {"document_date", (2026 << 9) | (12 << 5) | 5},
            {"shipment_date", (2026 << 9) | (12 << 5) | 5}};
  }
};

TEST_F(CustomerOrders, TheDemoHasOrdersOfEveryStatusAndShipmentsOnTheLedgersOperations) {
  const json orders =
      table("ordini_da_cliente_main_page::get_ordini", {options(16), "", none(), none(), any_period()});
  EXPECT_GT(orders.size(), 3500u);
  std::set<int> statuses;
  for (const json& o : orders) statuses.insert(o.at("status").get<int>());
  // Comparing sets demands both that the seven statuses occur and that no other one does.
  EXPECT_EQ(statuses, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(table("ordini_da_cliente_main_page::get_ordini_da_convalidare", {options(), ""}).size(), 12u);
  const json shipments =
      table("ordini_da_cliente_main_page::get_scarichi", {options(), "", none(), none(), any_period()});
  ASSERT_FALSE(shipments.empty());
  const std::uint32_t id = shipments[0].at("shipment_id");
  // A ledger operation is found by the shipment's id together with its kind, and its target_id
  // must lead back to the same shipment.
  const auto op = store::StockLedger(*context.db).operation({id, store::OperationKind::customer_shipment});
  ASSERT_TRUE(op);
  EXPECT_EQ(op->target_id, id);
}

TEST_F(CustomerOrders, AnInsertKeepsItsStatusAndTheTaxableTotalLeavesGiftsOut) {
  const auto articles = for_sale(2);
  json order = new_order({{articles[0], 2}, {articles[1], 1}});
  // Makes the second line a gift, which must drop out of the total. What remains is 2 units at
  // 72.9, or 145.8; counting the gift would give 218.7.
  order["articles"][1]["gift_with_recourse"] = 1;
  // Empties the recorded events so that index 0 below is the one this insert publishes.
  published.clear();
  call("ordini_da_cliente_form::insert_ordine_da_cliente", {order, none()});
  EXPECT_EQ(published.at(0).at("domains"), json::array({"ordini-da-cliente"}));
  const json row = newest();
  EXPECT_EQ(row.at("status"), 2);
  EXPECT_NEAR(row.at("taxable_total").get<double>(), 145.8, 1e-9);
  const json stored = call("ordini_da_cliente_form::get_ordine_da_cliente", {row.at("id")});
  EXPECT_EQ(stored.at("articles").size(), 2u);
  EXPECT_EQ(stored.at("notes"), "prova");
}

TEST_F(CustomerOrders, ValidatingAPendingOrderStoresItValidatedAndRemovesIt) {
  const json pending = call("ordini_da_cliente_form::get_ordine_da_convalidare", {7});
  const json p = pending.at("order");
  // Serves as a shell with no lines. Customer, location, agent and lines then come from the
  // pending order, and payment and transport from its defaults, so that the references fit one
  // another.
  json order = new_order({});
  order["customer_id"] = p.at("customer_id");
  order["location_id"] = p.at("location_id");
  order["agent_id"] = p.at("agent_id");
  order["payment_method_id"] = pending.at("defaults").at("payment_method_id");
  order["transport_type_id"] = pending.at("defaults").at("transport_type_id");
  order["articles"] = p.at("articles");
  // Sent as 0 and expected back as 1: with a pending order's id given, the saved status is not the
  // one sent. The plain insert above keeps its 2.
  order["status"] = 0;
  call("ordini_da_cliente_form::insert_ordine_da_cliente", {order, some(7)});
  EXPECT_EQ(newest().at("status"), 1);
  EXPECT_EQ(refusal("ordini_da_cliente_form::insert_ordine_da_cliente", {order, some(7)}),
            "L'ordine da convalidare 7 non esiste più.");
  // The demo starts with 12 pending orders. One was validated and the refused repeat took no
  // other, so 11 remain.
  EXPECT_EQ(table("ordini_da_cliente_main_page::get_ordini_da_convalidare", {options(), ""}).size(), 11u);
}

TEST_F(CustomerOrders, RefusedOrdersWriteNothing) {
  const auto articles = for_sale(1);
  const json good = new_order({{articles[0], 1}});
  // A real location, but of customer 2, so the refusal comes from the ownership check and not from
  // an unknown id.
  const json other_site = call("clienti_select::get_sedi_cliente", {2})[0].at("0");
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"foreign site", [&](json& o) { o["location_id"] = other_site; },
       "La sede " + other_site.dump() + " non appartiene al cliente."},
      {"foreign agent", [](json& o) { o["agent_id"] = 9999; }, "L'agente 9999 non appartiene al cliente."},
      {"unknown payment method", [](json& o) { o["payment_method_id"] = 999; },
       "Metodo di pagamento 999 non trovato"},
      {"unknown transport", [](json& o) { o["transport_type_id"] = 9; }, "Porto 9 non trovato"},
      {"zero quantity", [](json& o) { o["articles"][0]["quantity"] = 0; },
       "La quantità deve essere maggiore di zero."},
      {"discount over 100", [](json& o) { o["articles"][0]["discount_2"] = 101.0; },
       "Gli sconti devono essere tra 0 e 100."},
      {"unknown VAT", [](json& o) { o["articles"][0]["vat_id"] = 99; }, "Aliquota IVA 99 non trovata"},
      {"no order date", [](json& o) { o["order_date"] = 0; }, "L'ordine non ha la data ordine."},
      {"article not for sale", [](json& o) { o["articles"][0]["article_id"] = 999999; },
       "L'articolo 999999 non è ordinabile."},
      {"both gift flags",
       [](json& o) {
         o["articles"][0]["gift_with_recourse"] = 1;
         o["articles"][0]["gift_without_recourse"] = 1;
       },
       "Una riga è omaggio con rivalsa oppure senza rivalsa."},
  };
  // Taken before the loop and compared once after it, so a write by one of the refused cases shows
  // up at the end.
  const json before = contents();
  for (const Case& k : cases) {
    // A fresh copy each time leaves one wrong value per order, so the message can be traced to
    // that value.
    json order = good;
    k.change(order);
    EXPECT_EQ(refusal("ordini_da_cliente_form::insert_ordine_da_cliente", {order, none()}), k.message)
        << k.name;
  }
  EXPECT_EQ(contents(), before);
}

// The status of an order follows its shipments, and each shipment is one ledger operation.
TEST_F(CustomerOrders, ShipmentsMoveTheStatusAndTheStock) {
  const auto articles = for_sale(2);
  call("ordini_da_cliente_form::insert_ordine_da_cliente",
       {new_order({{articles[0], 4}, {articles[1], 2}}), none()});
  const std::uint32_t order = newest().at("id");
  store::StockLedger ledger(*context.db);
  // Location 1 is where shipment() ships from, so this is the stock that the steps below move.
  const std::int64_t stock = ledger.quantity_at_location(articles[0], 1);

  struct Step {
    const char* name;
    std::vector<std::int64_t> quantities;  // per line; empty: undo the last shipment
    int status;
    bool fulfilled;
  };
  // The order has 4 and 2 units. The first step leaves 0 and 1, which is partial (5). The second
  // ships the last unit and completes it (6). Undoing the second brings back the partial state,
  // and the fulfilment date must go with it.
  const std::vector<Step> steps = {
      {"all of one line, part of the other", {4 * unit(), 1 * unit()}, 5, false},
      {"the rest", {0, 1 * unit()}, 6, true},
      {"the rest undone", {}, 5, false},
  };
  std::vector<std::uint32_t> shipments;
  for (const Step& s : steps) {
    if (s.quantities.empty()) {
      // Deletes the latest shipment but leaves its id in the list, so front() is still the first
      // shipment after the loop.
      call("ordini_da_cliente_scarico::delete_scarico", {shipments.back()});
    } else {
      // A later shipment sees only the line with something left.
      const json input =
          shipments.empty() ? shipment(order, s.quantities) : shipment(order, {s.quantities[1]});
      published.clear();
      call("ordini_da_cliente_scarico::insert_scarico", {input});
      EXPECT_EQ(published.at(0).at("domains"), json::array({"scarichi", "giacenze"})) << s.name;
      shipments.push_back(shipments_of(newest())[0].at("shipment_id"));
      const auto op = ledger.operation({shipments.back(), store::OperationKind::customer_shipment});
      ASSERT_TRUE(op) << s.name;
      EXPECT_EQ(op->target_id, shipments.back());
    }
    const json row = newest();
    EXPECT_EQ(row.at("status"), s.status) << s.name;
    EXPECT_EQ(row.at("full_fulfillment_date") != 0, s.fulfilled) << s.name;
  }
  // Just the first shipment is in force here, and it took 4 units, or 4000, of this article.
  EXPECT_EQ(ledger.quantity_at_location(articles[0], 1), stock - 4 * unit());
  call("ordini_da_cliente_scarico::delete_scarico", {shipments.front()});
  // With no shipment left, the order returns to the status 2 it was inserted with, not to a fixed
  // starting status.
  EXPECT_EQ(newest().at("status"), 2);
  EXPECT_EQ(ledger.quantity_at_location(articles[0], 1), stock);
}

TEST_F(CustomerOrders, RefusedShipmentsWriteNothing) {
  const auto articles = for_sale(1);
  call("ordini_da_cliente_form::insert_ordine_da_cliente", {new_order({{articles[0], 2}}), none()});
  const std::uint32_t other = newest().at("id");
  // Read while the first order is the newest. The insert that follows makes a second order with
  // the same article, so a line of the first differs in its owner and not in what it sells.
  const json other_line = call("ordini_da_cliente_scarico::get_articoli", {other})[0].at("order_detail_id");
  call("ordini_da_cliente_form::insert_ordine_da_cliente", {new_order({{articles[0], 2}}), none()});
  const std::uint32_t order = newest().at("id");
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"too much", [&](json& s) { s["articles"][0]["quantity"] = 3 * unit(); },
       "Quantità superiore alla quantità da evadere."},
      {"negative", [&](json& s) { s["articles"][0]["quantity"] = -1; },
       "La quantità non può essere negativa."},
      {"nothing", [&](json& s) { s["articles"][0]["quantity"] = 0; }, "Lo scarico non contiene quantità."},
      {"another order's line", [&](json& s) { s["articles"][0]["order_detail_id"] = other_line; },
       "La riga " + other_line.dump() + " non appartiene all'ordine " + std::to_string(order) + "."},
  };
  const json before = contents();
  for (const Case& k : cases) {
    // Starts from a valid shipment of 1 unit, half of what the order has, so the changed value is
    // the sole reason to refuse.
    json input = shipment(order, {1 * unit()});
    k.change(input);
    EXPECT_EQ(refusal("ordini_da_cliente_scarico::insert_scarico", {input}), k.message) << k.name;
  }
  EXPECT_EQ(contents(), before);
  // An order with shipments stays, and so does its customer.
  call("ordini_da_cliente_scarico::insert_scarico", {shipment(order, {1 * unit()})});
  EXPECT_EQ(refusal("ordini_da_cliente_main_page::elimina", {order}),
            "L'ordine " + std::to_string(order) + " ha degli scarichi: eliminarli prima dell'ordine.");
  // Asks just that deleting the customer is refused, whatever the text says.
  EXPECT_NE(refusal("clienti_main_page::elimina", {1}), "");
}

// A shipped line keeps what its shipment took from the stock: its article, and at least what was shipped.
TEST_F(CustomerOrders, AShippedLineKeepsItsArticleAndItsShippedQuantity) {
  const auto articles = for_sale(3);
  call("ordini_da_cliente_form::insert_ordine_da_cliente",
       {new_order({{articles[0], 4}, {articles[1], 4}}), none()});
  const std::uint32_t order = newest().at("id");
  // The shipment names the second line too, as its form does, with none of it shipped.
  call("ordini_da_cliente_scarico::insert_scarico", {shipment(order, {3 * unit(), 0})});
  // Read back after the shipment, so the update sends the stored ids of the order and its lines.
  // Those ids tie a line to what it has shipped.
  const json stored = call("ordini_da_cliente_form::get_ordine_da_cliente", {order});
  // The first line still has 1 of its 4 units left, so it is still listed and supplies the code
  // quoted in both messages.
  const std::string code = call("ordini_da_cliente_scarico::get_articoli", {order})[0].at("code");
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"another article", [&](json& o) { o["articles"][0]["article_id"] = articles[1]; },
       "Impossibile cambiare l'articolo di una riga già scaricata (" + code + ")."},
      {"less than shipped", [&](json& o) { o["articles"][0]["quantity"] = 2 * unit(); },
       "La quantità ordinata non può essere inferiore a quella scaricata (" + code + ")."},
  };
  const json before = contents();
  for (const Case& k : cases) {
    json input = stored;
    k.change(input);
    EXPECT_EQ(refusal("ordini_da_cliente_form::update_ordine_da_cliente", {input}), k.message) << k.name;
  }
  EXPECT_EQ(contents(), before);
  // Down to what was shipped is still an order, and a line that shipped nothing may take another article.
  json input = stored;
  // Exactly the shipped quantity is the lowest that is accepted: 3 ordered against 3 shipped.
  input["articles"][0]["quantity"] = 3 * unit();
  input["articles"][1]["article_id"] = articles[2];
  call("ordini_da_cliente_form::update_ordine_da_cliente", {input});
  EXPECT_EQ(call("ordini_da_cliente_form::get_ordine_da_cliente", {order})["articles"][1]["article_id"],
            articles[2]);
  // The first line is now complete at 3 of 3, but the second has shipped 0 of 4, so the order
  // stays partial.
  EXPECT_EQ(newest().at("status"), 5);
}

TEST_F(CustomerOrders, StatusAfterShipmentsFollowsWhatWasShipped) {
  struct Case {
    bool anything, everything;
    std::int8_t expected;
  };
  // With nothing shipped the given status, here 3, comes back unchanged. Partial shipment gives 5
  // and full shipment 6, whatever the order had before.
  for (const Case& k : std::vector<Case>{{false, false, 3}, {true, false, 5}, {true, true, 6}})
    EXPECT_EQ(store::status_after_shipments(3, k.anything, k.everything), k.expected);
}

}  // namespace
}  // namespace peer::service::lookup_tests
