/*
 * Calls the supplier order and receipt handlers by path, as a client would, and reads the outcome
 * back through the lists, the stock ledger and plain SQL, so that a change is checked in each
 * place that keeps it. The fixture finds a supplier with unordered articles and builds the JSON
 * records; the inherited helpers make the calls. An order has to be inserted first, because
 * receipt lines refer to the ids of its stored lines. A receipt then raises the stock, lowers the
 * ordered quantity and may complete the order. The last two tests open stores of their own, for
 * generated orders and for a file with an older schema.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "areas/supplier_orders/handlers.h"
#include "lookups_fixture.h"
#include "store/migrations.h"
#include "store/stock_ledger.h"

// Supplier orders and receipts against the demo store: the states each change leaves on lines, orders
// and the articles' ordered quantities, the ledger operation behind each receipt, the refusals that
// write nothing, the proposals and the lists' filters.
namespace peer::service::lookup_tests {
namespace {

// Quantities are whole thousandths of a unit, so 10 units are 10,000 and sums compare exactly.
// Costs are per whole unit, so an amount is quantity times cost divided by kUnit.
constexpr std::int64_t kUnit = 1000;
// Packs a date into one number: the day in the lowest 5 bits, the month in the next 4, the year
// above them. date(2026, 12, 1) is 2026 * 512 + 12 * 32 + 1 = 1037697. With the year on top,
// comparing the numbers compares the dates. Nothing is checked, so a month or day too large for
// its bits would spill into the next part.
constexpr std::uint32_t date(std::uint32_t y, std::uint32_t m, std::uint32_t d) {
  return y << 9 | m << 5 | d;
}

json options(std::uint32_t order = 0) { return {{"order_by", order}}; }
// With neither end given the range leaves all dates in.
json open_range() { return {{"from", none()}, {"to", none()}}; }

// Receipt lines whose copies of their receipt and order line differ from them.
std::int64_t mismatched_copies(SQLite::Database& db) {
  // Counts a line once however many of its five copies differ. The article and the order number
  // are compared with the order line and its order; the supplier, arrival date and document number
  // with the receipt.
  return db
      .execAndGet(
          "SELECT count(*) FROM supplier_receipt_lines rl JOIN supplier_receipts r ON r.id = rl.receipt_id "
          "JOIN supplier_order_lines l ON l.id = rl.order_line_id JOIN supplier_orders o ON o.id = "
          "l.order_id WHERE rl.article_id <> l.article_id OR rl.order_number <> o.number OR rl.supplier_id "
          "<> r.supplier_id OR rl.arrival_date <> r.arrival_date OR rl.document_number <> "
          "r.document_number")
      .getInt64();
}

// Adds the order and receipt handlers and the builders for their records to the lookup fixture.
// The articles it picks are in no order of the demo, so what the tests see change on them comes
// from their own calls.
class SupplierOrders : public Lookups {
 protected:
  SupplierOrders() {
    // Has to run before any test calls one of these paths.
    areas::add_supplier_orders_handlers(handlers, context);
    // A supplier with two articles that no order names yet.
    SQLite::Statement q(
        context.db->sql(),
        "SELECT s.supplier_id, s.article_id FROM article_suppliers s WHERE s.article_id NOT IN "
        "(SELECT article_id FROM supplier_order_lines) AND s.supplier_id IN (SELECT id FROM "
        "suppliers) ORDER BY s.supplier_id, s.article_id");
    // Rows come sorted by supplier. The first supplier found is kept and rows of others are
    // skipped, so both articles belong to one supplier and fit in one order. Fewer than two may be
    // found, which is why the tests that use them check the count first.
    while (q.executeStep() && articles.size() < 2) {
      const auto s = static_cast<std::uint32_t>(q.getColumn(0).getInt64());
      // Zero means that no supplier has been chosen yet.
      if (supplier != 0 && s != supplier) continue;
      supplier = s;
      articles.push_back(static_cast<std::uint32_t>(q.getColumn(1).getInt64()));
    }
  }

  // Builds the record of the order form. An id of none() makes a new order, and a stored order
  // carries its own. The confirmation date 0 stands for not confirmed, as the list then shows.
  json order(json id, std::vector<json> lines, std::uint32_t order_date = date(2026, 12, 1)) {
    return {{"articles", lines},       {"id", std::move(id)},
            {"supplier_id", supplier}, {"order_date", order_date},
            {"confirmation_date", 0},  {"expected_delivery_date", date(2026, 12, 20)}};
  }
  // The quantity is in thousandths and the cost per unit: line(none(), a, 10 * kUnit) is 10 units
  // at 2.5, or 25.
  static json line(json id, std::uint32_t article, std::int64_t quantity, double cost = 2.5) {
    return {
        {"quantity", quantity}, {"taxable_unit_cost", cost}, {"id", std::move(id)}, {"article_id", article}};
  }

  // Saves the order and finds its id as the highest in the table. That holds as long as a new
  // order gets a higher id than those before it and nothing else is inserted in between.
  std::uint32_t insert_order(const json& record) {
    call("ordini_a_fornitore_form::insert_ordine_a_fornitore", {record});
    SQLite::Statement q(context.db->sql(), "SELECT max(id) FROM supplier_orders");
    q.executeStep();
    return static_cast<std::uint32_t>(q.getColumn(0).getInt64());
  }

  // Builds a receipt that brings goods to location 2, which is where the tests then look at the
  // stock. The document and the arrival get the same date.
  json receipt(json id, std::vector<json> lines, std::uint32_t arrival = date(2026, 12, 10)) {
    return {{"document_number", "DDT 77"}, {"articles", lines},      {"id", std::move(id)},
            {"supplier_id", supplier},     {"location_id", 2},       {"document_type_id", 1},
            {"document_date", arrival},    {"arrival_date", arrival}};
  }
  // Only the order line, the quantity and the tick vary; code, description and remaining quantity
  // are left blank and the receipt is accepted all the same. The cost of 2.25 differs from the
  // order's 2.5 on purpose of telling the two apart in the ledger. With fulfilled set, the order
  // line is closed whatever quantity arrived.
  static json received(std::uint32_t order_line, std::int64_t quantity, bool fulfilled = false) {
    return {{"received_quantity", quantity},
            {"remaining_quantity", 0},
            {"taxable_unit_cost", 2.25},
            {"code", ""},
            {"description", ""},
            {"order_detail_id", order_line},
            {"fulfilled", fulfilled}};
  }

  // Finds the new receipt by the highest id, as insert_order does. The same number also identifies
  // the receipt's operation in the ledger.
  std::uint32_t insert_receipt(const json& record) {
    call("ordini_a_fornitore_carico::insert_carico", {record});
    SQLite::Statement q(context.db->sql(), "SELECT max(id) FROM supplier_receipts");
    q.executeStep();
    return static_cast<std::uint32_t>(q.getColumn(0).getInt64());
  }

  // Looks the order up in the unfiltered list, so the tests see the states as the page shows them.
  // An order that is not listed gives a null value, on which the callers' at() throws.
  json order_row(std::uint32_t id) {
    for (const json& row :
         table("ordini_a_fornitore_main_page::get_ordini", {options(), none(), "", open_range()}))
      if (row.at("id") == id) return row;
    return nullptr;
  }

  // What is on order for the article and has not arrived: 10 ordered and 3 received leave 7.
  std::int64_t ordered(std::uint32_t article) {
    return store::StockLedger(*context.db).ordered_quantity(article);
  }
  // Counts the stock of one location, so goods booked to a different one would show up as missing
  // here.
  std::int64_t stock_at(std::uint32_t article, std::uint32_t location) {
    return store::StockLedger(*context.db).quantity_at_location(article, location);
  }

  std::uint32_t supplier = 0;
  std::vector<std::uint32_t> articles;
};

TEST_F(SupplierOrders, ReceiptsFillTheLinesAndTheLedgerFollowsEachOne) {
  ASSERT_EQ(articles.size(), 2u);
  const std::uint32_t a = articles[0], b = articles[1];
  // The demo may already hold stock of this article, so the checks compare with these starting
  // values and not with zero.
  const std::int64_t ordered_a = ordered(a), stock_a = stock_at(a, 2);
  const std::uint32_t id =
      insert_order(order(none(), {line(none(), a, 10 * kUnit), line(none(), b, 5 * kUnit)}));
  // The last published message has to name both the orders and the stock, since an order changes
  // the ordered quantities too.
  EXPECT_EQ(published.back().at("domains"), json::array({"ordini-a-fornitore", "giacenze"}));
  EXPECT_EQ(ordered(a), ordered_a + 10 * kUnit);
  json row = order_row(id);
  EXPECT_EQ(row.at("cost"), 37.5);  // 10 and 5 at 2.5
  EXPECT_EQ(row.at("ordered"), true);
  EXPECT_EQ(row.at("confirmed"), false);
  EXPECT_EQ(row.at("fulfilled"), false);
  EXPECT_EQ(row.at("full_arrival_date"), kind("None"));

  // The new order's lines are offered, oldest order first; 3 of 10 arrive and the other line is ticked.
  json open = call("ordini_a_fornitore_carico::get_articoli_in_ordine", {supplier});
  // The supplier may have lines of other orders open as well, and the order number alone would not
  // give the id. The order is therefore looked up for each offered line, and just the lines of the
  // new one are kept, in the order offered.
  std::vector<std::uint32_t> lines;
  for (const json& l : open) {
    SQLite::Statement q(context.db->sql(), "SELECT order_id FROM supplier_order_lines WHERE id = ?");
    q.bind(1, l.at("order_detail_id").get<std::int64_t>());
    q.executeStep();
    if (q.getColumn(0).getInt64() == id) lines.push_back(l.at("order_detail_id").get<std::uint32_t>());
  }
  // Stops the test here if a line is missing, because the ids are used by index from now on.
  ASSERT_EQ(lines.size(), 2u);
  const std::uint32_t first =
      insert_receipt(receipt(none(), {received(lines[0], 3 * kUnit), received(lines[1], 0, true)}));
  EXPECT_EQ(published.back().at("domains"), json::array({"carichi", "giacenze"}));
  // An operation is found by its document's id together with its kind, since the id alone belongs
  // to the receipts.
  const auto op = store::StockLedger(*context.db).operation({first, store::OperationKind::supplier_receipt});
  ASSERT_TRUE(op.has_value());
  EXPECT_EQ(op->target_id, first);
  EXPECT_EQ(op->supplier_id, supplier);
  ASSERT_EQ(op->movements.size(), 1u);  // the ticked line brought nothing
  EXPECT_EQ(op->movements[0].quantity, 3 * kUnit);
  // The cost given on the receipt, not the 2.5 agreed on the order.
  EXPECT_EQ(op->movements[0].unit_cost, 2.25);
  EXPECT_EQ(stock_at(a, 2), stock_a + 3 * kUnit);
  // 10 ordered less the 3 that arrived; the ordered quantity falls by as much as the stock rises.
  EXPECT_EQ(ordered(a), ordered_a + 7 * kUnit);

  // A second receipt is offered 7 on the first line only; it completes the order.
  open = call("ordini_a_fornitore_carico::get_articoli_in_ordine", {supplier});
  // Stays null unless the first line is offered, which the assertion after the loop then reports.
  json expected = nullptr;
  for (const json& l : open) {
    // The second line was ticked, so it must not be offered again although none of its 5 units
    // arrived.
    EXPECT_NE(l.at("order_detail_id"), lines[1]);
    if (l.at("order_detail_id") == lines[0]) expected = l;
  }
  ASSERT_TRUE(expected.is_object());
  EXPECT_EQ(expected.at("remaining_quantity"), 7 * kUnit);
  // Dated four days after the first receipt, so that the full arrival date can be seen to come
  // from the receipt that completed the order.
  const std::uint32_t second =
      insert_receipt(receipt(none(), {received(lines[0], 7 * kUnit)}, date(2026, 12, 14)));
  row = order_row(id);
  EXPECT_EQ(row.at("fulfilled"), true);
  EXPECT_EQ(row.at("full_arrival_date"), some(date(2026, 12, 14)));
  // 3 and 7 make the 10 ordered, so nothing more is expected and the starting value is back.
  EXPECT_EQ(ordered(a), ordered_a);
  // The stored receipt gives what the other receipts leave expected.
  EXPECT_EQ(
      call("ordini_a_fornitore_carico::get_carico", {second}).at("articles")[0].at("remaining_quantity"),
      7 * kUnit);

  // Deleting a receipt reopens the order and takes its operation away.
  call("ordini_a_fornitore_carico::delete_carico", {second});
  EXPECT_EQ(order_row(id).at("fulfilled"), false);
  EXPECT_FALSE(store::StockLedger(*context.db).operation({second, store::OperationKind::supplier_receipt}));
  // The 7 units of the deleted receipt leave the stock again and the 3 of the first one stay.
  EXPECT_EQ(stock_at(a, 2), stock_a + 3 * kUnit);
  EXPECT_EQ(ordered(a), ordered_a + 7 * kUnit);

  // An update replaces the operation's movements, and the received-articles list shows its new document.
  json stored = call("ordini_a_fornitore_carico::get_carico", {first});
  // The record read for the form is what the update takes back, so just the changed fields are
  // set. Quantity, document number and arrival date all change, because the list row is checked
  // for each of them.
  stored["articles"][0]["received_quantity"] = 4 * kUnit;
  stored["document_number"] = "DDT 78";
  stored["arrival_date"] = date(2026, 12, 11);
  call("ordini_a_fornitore_carico::update_carico", {stored});
  EXPECT_EQ(store::StockLedger(*context.db)
                .operation({first, store::OperationKind::supplier_receipt})
                ->movements[0]
                .quantity,
            4 * kUnit);
  // 4 units have replaced the earlier 3. Had the update added a movement beside the old one, the
  // stock would be 7 higher.
  EXPECT_EQ(stock_at(a, 2), stock_a + 4 * kUnit);
  const json by_document = table("ordini_a_fornitore_main_page::get_articoli_caricati",
                                 {options(), some(a), "", none(), "DDT 78", open_range()});
  ASSERT_EQ(by_document.size(), 1u);
  EXPECT_EQ(by_document[0].at("receipt_id"), first);
  EXPECT_EQ(by_document[0].at("arrival_date"), date(2026, 12, 11));
  EXPECT_EQ(by_document[0].at("order_number"), order_row(id).at("number"));
  // The list gives a quantity in two parts; 4 units are 4,000 in the lower one with 0 above.
  EXPECT_EQ(by_document[0].at("quantity"), (json{{"lower", 4 * kUnit}, {"upper", 0}}));
  // The former document number finds nothing for this article, so the row was changed and no old
  // copy of it remains.
  EXPECT_TRUE(table("ordini_a_fornitore_main_page::get_articoli_caricati",
                    {options(), some(a), "", none(), "DDT 77", open_range()})
                  .empty());

  // Receipts pin the order: no delete, no new supplier, no line below what arrived or removed.
  EXPECT_EQ(refusal("ordini_a_fornitore_main_page::delete_ordine", {id}),
            "Impossibile eliminare un ordine con carichi registrati.");
  // Read back from the store so that the lines carry their ids; the two altered copies below then
  // refer to the stored lines and do not add new ones.
  json o = call("ordini_a_fornitore_form::get_ordine_a_fornitore", {id});
  json lower = o;
  // 3 units is one less than the 4 that the updated receipt brought, so the order would fall below
  // what has arrived.
  lower["articles"][0]["quantity"] = 3 * kUnit;
  // The refusal names the article by its code, which the stored receipt gives.
  const std::string code =
      call("ordini_a_fornitore_carico::get_carico", {first}).at("articles")[0].at("code");
  EXPECT_EQ(refusal("ordini_a_fornitore_form::update_ordine_a_fornitore", {lower}),
            "La quantità ordinata non può essere inferiore a quella ricevuta (" + code + ").");
  json removed = o;
  removed["articles"].erase(0);
  // rfind with position 0 looks at the start of the text alone, so this checks how the message
  // begins and leaves the rest of its wording free.
  EXPECT_EQ(refusal("ordini_a_fornitore_form::update_ordine_a_fornitore", {removed}).rfind("Impossibile", 0),
            0u);

  // Once every receipt goes, the order can go too, and the ordered quantity with it.
  call("ordini_a_fornitore_carico::delete_carico", {first});
  // The stock is back at its starting value, so no movement outlived its receipt.
  EXPECT_EQ(stock_at(a, 2), stock_a);
  call("ordini_a_fornitore_main_page::delete_ordine", {id});
  // Deleting the order also has to take back the 10 units that reopened when the last receipt
  // went.
  EXPECT_EQ(ordered(a), ordered_a);
}

TEST_F(SupplierOrders, RefusedChangesWriteNothing) {
  ASSERT_EQ(articles.size(), 2u);
  const std::uint32_t id =
      insert_order(order(none(), {line(none(), articles[0], 10 * kUnit), line(none(), articles[1], kUnit)}));
  // Read back because the receipts need the ids that the lines got when they were stored.
  const json lines = call("ordini_a_fornitore_form::get_ordine_a_fornitore", {id}).at("articles");
  const auto line_id = lines[0].at("id").at("value").get<std::uint32_t>();
  const auto open_line = lines[1].at("id").at("value").get<std::uint32_t>();
  // Brings all 10 units of the first line and so closes it, while the second line stays open with
  // its 1 unit. The cases below need one line of either kind.
  const std::uint32_t first = insert_receipt(receipt(none(), {received(line_id, 10 * kUnit)}));
  // A supplier that offers no article, on an order without lines.
  SQLite::Statement bare(
      context.db->sql(),
      "SELECT id FROM suppliers WHERE id NOT IN (SELECT supplier_id FROM article_suppliers) "
      "AND id NOT IN (SELECT ordering_supplier_id FROM articles WHERE ordering_supplier_id "
      "IS NOT NULL) LIMIT 1");
  ASSERT_TRUE(bare.executeStep());
  const auto bare_supplier = static_cast<std::uint32_t>(bare.getColumn(0).getInt64());
  // An order without lines is accepted. It is then the order itself that ties the supplier down,
  // as no article does.
  json bare_order = order(none(), {});
  bare_order["supplier_id"] = bare_supplier;
  call("ordini_a_fornitore_form::insert_ordine_a_fornitore", {bare_order});
  // Taken after all the setup, so that any difference found at the end was written by a change
  // that should have been refused.
  const json before = contents();
  // The refusal for a closed line names the article by its code, so the expected text is built
  // from the stored one.
  SQLite::Statement code_q(context.db->sql(), "SELECT code FROM articles WHERE id = ?");
  code_q.bind(1, static_cast<std::int64_t>(articles[0]));
  code_q.executeStep();
  const std::string code = code_q.getColumn(0).getString();

  json other_supplier = order(none(), {line(none(), articles[0], kUnit)});
  other_supplier["supplier_id"] = 999999;
  json no_date = order(none(), {line(none(), articles[0], kUnit)}, 0);
  json unknown_article = order(none(), {line(none(), 999999999, kUnit)});
  json zero = order(none(), {line(none(), articles[0], 0)});
  json stored = call("ordini_a_fornitore_form::get_ordine_a_fornitore", {id});
  // A copy of the stored order in which nothing but the supplier changes, so that the receipt on
  // the order is the reason for the refusal.
  json moved = stored;
  SQLite::Statement q(context.db->sql(), "SELECT id FROM suppliers WHERE id <> ? LIMIT 1");
  q.bind(1, static_cast<std::int64_t>(supplier));
  q.executeStep();
  moved["supplier_id"] = q.getColumn(0).getInt64();
  // Asks for 1 more unit of the line that has already received its 10.
  json closed = receipt(none(), {received(line_id, kUnit)});
  // Neither a quantity nor a tick: the ticked line with quantity 0 in the test above was accepted,
  // so the tick makes the difference.
  json nothing = receipt(none(), {received(open_line, 0)});
  json negative = receipt(none(), {received(open_line, -kUnit)});
  // 1 unit of a line with 1 unit open would be accepted, so the altered field is what gets
  // refused. The same holds for the records below that start from this line.
  json no_location = receipt(none(), {received(open_line, kUnit)});
  no_location["location_id"] = 99;
  json no_type = receipt(none(), {received(open_line, kUnit)});
  no_type["document_type_id"] = 99;
  json no_arrival = receipt(none(), {received(open_line, kUnit)});
  no_arrival["arrival_date"] = 0;
  // The order line belongs to the fixture's supplier, while the receipt names a different one.
  json foreign_line = receipt(none(), {received(open_line, kUnit)});
  foreign_line["supplier_id"] = moved["supplier_id"];
  // The stored receipt as the form gets it, with the supplier as its one change.
  json receipt_moved = call("ordini_a_fornitore_carico::get_carico", {first});
  receipt_moved["supplier_id"] = moved["supplier_id"];

  // A table of calls with the refusal expected from each. The last record is a bare supplier id,
  // not an object, because that handler takes just the id.
  const struct {
    const char* path;
    json record;
    std::string message;  // "" where only the refusal matters
  } cases[] = {
      {"ordini_a_fornitore_form::insert_ordine_a_fornitore", other_supplier, "Fornitore 999999 non trovato"},
      {"ordini_a_fornitore_form::insert_ordine_a_fornitore", no_date, "La data dell'ordine è obbligatoria."},
      {"ordini_a_fornitore_form::insert_ordine_a_fornitore", unknown_article,
       "Articolo 999999999 non trovato"},
      {"ordini_a_fornitore_form::insert_ordine_a_fornitore", zero, ""},
      {"ordini_a_fornitore_form::update_ordine_a_fornitore", moved,
       "Impossibile cambiare il fornitore di un ordine con carichi registrati."},
      {"ordini_a_fornitore_carico::insert_carico", closed, "La riga d'ordine di " + code + " è già evasa."},
      {"ordini_a_fornitore_carico::insert_carico", nothing, "Il carico non contiene quantità."},
      {"ordini_a_fornitore_carico::insert_carico", negative, ""},
      {"ordini_a_fornitore_carico::insert_carico", no_location, "Ubicazione 99 non trovata"},
      {"ordini_a_fornitore_carico::insert_carico", no_type, "Tipo documento 99 non trovato"},
      {"ordini_a_fornitore_carico::insert_carico", no_arrival, "La data di arrivo è obbligatoria."},
      {"ordini_a_fornitore_carico::insert_carico", foreign_line, ""},
      {"ordini_a_fornitore_carico::update_carico", receipt_moved,
       "Il fornitore di un carico non può essere cambiato."},
      // An order still names the supplier.
      {"fornitori_main_page::delete_fornitore", bare_supplier, store::kLinkedRecordRefusal},
  };
  for (const auto& c : cases) {
    const std::string message = refusal(c.path, {c.record});
    // An empty message in the table skips the comparison of the wording but not the call itself.
    if (!c.message.empty()) {
      EXPECT_EQ(message, c.message) << c.record.dump();
    }
  }
  // Compared once after all the cases, so a difference does not tell which of them wrote it.
  EXPECT_EQ(contents(), before);
}

TEST_F(SupplierOrders, AProposalOrdersWhatTheMinimumStockLacks) {
  // Sort order 8 puts the largest amount first, which the loop below confirms. The first row is
  // thus the supplier with the most to order.
  const json proposals = table("ordini_a_fornitore_main_page::get_ordini_automatici", {options(8)});
  ASSERT_FALSE(proposals.empty());
  for (std::size_t i = 1; i < proposals.size(); ++i)
    EXPECT_GE(proposals[i - 1].at("amount").get<double>(), proposals[i].at("amount").get<double>());
  const json& top = proposals[0];
  const json proposal = call("ordini_a_fornitore_form::get_ordine_automatico", {top.at("supplier_id")});
  // A proposal has no id and no date because it is not stored. The date has to be filled in before
  // it can be saved, as an order dated 0 is refused.
  EXPECT_EQ(proposal.at("id"), kind("None"));
  EXPECT_EQ(proposal.at("order_date"), 0);
  ASSERT_FALSE(proposal.at("articles").empty());
  // Adds up the lines to compare with the amount in the list. Quantities are thousandths, so 2,500
  // at a cost of 4 adds 10.
  double amount = 0;
  for (const json& l : proposal.at("articles")) {
    EXPECT_GT(l.at("quantity").get<std::int64_t>(), 0);
    amount += l.at("quantity").get<double>() / kUnit * l.at("taxable_unit_cost").get<double>();
  }
  // Both sides are sums of floating-point products and may differ in the last digits, so the
  // tolerance is a millionth of the amount.
  EXPECT_NEAR(amount, top.at("amount").get<double>(), 1e-6 * amount);

  // Ordered as proposed, the supplier's proposal has nothing left.
  json record = proposal;
  record["order_date"] = date(2026, 12, 16);
  call("ordini_a_fornitore_form::insert_ordine_a_fornitore", {record});
  EXPECT_TRUE(
      call("ordini_a_fornitore_form::get_ordine_automatico", {top.at("supplier_id")}).at("articles").empty());
  // Once ordered, the quantities count towards the minimum stock although nothing has arrived, so
  // the supplier leaves the list as well.
  for (const json& row : table("ordini_a_fornitore_main_page::get_ordini_automatici", {options()}))
    EXPECT_NE(row.at("supplier_id"), top.at("supplier_id"));
}

TEST_F(SupplierOrders, TheDemoReceiptsAreTheLedgersAndTheOpenLinesItsOrderedQuantities) {
  // Looks for receipt operations that have no supplier receipt behind them. One counts only if an
  // article it moves has a supplier, so operations on other articles are left out.
  SQLite::Statement receipts(
      context.db->sql(),
      "SELECT count(*) FROM stock_operations o WHERE o.kind = 1 AND o.id NOT IN (SELECT id "
      "FROM supplier_receipts) AND EXISTS (SELECT 1 FROM stock_movements m JOIN "
      "article_suppliers s ON s.article_id = m.article_id WHERE m.operation_kind = 1 AND "
      "m.operation_id = o.id)");
  receipts.executeStep();
  EXPECT_EQ(receipts.getColumn(0).getInt64(), 0);
  // Each one's operation names it as its document, so that the movements open that receipt.
  SQLite::Statement targets(context.db->sql(),
                            "SELECT count(*) FROM supplier_receipts r JOIN stock_operations o ON o.kind = 1 "
                            "AND o.id = r.id WHERE o.target_id IS NOT r.id");
  // IS NOT treats a null target as different from the id, so an operation that names no document
  // is counted too.
  targets.executeStep();
  EXPECT_EQ(targets.getColumn(0).getInt64(), 0);
  EXPECT_EQ(mismatched_copies(context.db->sql()), 0);
  // Some 1,400 orders of some 6,000 lines: what never came was ticked closed by the order's receipt.
  SQLite::Statement volume(
      context.db->sql(),
      "SELECT (SELECT count(*) FROM supplier_orders), (SELECT count(*) FROM supplier_order_lines), (SELECT "
      "count(*) FROM supplier_order_lines l WHERE l.received = 0 AND l.closed = 1 AND NOT EXISTS (SELECT 1 "
      "FROM supplier_receipt_lines r WHERE r.order_line_id = l.id AND r.fulfilled = 1 AND r.quantity = 0))");
  // The third number counts closed lines that received nothing and have no ticked receipt line of
  // quantity 0 to explain it.
  volume.executeStep();
  // The margins let the demo data change a little without breaking the test; the third number has
  // to be exactly zero.
  EXPECT_NEAR(static_cast<double>(volume.getColumn(0).getInt64()), 1400, 100);
  EXPECT_NEAR(static_cast<double>(volume.getColumn(1).getInt64()), 6000, 500);
  EXPECT_EQ(volume.getColumn(2).getInt64(), 0);
  // Each one is at a known location, where its movements are.
  SQLite::Statement placed(
      context.db->sql(),
      "SELECT (SELECT count(*) FROM supplier_receipts WHERE location_id NOT IN (SELECT id "
      "FROM locations)), (SELECT count(*) FROM supplier_receipts r JOIN stock_movements m "
      "ON m.operation_kind = 1 AND m.operation_id = r.id WHERE m.location_id <> "
      "r.location_id)");
  // The first number counts receipts at unknown locations, the second the movements booked to a
  // location other than their receipt's.
  placed.executeStep();
  EXPECT_EQ(placed.getColumn(0).getInt64(), 0);
  EXPECT_EQ(placed.getColumn(1).getInt64(), 0);
  // The oldest and the newest receipt of every location, opened to change and saved as they are, keep
  // their movements.
  SQLite::Statement by_location(context.db->sql(),
                                "SELECT min(id) FROM supplier_receipts GROUP BY location_id UNION SELECT "
                                "max(id) FROM supplier_receipts GROUP BY location_id");
  // UNION drops repeated ids, so a location with a single receipt has it saved once and not twice.
  while (by_location.executeStep()) {
    const auto id = static_cast<std::uint32_t>(by_location.getColumn(0).getInt64());
    // Asks a fresh ledger at each call, so that the second reading shows what the update stored.
    const auto movements = [&] {
      return store::StockLedger(*context.db)
          .operation({id, store::OperationKind::supplier_receipt})
          ->movements;
    };
    const auto before = movements();
    const json stored = call("ordini_a_fornitore_carico::get_carico", {id});
    // A new receipt on a closed line is refused, yet a stored one whose line is closed has to be
    // saved again without complaint.
    EXPECT_NO_THROW(call("ordini_a_fornitore_carico::update_carico", {stored})) << id;
    const auto after = movements();
    // Stops before the loop if the numbers differ, since it reads both lists by the same index.
    // The movements also have to keep their order.
    ASSERT_EQ(after.size(), before.size()) << id;
    for (std::size_t k = 0; k < after.size(); ++k) {
      EXPECT_EQ(after[k].article_id, before[k].article_id) << id;
      EXPECT_EQ(after[k].location_id, before[k].location_id) << id;
      EXPECT_EQ(after[k].quantity, before[k].quantity) << id;
    }
  }
  // The ordered quantity of an article has to equal what its open lines still expect. A line of 10
  // with 3 received adds 7, one of 10 with 12 received adds 0 and not -2, and a closed line adds
  // nothing. Articles without a supplier are not compared.
  SQLite::Statement ordered(
      context.db->sql(),
      "SELECT count(*) FROM stock_totals t WHERE t.ordered_quantity <> coalesce((SELECT "
      "sum(max(l.quantity - l.received, 0)) FROM supplier_order_lines l WHERE l.article_id = "
      "t.article_id AND l.closed = 0), 0) AND t.article_id IN (SELECT article_id FROM article_suppliers)");
  ordered.executeStep();
  EXPECT_EQ(ordered.getColumn(0).getInt64(), 0);

  // Each list filter keeps only what it names.
  const json fulfilled =
      table("ordini_a_fornitore_main_page::get_ordini", {options(), some(true), "", open_range()});
  const json open =
      table("ordini_a_fornitore_main_page::get_ordini", {options(), some(false), "", open_range()});
  const json all = table("ordini_a_fornitore_main_page::get_ordini", {options(), none(), "", open_range()});
  EXPECT_FALSE(fulfilled.empty());
  EXPECT_FALSE(open.empty());
  // An order is either fulfilled or open, so the two lists together have to be as long as the
  // unfiltered one.
  EXPECT_EQ(fulfilled.size() + open.size(), all.size());
  for (const json& row : fulfilled) EXPECT_EQ(row.at("full_arrival_date").at("variant"), "Some");

  // Some received line of the demo, whose own values then serve as filters; with such a filter the
  // lists cannot rightly be empty.
  const json line = table("ordini_a_fornitore_main_page::get_articoli_caricati",
                          {options(), none(), "", none(), "", open_range()})
                        .at(0);
  // The row shows the article's code, while the filter takes its id, so the id is looked up.
  SQLite::Statement article(context.db->sql(), "SELECT id FROM articles WHERE code = ?");
  article.bind(1, line.at("code").get<std::string>());
  article.executeStep();
  const json by_article =
      table("ordini_a_fornitore_main_page::get_carichi",
            {options(), some(article.getColumn(0).getInt64()), "", none(), "", open_range()});
  // The article may be on many receipts, so the check is that the sample's receipt is among them.
  bool found = false;
  for (const json& r : by_article) found = found || r.at("receipt_id") == line.at("receipt_id");
  EXPECT_TRUE(found);
  // Sort order 22 puts the highest total cost first; the filter is the order's number and not its
  // id.
  const json by_order = table("ordini_a_fornitore_main_page::get_articoli_caricati",
                              {options(22), none(), "", some(line.at("order_number")), "", open_range()});
  ASSERT_FALSE(by_order.empty());
  for (std::size_t i = 0; i < by_order.size(); ++i) {
    EXPECT_EQ(by_order[i].at("order_number"), line.at("order_number"));
    if (i > 0) {
      EXPECT_GE(by_order[i - 1].at("total_cost").get<double>(), by_order[i].at("total_cost").get<double>());
    }
  }

  // Each line names its article, unit and supplier as their own tables do; the names sort and filter.
  SQLite::Statement names(context.db->sql(),
                          "SELECT a.code || ' ' || a.description || ' ' || u.label || ' ' || s.business_name "
                          "FROM supplier_receipt_lines rl JOIN articles a ON a.id = rl.article_id JOIN "
                          "units_of_measure u ON u.id = a.unit_of_measure_id JOIN suppliers s ON s.id = "
                          "rl.supplier_id WHERE rl.receipt_id = ? AND a.code = ?");
  // Joins the four texts with spaces exactly as the query above does, so that one comparison
  // covers them all.
  const auto shown = [](const json& row) {
    return row.at("code").get<std::string>() + " " + row.at("description").get<std::string>() + " " +
           row.at("unit").get<std::string>() + " " + row.at("supplier").get<std::string>();
  };
  for (const json& row : by_order) {
    names.bind(1, row.at("receipt_id").get<std::int64_t>());
    names.bind(2, row.at("code").get<std::string>());
    ASSERT_TRUE(names.executeStep());
    EXPECT_EQ(shown(row), names.getColumn(0).getString());
    // A statement that has been stepped must be reset before new values can be bound to it for the
    // next row.
    names.reset();
    const auto quantity = static_cast<double>(row.at("quantity").at("lower").get<std::int64_t>());
    // The quantity is in thousandths, so 3,000 at a unit cost of 2.25 makes a total of 6.75.
    EXPECT_DOUBLE_EQ(row.at("total_cost").get<double>(),
                     quantity * row.at("unit_cost").get<double>() / kUnit);
  }
  const std::string name = line.at("supplier");
  // Sort order 7 goes by article code, and the filter is the supplier's full name.
  const json by_code = table("ordini_a_fornitore_main_page::get_articoli_caricati",
                             {options(7), none(), name, none(), "", open_range()});
  ASSERT_FALSE(by_code.empty());
  for (std::size_t i = 0; i < by_code.size(); ++i) {
    EXPECT_EQ(by_code[i].at("supplier"), name);
    if (i > 0) {
      // Equal neighbours are allowed, since the same article can arrive on several receipts.
      EXPECT_LE(by_code[i - 1].at("code"), by_code[i].at("code"));
    }
  }
}

// A scale recipe adds its generated orders beside the demo's: the oldest received whole, each by one
// receipt, the rest open; the ledger keeps only the demo's operations.
TEST(SupplierOrderScale, TheRecipeAddsItsOrdersLinesAndReceiptLines) {
  namespace fs = std::filesystem;
  const std::string demo = std::string(PEER_SOURCE_DIR) + "/data/demo";
  const fs::path folder = fs::temp_directory_path() / ("peer-order-scale-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  // Without options this copies the files directly in the folder and creates the target, but
  // leaves out subfolders.
  fs::copy(demo, folder);
  // The recipe goes into a file of its own beside the copied ones. The stream is a temporary and
  // is closed at the end of the statement, before the store reads the folder.
  std::ofstream(folder / "supplier_orders_scale.json")
      << json{{"supplier_orders_scale", {{"orders", 50}, {"lines", 200}, {"receipt_lines", 120}}}}.dump();
  // Joins seven counts into one text, because execAndGet returns a single value; the function
  // below splits them again.
  const auto counts = [](store::Database& db) {
    return db.sql()
        .execAndGet(
            "SELECT (SELECT count(*) FROM supplier_orders) || ' ' || (SELECT count(*) FROM "
            "supplier_order_lines) || ' ' || (SELECT count(*) FROM supplier_receipts) || ' ' || (SELECT "
            "count(*) FROM supplier_receipt_lines) || ' ' || (SELECT count(*) FROM supplier_orders WHERE "
            "full_arrival_date IS NOT NULL) || ' ' || (SELECT count(*) FROM supplier_order_lines WHERE "
            "closed = 1) || ' ' || (SELECT count(*) FROM stock_movements)")
        .getString();
  };
  const auto numbers = [](const std::string& text) {
    std::vector<std::int64_t> out;
    std::istringstream in(text);
    for (std::int64_t n = 0; in >> n;) out.push_back(n);
    return out;
  };
  const auto plain = store::Database::open({"", demo});
  const auto scaled = store::Database::open({"", folder.string()});
  // The folder can go as soon as the store is open, since the counts that follow come from the
  // database.
  fs::remove_all(folder);
  const std::vector<std::int64_t> before = numbers(counts(*plain));
  const std::vector<std::int64_t> after = numbers(counts(*scaled));
  ASSERT_EQ(after.size(), 7u);
  // orders, lines, receipts, receipt lines, fulfilled orders, closed lines, ledger movements
  const std::vector<std::int64_t> added = {50, 200, 30, 120, 30, 120, 0};
  // 200 lines over 50 orders are 4 for each order, so 120 receipt lines complete 30 orders with 30
  // receipts and close 120 lines. The ledger gets no movements. Comparing differences keeps the
  // test independent of the demo's own numbers.
  for (std::size_t k = 0; k < added.size(); ++k) EXPECT_EQ(after[k] - before[k], added[k]) << k;
  // Each generated receipt brings its order's lines whole, on the order's supplier.
  SQLite::Statement whole(scaled->sql(),
                          "SELECT count(*) FROM supplier_receipt_lines rl JOIN supplier_receipts r ON r.id = "
                          "rl.receipt_id JOIN supplier_order_lines l ON l.id = rl.order_line_id JOIN "
                          "supplier_orders o ON o.id = l.order_id WHERE r.id > ? AND (rl.quantity <> "
                          "l.quantity OR r.supplier_id <> o.supplier_id)");
  // The plain store's highest receipt id is the border: receipts above it in the scaled store are
  // the generated ones.
  whole.bind(1, plain->sql().execAndGet("SELECT max(id) FROM supplier_receipts").getInt64());
  ASSERT_TRUE(whole.executeStep());
  EXPECT_EQ(whole.getColumn(0).getInt64(), 0);
  // The generated rows have to fill in the copied columns just as the handlers do.
  EXPECT_EQ(mismatched_copies(scaled->sql()), 0);
}

// A file made before the receipt lines kept copies of their receipt and order line gets them when it
// is opened.
TEST(SupplierReceiptLineCopies, AnOlderFileIsFilledWhenOpened) {
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() / ("peer-receipt-copies-" + std::to_string(::getpid()));
  // This test has no fixture to clean up before it, so a file left by an earlier run under the
  // same process id is removed here.
  fs::remove(file);
  {
    SQLite::Database older(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    int version = 0;
    for (const store::Migration& m : store::migrations()) {
      // Stops before the migration that adds the copies, so the tables are as they were before it.
      // It is found by its name, which has to keep containing this text.
      if (std::string(m.name).find("receipt_line_copies") != std::string::npos) break;
      older.exec(m.sql);
      version = m.version;
    }
    // Only the orders' own rows: the older file's keys are not checked here.
    older.exec(
        "INSERT INTO supplier_orders (id, number, supplier_id, order_date) VALUES (7, 41, 3, 1); "
        "INSERT INTO supplier_order_lines (id, order_id, position, article_id, quantity, taxable_unit_cost) "
        "VALUES (70, 7, 0, 12, 5000, 2.5); "
        "INSERT INTO supplier_receipts (id, supplier_id, location_id, document_type_id, document_number, "
        "document_date, arrival_date) VALUES (9, 3, 1, 1, 'DDT 5', 2, 3); "
        "INSERT INTO supplier_receipt_lines (receipt_id, position, order_line_id, quantity, "
        "taxable_unit_cost) VALUES (9, 0, 70, 2000, 2.5)");
    // Set to the last migration that ran, so that the open below starts with the one that fills in
    // the copies.
    older.exec("PRAGMA user_version = " + std::to_string(version));
  }
  const auto db = store::Database::open({file.string(), std::string(PEER_SOURCE_DIR) + "/data/demo"});
  EXPECT_EQ(db->sql()
                .execAndGet("SELECT article_id || ' ' || order_number || ' ' || supplier_id || ' ' || "
                            "arrival_date || ' ' || document_number FROM supplier_receipt_lines")
                .getString(),
            "12 41 3 3 DDT 5");
  fs::remove(file);
}

}  // namespace
}  // namespace peer::service::lookup_tests
