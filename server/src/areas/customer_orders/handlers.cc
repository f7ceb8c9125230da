/*
 * Answers the calls on customer orders, on orders still to be confirmed and on the shipments made
 * against orders. Readers turn store records into JSON. The save functions parse JSON into a store
 * record and refuse a malformed one, then run the store call inside announced_change, whose
 * callback returns the domains the change concerns; the deletes go there directly. The store
 * object is built for each call by orders(), with the VAT ids and quantity scale read at that
 * moment. The four lists do not use it: they are SQL descriptions registered once against the
 * database.
 */
#include "areas/customer_orders/handlers.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/log.h"
#include "service/lookups_rows.h"
#include "service/sql_table.h"
#include "store/customer_orders.h"
#include "store/customers.h"

namespace peer::areas {

namespace {

using service::CallContext;
using service::flag;
using service::json;
using service::Outcome;
using service::SqlFilter;
using service::SqlTable;
using service::lookup_rows::announced_change;
using service::lookup_rows::not_found;
using service::lookup_rows::optional_id;
using service::lookup_rows::refused;
using service::lookup_rows::some_id;

// Built on first use and shared from then on. The change callbacks return it by value, so each
// caller works on its own copy.
const std::vector<std::string>& order_domains() {
  static const std::vector<std::string> domains = {"ordini-da-cliente"};
  return domains;
}
// A shipment moves stock, and its first domain's second tag reaches the order lists.
const std::vector<std::string>& shipment_domains() {
  static const std::vector<std::string> domains = {"scarichi", "giacenze"};
  return domains;
}

// Holds at most one id, taken from field "0" of the current VAT response. Without that response
// the list is empty, and the store is built with no VAT ids.
std::vector<std::uint32_t> vat_ids(const CallContext& c) {
  std::vector<std::uint32_t> out;
  if (const json* rate = c.app.data->response_for("general::get_iva_corrente"))
    out.push_back(rate->at("0").get<std::uint32_t>());
  return out;
}

// Looks for the id in field "0" of each entry of the document types response. If that response is
// missing or is not an array, no type is known, so save_shipment refuses every shipment.
bool known_document_type(const CallContext& c, std::uint32_t id) {
  const json* types = c.app.data->response_for("general::get_tipi_documento");
  if (types == nullptr || !types->is_array()) return false;
  for (const json& t : *types)
    if (t.at("0").get<std::uint32_t>() == id) return true;
  return false;
}

// Decimals of the integer quantities, 3 when the document does not say. The same fallback is
// written out again where the pending list is registered, and the two must agree.
int quantity_scale(const CallContext& c) { return c.app.data->document().value("quantity_scale", 3); }

// A new store for each use, so the settings it gets are the ones in force at the call and not
// those at registration.
store::CustomerOrderStore orders(const CallContext& c) {
  return store::CustomerOrderStore(*c.app.db, vat_ids(c), quantity_scale(c));
}

// Throws when the argument is absent or is not a number. The handlers call it outside their try
// blocks, so such a call does not end in one of their own refusals.
std::uint32_t id_argument(const CallContext& c, std::size_t index = 0) {
  return c.arguments.at(index).get<std::uint32_t>();
}

// --- Records ---

json line_record(const store::CustomerOrderLine& l) {
  // Uses the same keys as line_of, so a line can be read, edited and sent back. A key added to one
  // must be added to the other.
  return {{"quantity", l.quantity},
          {"taxable_list_price", l.taxable_list_price},
          {"discount_1", l.discount_1},
          {"discount_2", l.discount_2},
          {"discount_3", l.discount_3},
          {"agent_commission", l.agent_commission},
          {"id", optional_id(l.id)},
          {"article_id", l.article_id},
          {"vat_id", l.vat_id},
          {"gift_with_recourse", l.gift_with_recourse},
          {"gift_without_recourse", l.gift_without_recourse}};
}

json lines_record(const std::vector<store::CustomerOrderLine>& lines) {
  json out = json::array();
  for (const auto& l : lines) out.push_back(line_record(l));
  return out;
}

// Every field is required: at() throws when a key is missing and get when the type is wrong.
// save_order relies on that, turning the json exception into a refusal before anything is stored.
store::CustomerOrderLine line_of(const json& r) {
  store::CustomerOrderLine l;
  l.quantity = r.at("quantity").get<std::int64_t>();
  l.taxable_list_price = r.at("taxable_list_price").get<double>();
  l.discount_1 = r.at("discount_1").get<double>();
  l.discount_2 = r.at("discount_2").get<double>();
  l.discount_3 = r.at("discount_3").get<double>();
  l.agent_commission = r.at("agent_commission").get<double>();
  // The only optional value of a line, though its key must still be present.
  l.id = some_id(r.at("id"));
  l.article_id = r.at("article_id").get<std::uint32_t>();
  l.vat_id = r.at("vat_id").get<std::uint32_t>();
  l.gift_with_recourse = r.at("gift_with_recourse").get<std::int8_t>();
  l.gift_without_recourse = r.at("gift_without_recourse").get<std::int8_t>();
  return l;
}

// The mirror of order_of, with the lines nested under "articles". Dates and status go out as the
// plain numbers the store holds.
json order_record(const store::CustomerOrder& o) {
  return {{"notes", o.notes},
          {"articles", lines_record(o.lines)},
          {"cash_discount", o.cash_discount},
          {"id", optional_id(o.id)},
          {"customer_id", o.customer_id},
          {"location_id", o.location_id},
          {"agent_id", o.agent_id},
          {"transport_type_id", o.transport_type_id},
          {"payment_method_id", o.payment_method_id},
          {"order_date", o.order_date},
          {"expected_delivery_date", o.expected_delivery_date},
          {"status", o.status}};
}

// Only checks shape and types; whether the customer, site or agent exists is not looked at here.
// An exception midway discards the half-filled order, since it is a local.
store::CustomerOrder order_of(const json& r) {
  store::CustomerOrder o;
  o.notes = r.at("notes").get<std::string>();
  // An empty "articles" array gives an order without lines, while a missing one throws.
  for (const json& l : r.at("articles")) o.lines.push_back(line_of(l));
  o.cash_discount = r.at("cash_discount").get<double>();
  o.id = some_id(r.at("id"));
  o.customer_id = r.at("customer_id").get<std::uint32_t>();
  o.location_id = r.at("location_id").get<std::uint32_t>();
  o.agent_id = r.at("agent_id").get<std::uint32_t>();
  o.transport_type_id = r.at("transport_type_id").get<std::uint32_t>();
  o.payment_method_id = r.at("payment_method_id").get<std::uint32_t>();
  o.order_date = r.at("order_date").get<std::uint32_t>();
  o.expected_delivery_date = r.at("expected_delivery_date").get<std::uint32_t>();
  o.status = r.at("status").get<std::int8_t>();
  return o;
}

// Shared by customer_defaults and get_pending, so the order form receives the same shape whether
// it starts from a customer or from a pending order.
json defaults_record(const store::CustomerTerms& t) {
  return {{"cash_discount", t.cash_discount},
          {"payment_method_id", t.payment_method_id},
          {"transport_type_id", t.transport_type_id}};
}

// Used both for the lines still to ship and for those of a stored shipment. The order line's id
// goes out as "order_detail_id", the key by which shipment_of ties a shipped quantity back to its
// order line.
json shipment_lines_record(const std::vector<store::ShipmentLine>& lines) {
  json out = json::array();
  for (const auto& l : lines) {
    out.push_back({{"quantity", l.quantity},
                   {"remaining_quantity", l.remaining_quantity},
                   {"code", l.code},
                   {"description", l.description},
                   {"order_detail_id", l.order_line_id}});
  }
  return out;
}

store::CustomerShipment shipment_of(const json& r) {
  store::CustomerShipment s;
  s.document_number = r.at("document_number").get<std::string>();
  for (const json& l : r.at("articles")) {
    // Only the quantity and the order line's id are taken. The remaining quantity, code and
    // description that shipment_lines_record sends out are for display, and edits to them are
    // ignored.
    store::ShipmentLine line;
    line.quantity = l.at("quantity").get<std::int64_t>();
    line.order_line_id = l.at("order_detail_id").get<std::uint32_t>();
    s.lines.push_back(line);
  }
  s.order_id = r.at("order_id").get<std::uint32_t>();
  s.location_id = r.at("location_id").get<std::uint32_t>();
  s.document_type_id = r.at("document_type_id").get<std::uint32_t>();
  s.document_date = r.at("document_date").get<std::uint32_t>();
  s.shipment_date = r.at("shipment_date").get<std::uint32_t>();
  return s;
}

// --- Orders ---

Outcome get_order(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const auto o = orders(c).order(id);
  if (!o) return not_found("Ordine", id);
  return Outcome::value(c.endpoint, order_record(*o));
}

Outcome get_pending(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const auto p = orders(c).pending(id);
  // Worded as "no longer exists", since the order may have been removed between listing it and
  // opening it.
  if (!p) return refused("L'ordine da convalidare " + std::to_string(id) + " non esiste più.");
  // The pending order comes with its customer's usual terms to start the real order from. A
  // customer without terms gets a default-constructed record, so the call still succeeds, unlike
  // customer_defaults.
  const auto terms = store::CustomerStore(*c.app.db).terms(p->customer_id);
  return Outcome::value(c.endpoint,
                        json{{"order",
                              {{"notes", p->notes},
                               {"commercial_proposals", p->commercial_proposals},
                               {"articles", lines_record(p->lines)},
                               {"id", optional_id(p->id)},
                               {"customer_id", p->customer_id},
                               {"location_id", p->location_id},
                               {"agent_id", p->agent_id},
                               {"inserted_at", p->inserted_at}}},
                             {"defaults", defaults_record(terms.value_or(store::CustomerTerms{}))}});
}

// The common path of insert and update: parse, check, then store inside the announced change.
// Nothing reaches the store until the whole record has been read.
Outcome save_order(CallContext& c, bool insert) {
  store::CustomerOrder o;
  std::optional<std::uint32_t> pending;
  try {
    o = order_of(c.arguments.at(0));
    // An insert has a second argument, the pending order it comes from, if there is one. An update
    // has none, so it is read only here; reading it always would make updates fail.
    if (insert) pending = some_id(c.arguments.at(1));
  } catch (const json::exception& e) {
    return refused(std::string("the order record is malformed: ") + e.what());
  }
  // An id on a new order means the caller holds an order that is already stored, and inserting it
  // would make a second one.
  if (insert && o.id) return refused("Un nuovo ordine non ha ancora un id");
  // The callback captures by reference, so it uses `o` and `pending` from this frame.
  return announced_change(c, [&] {
    auto store = orders(c);
    if (insert) {
      // The pending order's id goes along in the same store call, so the store knows which
      // confirmation this order answers.
      const std::uint32_t id = store.insert(o, pending);
      // Logged after the insert has returned its id, so an insert that throws leaves no line
      // claiming success.
      app::log_line("customer order " + std::to_string(id) + " inserted by user=" + c.user.username);
    } else {
      store.update(o);
    }
    return order_domains();
  });
}

Outcome insert_order(CallContext& c) { return save_order(c, true); }
Outcome update_order(CallContext& c) { return save_order(c, false); }

Outcome delete_order(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  return announced_change(c, [&] {
    orders(c).remove(id);
    return order_domains();
  });
}

// Touches only the pending order, but announces the same domain as real orders, since both kinds
// are listed on the orders page.
Outcome delete_pending(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  return announced_change(c, [&] {
    orders(c).remove_pending(id);
    return order_domains();
  });
}

// Here the terms are the whole answer, so a customer without them is reported as not found and no
// defaults are made up.
Outcome customer_defaults(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const auto terms = store::CustomerStore(*c.app.db).terms(id);
  if (!terms) return not_found("Cliente", id);
  return Outcome::value(c.endpoint, defaults_record(*terms));
}

Outcome article_options(CallContext& c) {
  const std::uint32_t customer = id_argument(c);
  // Checked first so that an unknown customer is an error and cannot be mistaken for one with no
  // articles to offer.
  if (!store::CustomerStore(*c.app.db).find(customer)) return not_found("Cliente", customer);
  json rows = json::array();
  // The second argument is an optional id, handed to the store as it is; the prices, discounts and
  // commission of each option come from the store already worked out for this customer.
  for (const store::OrderArticleOption& o : orders(c).options(customer, some_id(c.arguments.at(1)))) {
    rows.push_back({{"taxable_list_price", o.taxable_list_price},
                    {"agent_commission", o.agent_commission},
                    {"discount_1", o.discount_1},
                    {"discount_2", o.discount_2},
                    {"discount_3", o.discount_3},
                    {"code", o.code},
                    {"description", o.description},
                    {"article_id", o.article_id},
                    {"pieces_per_blister", o.pieces_per_blister}});
  }
  return Outcome::value(c.endpoint, rows);
}

// --- Shipments ---

Outcome lines_to_ship(CallContext& c) {
  // The store signals an order that cannot be shipped by throwing Refusal. As this is a read and
  // does not pass through announced_change, the exception is caught here and its message becomes
  // the answer.
  const std::uint32_t id = id_argument(c);
  try {
    return Outcome::value(c.endpoint, shipment_lines_record(orders(c).lines_to_ship(id)));
  } catch (const store::Refusal& r) {
    return refused(r.message);
  }
}

// Returns the keys shipment_of reads, so the form can edit the result and send it back. The
// shipment's own id is not among them; an update passes it as a separate argument.
Outcome get_shipment(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const auto s = orders(c).shipment(id);
  if (!s) return not_found("Scarico", id);
  return Outcome::value(c.endpoint, json{{"document_number", s->document_number},
                                         {"articles", shipment_lines_record(s->lines)},
                                         {"order_id", s->order_id},
                                         {"location_id", s->location_id},
                                         {"document_type_id", s->document_type_id},
                                         {"document_date", s->document_date},
                                         {"shipment_date", s->shipment_date}});
}

// No id means a new shipment, an id means an update of that one. The record comes apart from the
// id because the two calls carry it at different argument positions.
Outcome save_shipment(CallContext& c, std::optional<std::uint32_t> id, const json& record) {
  store::CustomerShipment s;
  try {
    s = shipment_of(record);
  } catch (const json::exception& e) {
    return refused(std::string("the shipment record is malformed: ") + e.what());
  }
  // Tested against the response list before the change begins, so a wrong type writes nothing and
  // announces nothing.
  if (!known_document_type(c, s.document_type_id))
    return refused("Tipo documento " + std::to_string(s.document_type_id) + " non trovato");
  return announced_change(c, [&] {
    auto store = orders(c);
    if (id) {
      // Both branches pass the user's id to the store, not just the name that goes into the log.
      store.update_shipment(*id, s, c.user.id);
    } else {
      const std::uint32_t stored = store.insert_shipment(s, c.user.id);
      app::log_line("customer shipment " + std::to_string(stored) + " inserted by user=" + c.user.username);
    }
    return shipment_domains();
  });
}

// The record is the first argument here, as a new shipment has no id to send.
Outcome insert_shipment(CallContext& c) { return save_shipment(c, std::nullopt, c.arguments.at(0)); }
// Argument 0 is the id and argument 1 the record. The id is read before save_shipment's try block
// is entered, so a bad one is not reported as a malformed record.
Outcome update_shipment(CallContext& c) { return save_shipment(c, id_argument(c), c.arguments.at(1)); }

// Removing a shipment changes stock as much as adding one, hence the shipment domains and not just
// the order's.
Outcome delete_shipment(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  return announced_change(c, [&] {
    orders(c).remove_shipment(id);
    return shipment_domains();
  });
}

// --- Lists ---

SqlTable orders_table() {
  SqlTable t;
  // The customer is an inner join, so an order must have one to be listed. The site is a left
  // join: an order whose site is missing stays in the list with an empty location.
  t.from =
      "FROM customer_orders o JOIN customers c ON c.id = o.customer_id "
      "LEFT JOIN customer_sites s ON s.id = o.location_id";
  t.columns = {{"taxable_total", "o.taxable_total"},
               {"customer", "c.business_name"},
               {"location", "s.description"},
               {"id", "o.id"},
               {"number", "o.number"},
               {"customer_code", "c.code"},
               {"status", "o.status"},
               {"order_date", "o.order_date"},
               {"expected_delivery_date", "o.expected_delivery_date"},
               {"full_fulfillment_date", "o.full_fulfillment_date"}};
  t.sorts = {{4, "o.number"},        {6, "o.order_date"},
             {8, "c.code"},          {10, "c.business_name"},
             {12, "s.description"},  {14, "o.expected_delivery_date"},
             {16, "o.status"},       {18, "o.full_fulfillment_date"},
             {20, "o.taxable_total"}};
  // The agent can be filtered on although it is not a column, since a filter works on the query's
  // tables and not on the selected values.
  t.filters = {{"business_name", SqlFilter::Kind::contains, {"c.business_name"}},
               {"order_number", SqlFilter::Kind::equals, {"o.number"}},
               {"agent_id", SqlFilter::Kind::equals, {"o.agent_id"}},
               {"order_period", SqlFilter::Kind::between, {"o.order_date"}}};
  t.order = "o.id";
  return t;
}

// Takes the scale because, unlike the orders list, it has to work out each total from the lines;
// orders read a stored taxable_total.
SqlTable pending_table(int quantity_scale) {
  SqlTable t;
  t.from =
      "FROM pending_customer_orders p JOIN customers c ON c.id = p.customer_id "
      "LEFT JOIN customer_sites s ON s.id = p.location_id LEFT JOIN agents a ON a.id = p.agent_id";
  // The pending order's value: its lines' prices as an order counts them (gifts 0).
  const std::string units = std::to_string(std::pow(10.0, quantity_scale));
  // Discounts apply one after the other, not added up: 1500 units at price 10 with 10, 5 and 0
  // percent give 1.5 * 10 * 0.90 * 0.95 = 12.825. A line with either gift flag set counts 0. An
  // order without lines sums to NULL, which coalesce turns into 0.
  t.columns = {
      {"total",
       "coalesce((SELECT sum(CASE WHEN l.gift_with_recourse + l.gift_without_recourse > 0 THEN 0 ELSE "
       "l.quantity / " +
           units +
           " * l.taxable_list_price * (1 - l.discount_1 / 100.0) * "
           "(1 - l.discount_2 / 100.0) * (1 - l.discount_3 / 100.0) END) "
           "FROM pending_customer_order_lines l WHERE l.order_id = p.id), 0)"},
      {"agent", "a.ragione_sociale"},
      {"customer", "c.business_name"},
      {"location", "s.description"},
      {"id", "p.id"},
      {"customer_id", "p.customer_id"},
      {"inserted_at", "p.inserted_at"}};
  // The last entry sorts by the name of the computed column, which avoids repeating the subquery;
  // renaming "total" in the columns would break it.
  t.sorts = {{6, "p.inserted_at"},
             {8, "a.ragione_sociale"},
             {10, "c.business_name"},
             {12, "s.description"},
             {14, "total"}};
  t.filters = {{"business_name", SqlFilter::Kind::contains, {"c.business_name"}}};
  t.order = "p.id";
  return t;
}

// Both shipment tabs filter the article among the shipment's lines and "Data ordine" on the order's date.
std::vector<SqlFilter> shipment_filters(SqlFilter article) {
  // The article filter is passed in because the tabs have different rows: a shipment in one, a
  // shipped line in the other. It keeps the second place, and the other three work in both since
  // both queries name the tables `c` and `o`.
  return {{"customer", SqlFilter::Kind::contains, {"c.business_name"}},
          std::move(article),
          {"order_number", SqlFilter::Kind::equals, {"o.number"}},
          {"period", SqlFilter::Kind::between, {"o.order_date"}}};
}

SqlTable shipments_table() {
  SqlTable t;
  t.from =
      "FROM customer_shipments sh JOIN customer_orders o ON o.id = sh.order_id "
      "JOIN customers c ON c.id = o.customer_id";
  t.columns = {{"customer", "c.business_name"},
               {"shipment_id", "sh.id"},
               {"order_number", "o.number"},
               {"shipment_date", "sh.shipment_date"}};
  t.sorts = {{4, "o.number"}, {6, "c.business_name"}, {8, "sh.shipment_date"}};
  // EXISTS keeps one row per shipment however many of its lines hold the article; joining the
  // lines would repeat the shipment. Lines with quantity 0 do not count, in step with the shipped
  // articles list.
  t.filters =
      shipment_filters({"article_id",
                        SqlFilter::Kind::condition,
                        {"EXISTS (SELECT 1 FROM customer_shipment_lines x JOIN customer_order_lines l "
                         "ON l.id = x.order_line_id WHERE x.shipment_id = sh.id AND x.quantity > 0 "
                         "AND l.article_id = ?)"}});
  t.order = "sh.id";
  return t;
}

SqlTable shipped_articles_table() {
  // One row per shipped line, so a shipment of three articles appears three times. The article
  // comes through the order line, as the shipment line holds only a reference to that.
  SqlTable t;
  t.from =
      "FROM customer_shipment_lines x JOIN customer_shipments sh ON sh.id = x.shipment_id "
      "JOIN customer_order_lines l ON l.id = x.order_line_id JOIN customer_orders o ON o.id = sh.order_id "
      "JOIN customers c ON c.id = o.customer_id JOIN articles a ON a.id = l.article_id "
      "LEFT JOIN units_of_measure u ON u.id = a.unit_of_measure_id";
  // A shipment can hold lines for which nothing was shipped; they are kept out of this list.
  t.where = "x.quantity > 0";
  t.columns = {{"quantity", "x.quantity"},
               {"unit", "u.label"},
               {"code", "a.code"},
               {"description", "a.description"},
               {"customer", "c.business_name"},
               {"shipment_id", "sh.id"},
               {"order_number", "o.number"},
               {"shipment_date", "sh.shipment_date"}};
  t.sorts = {{4, "o.number"},          {6, "u.label"},          {8, "a.code"},     {10, "a.description"},
             {12, "sh.shipment_date"}, {14, "c.business_name"}, {16, "x.quantity"}};
  // Each row is already a single line, so the article can be compared directly, without the EXISTS
  // of the shipments list.
  t.filters = shipment_filters({"article_id", SqlFilter::Kind::equals, {"l.article_id"}});
  // Keeps a shipment's lines together and in the order they have on the customer order.
  t.order = "sh.id, l.position";
  return t;
}

}  // namespace

// Each endpoint is bound to its handler and to the permission it needs; the strings are what
// callers send, so they must stay exactly as spelled. The lists keep using `app` and its database
// after this returns, so both must outlive the handlers.
void add_customer_orders_handlers(service::Handlers& handlers, app::Context& app) {
  SQLite::Database& db = app.db->sql();
  service::add_sql_table(handlers, app, db, "ordini_da_cliente_main_page::get_ordini", orders_table(),
                         flag("clienti.ordini.LIST"));
  // The scale is written into the SQL at this point, while orders() reads it on each call; a later
  // change would not reach this list's totals.
  service::add_sql_table(handlers, app, db, "ordini_da_cliente_main_page::get_ordini_da_convalidare",
                         pending_table(app.data->document().value("quantity_scale", 3)),
                         flag("clienti.ordini.LIST"));
  service::add_sql_table(handlers, app, db, "ordini_da_cliente_main_page::get_scarichi", shipments_table(),
                         flag("clienti.scarico.LIST"));
  service::add_sql_table(handlers, app, db, "ordini_da_cliente_main_page::get_articoli_scarichi",
                         shipped_articles_table(), flag("clienti.scarico.LIST"));
  handlers.add("ordini_da_cliente_main_page::elimina", delete_order, flag("clienti.ordini.DELETE"));
  handlers.add("ordini_da_cliente_main_page::elimina_da_lavorare", delete_pending,
               flag("clienti.ordini.DELETE"));
  handlers.add("ordini_da_cliente_form::get_ordine_da_cliente", get_order,
               flag("clienti.ordini.FORM_GET_DATA"));
  handlers.add("ordini_da_cliente_form::get_ordine_da_convalidare", get_pending,
               flag("clienti.ordini.FORM_GET_DATA"));
  // Insert and update run the same save_order but have separate flags, so a user can be allowed
  // one without the other.
  handlers.add("ordini_da_cliente_form::insert_ordine_da_cliente", insert_order,
               flag("clienti.ordini.FORM_INSERT"));
  handlers.add("ordini_da_cliente_form::update_ordine_da_cliente", update_order,
               flag("clienti.ordini.FORM_UPDATE"));
  handlers.add("ordini_da_cliente_form::get_info_cliente", customer_defaults,
               flag("clienti.ordini.FORM_INSERT"));
  // Names two flags because the article choice serves the form both when an existing order is
  // opened and when a new one is entered.
  handlers.add("ordini_da_cliente_form::get_articoli_cliente", article_options,
               service::Permission{{"clienti.ordini.FORM_GET_DATA", "clienti.ordini.FORM_INSERT"}});
  handlers.add("ordini_da_cliente_scarico::get_articoli", lines_to_ship, flag("clienti.scarico.FORM_INSERT"));
  handlers.add("ordini_da_cliente_scarico::insert_scarico", insert_shipment,
               flag("clienti.scarico.FORM_INSERT"));
  handlers.add("ordini_da_cliente_scarico::update_scarico", update_shipment,
               flag("clienti.scarico.FORM_UPDATE"));
  handlers.add("ordini_da_cliente_scarico::delete_scarico", delete_shipment, flag("clienti.scarico.DELETE"));
  handlers.add("ordini_da_cliente_scarico::scrico_get_data", get_shipment,
               flag("clienti.scarico.FORM_GET_DATA"));
}

}  // namespace peer::areas
