#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/database.h"

// The customer orders area's records: orders with their lines, the pending orders that wait for
// validation, and the shipments that fill orders. Customers, articles and stock are reached through
// their stores; a shipment is one CustomerShipment operation of the stock ledger with the shipment's id.
// Quantities count units of 10^-quantity_scale. Mutations run in one transaction each and throw
// Refusal with the client's message.
namespace peer::store {

enum class OrderStatus : std::int8_t {
  not_validated = 0,
  validated = 1,
  confirmed = 2,
  in_progress = 3,
  blocked = 4,
  in_delivery = 5,
  fulfilled = 6,
};

struct CustomerOrderLine {
  std::optional<std::uint32_t> id;  // none for a new line
  std::uint32_t article_id = 0;
  std::int64_t quantity = 0;
  std::uint32_t vat_id = 0;
  double taxable_list_price = 0, discount_1 = 0, discount_2 = 0, discount_3 = 0, agent_commission = 0;
  std::int8_t gift_with_recourse = 0, gift_without_recourse = 0;
};

struct CustomerOrder {
  std::optional<std::uint32_t> id;  // none for a new order
  std::uint32_t customer_id = 0, location_id = 0, agent_id = 0;
  std::uint32_t payment_method_id = 0, transport_type_id = 0;
  std::uint32_t order_date = 0, expected_delivery_date = 0;  // packed dates, 0: none
  double cash_discount = 0;
  std::int8_t status = 0;
  std::string notes;
  std::vector<CustomerOrderLine> lines;
};

struct PendingCustomerOrder {
  std::uint32_t id = 0;
  std::uint32_t customer_id = 0, location_id = 0, agent_id = 0;
  std::uint32_t inserted_at = 0;  // packed date
  std::string notes, commercial_proposals;
  std::vector<CustomerOrderLine> lines;
};

// A line of an order as a shipment sees it.
struct ShipmentLine {
  std::uint32_t order_line_id = 0;
  std::int64_t quantity = 0;            // shipped by this shipment
  std::int64_t remaining_quantity = 0;  // ordered less what the order's other shipments shipped
  std::string code, description;
};

struct CustomerShipment {
  std::optional<std::uint32_t> id;
  std::uint32_t order_id = 0, location_id = 0, document_type_id = 0;
  std::uint32_t document_date = 0, shipment_date = 0;
  std::string document_number;
  std::vector<ShipmentLine> lines;  // a save reads order_line_id and quantity only
};

// An article a customer may order, with that customer's terms.
struct OrderArticleOption {
  std::uint32_t article_id = 0;
  std::string code, description;
  double taxable_list_price = 0, discount_1 = 0, discount_2 = 0, discount_3 = 0, agent_commission = 0;
  std::int64_t pieces_per_blister = 0;
};

// The line price: quantity (as a number) x list price x the three cascaded discounts; a gift counts 0.
[[nodiscard]] double line_price(const CustomerOrderLine& line, int quantity_scale);
// The status an order takes from its lines' shipped quantities.
[[nodiscard]] std::int8_t status_after_shipments(std::int8_t before_shipping, bool anything_shipped,
                                                 bool everything_shipped);

class CustomerOrderStore {
 public:
  // `vat_ids`: the VAT rates a line may name; `quantity_scale`: the quantities' decimals.
  CustomerOrderStore(Database& db, std::vector<std::uint32_t> vat_ids, int quantity_scale)
      : db_(db), vat_ids_(std::move(vat_ids)), quantity_scale_(quantity_scale) {}

  [[nodiscard]] std::optional<CustomerOrder> order(std::uint32_t id) const;
  [[nodiscard]] std::optional<PendingCustomerOrder> pending(std::uint32_t id) const;
  // Articles for sale, and those on `order_id` whatever they are, with the customer's terms.
  [[nodiscard]] std::vector<OrderArticleOption> options(std::uint32_t customer_id,
                                                        std::optional<std::uint32_t> order_id) const;

  // Insert keeps the status sent, or stores "Convalidato" and removes the pending order it validates.
  std::uint32_t insert(const CustomerOrder& order, std::optional<std::uint32_t> pending_id);
  void update(const CustomerOrder& order);
  // Refused while the order has shipments.
  void remove(std::uint32_t id);
  void remove_pending(std::uint32_t id);

  // The order's lines with something left to ship.
  [[nodiscard]] std::vector<ShipmentLine> lines_to_ship(std::uint32_t order_id) const;
  [[nodiscard]] std::optional<CustomerShipment> shipment(std::uint32_t id) const;
  std::uint32_t insert_shipment(const CustomerShipment& shipment, std::optional<std::uint32_t> user_id);
  void update_shipment(std::uint32_t id, const CustomerShipment& shipment,
                       std::optional<std::uint32_t> user_id);
  void remove_shipment(std::uint32_t id);

 private:
  void check(const CustomerOrder& order, std::optional<std::uint32_t> stored_id,
             const std::vector<std::uint32_t>& already_on) const;
  void write_lines(std::uint32_t id, const CustomerOrder& order);
  void write_shipment(std::uint32_t id, const CustomerShipment& shipment,
                      std::optional<std::uint32_t> user_id, bool replace);
  void refresh_status(std::uint32_t order_id);
  Database& db_;
  std::vector<std::uint32_t> vat_ids_;
  int quantity_scale_;
};

}  // namespace peer::store

namespace SQLite {
class Database;
}

namespace peer::store {

// The demo orders, written into a freshly seeded store after the stock history: the ledger's
// CustomerShipment operations become the shipments of orders (same ids), more orders of every status
// follow, and pending orders with commercial proposals. `document` is the data set's merged document;
// its "customer_orders" section is the recipe (none: no orders).
void seed_customer_orders(SQLite::Database& db, const nlohmann::json& document);

}  // namespace peer::store
