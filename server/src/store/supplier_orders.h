#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/database.h"

// The supplier orders area's records: orders to suppliers with their lines, and the receipts that fill
// them. Every change recomputes, in its transaction, what each touched line has received and whether it
// is closed (ticked on a receipt, or fully received: more than ordered is accepted), whether each
// touched order is fulfilled (every line closed; its full arrival date the latest arrival), and each
// touched article's ordered quantity in the stock ledger (what its open lines still expect). A receipt is
// one SupplierReceipt operation of the ledger with the receipt's id, replaced and removed with it.
// Quantities count units of 10^-quantity_scale; costs are euro. Mutations throw Refusal with the
// client's message and write nothing then.
namespace peer::store {

struct SupplierOrderLine {
  std::optional<std::uint32_t> id;  // none for a line not yet stored
  std::uint32_t article_id = 0;
  std::int64_t quantity = 0;
  double taxable_unit_cost = 0;
};

struct SupplierOrder {
  std::optional<std::uint32_t> id;  // none for a new order
  std::uint32_t supplier_id = 0;
  std::uint32_t order_date = 0, confirmation_date = 0, expected_delivery_date = 0;  // packed; 0: none
  std::vector<SupplierOrderLine> articles;
};

// One line of a receipt, or an open order line offered to a new one.
struct SupplierReceiptLine {
  std::uint32_t order_detail_id = 0;  // the order line
  std::int64_t received_quantity = 0;
  std::int64_t remaining_quantity = 0;  // what the order line still expects without this receipt
  double taxable_unit_cost = 0;
  std::string code, description;  // the article's
  bool fulfilled = false;         // ticked: the order line expects nothing more
};

struct SupplierReceipt {
  std::optional<std::uint32_t> id;  // none for a new receipt
  std::string document_number;
  std::uint32_t supplier_id = 0, location_id = 0, document_type_id = 0;
  std::uint32_t document_date = 0, arrival_date = 0;  // packed
  std::vector<SupplierReceiptLine> articles;
};

// A supplier's automatic proposal: what its articles need to reach their minimum stock.
struct SupplierOrderProposal {
  std::uint32_t supplier_id = 0;
  std::vector<SupplierOrderLine> lines;
  // Its value; `units` is 10^quantity_scale.
  [[nodiscard]] double amount(double units) const;
};

// The lines of every proposal as an SQL subquery, one row per article that needs ordering: supplier_id,
// article_id, quantity, unit_cost, code (the proposals list sums it by supplier).
[[nodiscard]] const std::string& proposal_lines_sql();

class SupplierOrderStore {
 public:
  explicit SupplierOrderStore(Database& db) : db_(db) {}

  [[nodiscard]] std::optional<SupplierOrder> order(std::uint32_t id) const;
  // Insert returns the new id (its number follows the largest). Both refuse an unknown supplier or
  // article, a missing order date, a quantity not above 0, a line below what has arrived, a received line
  // removed or given another article, a line id of another order, and a new supplier once receipts exist.
  std::uint32_t insert_order(const SupplierOrder& order);
  void update_order(const SupplierOrder& order);
  // Refused while receipts fill any of its lines.
  void remove_order(std::uint32_t id);

  // Its lines, all that were sent; the remaining quantity as the other receipts leave it.
  [[nodiscard]] std::optional<SupplierReceipt> receipt(std::uint32_t id) const;
  // The supplier's open order lines, oldest order first.
  [[nodiscard]] std::vector<SupplierReceiptLine> open_lines(std::uint32_t supplier_id) const;
  // Both refuse an unknown supplier, location or document type (`document_types` are the known ones),
  // a missing date, a line of another supplier's order or one closed by another receipt, a negative
  // quantity, a receipt that neither receives nor ticks anything, and (update) a new supplier.
  // `user_id` is who records the ledger operation.
  std::uint32_t insert_receipt(const SupplierReceipt& receipt, const std::set<std::uint32_t>& document_types,
                               std::optional<std::uint32_t> user_id);
  void update_receipt(const SupplierReceipt& receipt, const std::set<std::uint32_t>& document_types,
                      std::optional<std::uint32_t> user_id);
  void remove_receipt(std::uint32_t id);

  // The articles whose ordering supplier is `supplier_id` and whose stock plus open orders is below their
  // minimum, each for max(minimum order quantity, the shortfall) at its unit cost.
  [[nodiscard]] SupplierOrderProposal proposal(std::uint32_t supplier_id) const;
  // Every supplier's proposal that has lines, in supplier id order.
  [[nodiscard]] std::vector<SupplierOrderProposal> proposals() const;

 private:
  Database& db_;
};

// Makes the demo's orders and receipts on the seed's connection, after the articles and the stock
// history: the ledger's SupplierReceipt operations become receipts with the same ids, grouped into
// fulfilled (or partly received) orders, and the articles' ordered quantities become open orders. The
// recent orders also hold lines of their supplier's articles that never came, ticked closed by their
// latest receipt with nothing received: the stock and what is on order stay as the ledger has them.
// A data set with a "supplier_orders_scale" section {orders, lines, receipt_lines} (a benchmark's copy)
// adds that many generated orders of the article suppliers over the two years before the demo's last
// orders, each received whole, oldest first, until the receipt lines are spent; their receipts are
// lists only: the ledger does not hold them, nor what their open lines still expect.
void seed_supplier_orders(SQLite::Database& db, const nlohmann::json& document);

}  // namespace peer::store
