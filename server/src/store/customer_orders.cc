/*
 * Stores customer orders, the pending orders agents send in and the shipments that fulfil them,
 * and seeds the demo's own. A write runs inside db_.write, checks its input first and throws a
 * Refusal at the first rule broken. A shipment is kept twice, as rows here and as a stock ledger
 * operation under the same id, and the two are changed together. What is left to ship is not
 * stored but computed by balances from the shipment lines. After a change to a stored order or to
 * its shipments, refresh_status works out the order's status again.
 */
#include "store/customer_orders.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "store/articles.h"
#include "store/customers.h"
#include "store/ids.h"
#include "store/line_rows.h"
#include "store/registries.h"
#include "store/stock_ledger.h"

namespace peer::store {

namespace {

using SQLite::Statement;

// The order of these names is a contract: line_of reads them from column 1 on, after the line's
// id, and bind_line binds them in the same sequence. A new column means changing both functions
// and the count of 10 in the two tables below.
constexpr const char* kLineColumns =
    "article_id, quantity, vat_id, taxable_list_price, discount_1, discount_2, discount_3, agent_commission, "
    "gift_with_recourse, gift_without_recourse";
// Orders and pending orders share the line columns, so one reader serves both tables.
const line_rows::Table kOrderLines{"customer_order_lines", "order_id", kLineColumns, 10, "ordine"};
const line_rows::Table kPendingLines{"pending_customer_order_lines", "order_id", kLineColumns, 10,
                                     "ordine da convalidare"};

// order() reads these by position and bind_order binds them in this order. The total stands last:
// order() does not read it, and write_lines fills it in.
constexpr const char* kOrderColumns =
    "customer_id, location_id, agent_id, payment_method_id, transport_type_id, order_date, "
    "expected_delivery_date, cash_discount, status, notes, taxable_total";
// Must equal the number of names in kOrderColumns, since insert builds its placeholders from it.
constexpr int kOrderColumnCount = 11;

[[noreturn]] void refuse(const std::string& message) { throw Refusal{message}; }

std::string id_text(std::uint32_t id) { return std::to_string(id); }

// Expects the line's id in column 0 and the names of kLineColumns after it.
CustomerOrderLine line_of(Statement& r) {
  CustomerOrderLine l;
  l.id = ids::of(r.getColumn(0));
  l.article_id = ids::of(r.getColumn(1));
  l.quantity = r.getColumn(2).getInt64();
  l.vat_id = ids::of(r.getColumn(3));
  l.taxable_list_price = r.getColumn(4).getDouble();
  l.discount_1 = r.getColumn(5).getDouble();
  l.discount_2 = r.getColumn(6).getDouble();
  l.discount_3 = r.getColumn(7).getDouble();
  l.agent_commission = r.getColumn(8).getDouble();
  l.gift_with_recourse = static_cast<std::int8_t>(r.getColumn(9).getInt());
  l.gift_without_recourse = static_cast<std::int8_t>(r.getColumn(10).getInt());
  return l;
}

// Binds ten consecutive parameters starting at i, in the order of kLineColumns.
void bind_line(Statement& q, int i, const CustomerOrderLine& l) {
  ids::bind(q, i++, l.article_id);
  q.bind(i++, l.quantity);
  ids::bind(q, i++, l.vat_id);
  q.bind(i++, l.taxable_list_price);
  q.bind(i++, l.discount_1);
  q.bind(i++, l.discount_2);
  q.bind(i++, l.discount_3);
  q.bind(i++, l.agent_commission);
  q.bind(i++, l.gift_with_recourse);
  q.bind(i, l.gift_without_recourse);
}

// The statement must have a single placeholder, which takes the id; finding one row is enough.
bool exists(Database& db, const char* sql, std::uint32_t id) {
  Statement q(db.sql(), sql);
  ids::bind(q, 1, id);
  return q.executeStep();
}

// A discount on an order line: any share from 0 to 100.
bool within_percent(double v) { return v >= 0 && v <= 100; }

// Ordered quantity per line of the order, and what shipments other than `except` shipped of it.
struct LineBalance {
  // For a line of 10000 with 4000 in other shipments and 3000 in the inspected one, the inspected
  // shipment may hold up to 10000 - 4000 = 6000.
  std::int64_t ordered = 0, shipped_elsewhere = 0, shipped_here = 0;
  std::string code, description;
  std::uint32_t article_id = 0;
};

// Works out the shipped quantities from the shipment lines at each call, so there is no running
// counter to keep in step. Without a shipment id all the shipments count as shipped elsewhere and
// shipped_here stays 0. The map is sorted by line id and not by position, so callers that show the
// lines walk line_order instead.
std::map<std::uint32_t, LineBalance> balances(Database& db, std::uint32_t order_id,
                                              std::optional<std::uint32_t> shipment_id) {
  // IS and IS NOT also give a plain yes or no against NULL, where = and <> would give NULL and
  // match no row. The second subquery reads a single row, which holds because write_shipment
  // refuses a line that is repeated within a shipment.
  Statement q(db.sql(),
              "SELECT l.id, l.quantity, a.code, a.description, l.article_id, "
              "coalesce((SELECT sum(s.quantity) FROM customer_shipment_lines s WHERE s.order_line_id = l.id "
              "AND s.shipment_id IS NOT ?2), 0), "
              "coalesce((SELECT s.quantity FROM customer_shipment_lines s WHERE s.order_line_id = l.id "
              "AND s.shipment_id IS ?2), 0) "
              "FROM customer_order_lines l JOIN articles a ON a.id = l.article_id WHERE l.order_id = ?1 "
              "ORDER BY l.position, l.id");
  ids::bind(q, 1, order_id);
  ids::bind(q, 2, shipment_id);
  std::map<std::uint32_t, LineBalance> out;
  while (q.executeStep()) {
    LineBalance b;
    b.ordered = q.getColumn(1).getInt64();
    b.code = q.getColumn(2).getString();
    b.description = q.getColumn(3).getString();
    b.article_id = ids::of(q.getColumn(4));
    b.shipped_elsewhere = q.getColumn(5).getInt64();
    b.shipped_here = q.getColumn(6).getInt64();
    out.emplace(ids::of(q.getColumn(0)), b);
  }
  return out;
}

// Gives the line ids in display order. lines_to_ship and shipment look each of them up in balances
// with at(), which throws on a missing key, so both queries must cover the same lines.
std::vector<std::uint32_t> line_order(Database& db, std::uint32_t order_id) {
  Statement q(db.sql(), "SELECT id FROM customer_order_lines WHERE order_id = ? ORDER BY position, id");
  ids::bind(q, 1, order_id);
  std::vector<std::uint32_t> out;
  while (q.executeStep()) out.push_back(ids::of(q.getColumn(0)));
  return out;
}

// The result goes to sale_articles as its extra articles, so that what is already on an order
// stays orderable after it is taken off sale. Repeats are harmless there, since the list only
// widens the choice.
std::vector<std::uint32_t> articles_of(const std::vector<CustomerOrderLine>& lines) {
  std::vector<std::uint32_t> out;
  out.reserve(lines.size());
  for (const CustomerOrderLine& l : lines) out.push_back(l.article_id);
  return out;
}

// The ledger operation carries the shipment's own id, so either one can be found from the other
// without a stored link.
constexpr OperationKey shipment_key(std::uint32_t id) { return {id, OperationKind::customer_shipment}; }

}  // namespace

// The discounts apply one after the other rather than as a sum. With a scale of 3, a quantity of
// 12000 at 2.50 with discounts of 10, 5 and 0 gives 12 * 2.50 * 0.90 * 0.95 = 25.65. A gift of
// either kind is worth 0, and neither VAT nor the cash discount enters here.
double line_price(const CustomerOrderLine& l, int quantity_scale) {
  if (l.gift_with_recourse != 0 || l.gift_without_recourse != 0) return 0;
  const double quantity = static_cast<double>(l.quantity) / std::pow(10.0, quantity_scale);
  return quantity * l.taxable_list_price * (1 - l.discount_1 / 100) * (1 - l.discount_2 / 100) *
         (1 - l.discount_3 / 100);
}

// Complete fulfilment is tested first because it implies that something was shipped. The caller
// must not report everything as shipped for an order without shipments; refresh_status takes care
// of that.
std::int8_t status_after_shipments(std::int8_t before_shipping, bool anything_shipped,
                                   bool everything_shipped) {
  if (everything_shipped) return static_cast<std::int8_t>(OrderStatus::fulfilled);
  if (anything_shipped) return static_cast<std::int8_t>(OrderStatus::in_delivery);
  return before_shipping;
}

// Returns nothing for an unknown id. The column numbers follow kOrderColumns, and the dates are
// packed into integers, which is why they are read like ids.
std::optional<CustomerOrder> CustomerOrderStore::order(std::uint32_t id) const {
  Statement q(db_.sql(), std::string("SELECT ") + kOrderColumns + " FROM customer_orders WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  CustomerOrder o;
  o.id = id;
  o.customer_id = ids::of(q.getColumn(0));
  o.location_id = ids::of(q.getColumn(1));
  o.agent_id = ids::of(q.getColumn(2));
  o.payment_method_id = ids::of(q.getColumn(3));
  o.transport_type_id = ids::of(q.getColumn(4));
  o.order_date = ids::of(q.getColumn(5));
  o.expected_delivery_date = ids::of(q.getColumn(6));
  o.cash_discount = q.getColumn(7).getDouble();
  o.status = static_cast<std::int8_t>(q.getColumn(8).getInt());
  o.notes = q.getColumn(9).getString();
  o.lines = line_rows::read<CustomerOrderLine>(db_, kOrderLines, id, line_of);
  return o;
}

// A pending order has no payment method, transport type, status or total of its own; those arrive
// with the order sent to insert when it is validated.
std::optional<PendingCustomerOrder> CustomerOrderStore::pending(std::uint32_t id) const {
  Statement q(db_.sql(),
              "SELECT customer_id, location_id, agent_id, inserted_at, notes, commercial_proposals "
              "FROM pending_customer_orders WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  PendingCustomerOrder p;
  p.id = id;
  p.customer_id = ids::of(q.getColumn(0));
  p.location_id = ids::of(q.getColumn(1));
  p.agent_id = ids::of(q.getColumn(2));
  p.inserted_at = ids::of(q.getColumn(3));
  p.notes = q.getColumn(4).getString();
  p.commercial_proposals = q.getColumn(5).getString();
  p.lines = line_rows::read<CustomerOrderLine>(db_, kPendingLines, id, line_of);
  return p;
}

// Prepares the articles an order form can offer, each with the terms that this customer would get.
// The customer's own terms for the commercial subcategory come first, then the subcategory's
// defaults, and without either the discounts and the commission stay 0.
std::vector<OrderArticleOption> CustomerOrderStore::options(std::uint32_t customer_id,
                                                            std::optional<std::uint32_t> order_id) const {
  const CustomerStore customers(db_);
  std::vector<std::uint32_t> on_order;
  // When an order is being edited, its articles are offered even if they are no longer for sale.
  // An id that matches no order adds nothing.
  if (order_id) {
    if (const auto o = order(*order_id)) on_order = articles_of(o->lines);
  }
  // Loaded once before the loop, so that the fallback costs a map lookup per article and not a
  // query.
  std::map<std::uint32_t, SubcategoryTerms> defaults;
  for (const CommercialSubcategory& s : customers.commercial_subcategories())
    defaults.emplace(s.id, s.defaults);
  std::vector<OrderArticleOption> out;
  for (const SaleArticle& a : ArticleStore(db_).sale_articles(on_order)) {
    OrderArticleOption o{a.id, a.code, a.description, a.taxable_list_price, 0, 0, 0, 0, a.pieces_per_blister};
    std::optional<SubcategoryTerms> terms;
    // Subcategory 0 means that the article has none, so there are no terms to look for.
    if (a.commercial_subcategory_id != 0) {
      terms = customers.subcategory_terms(customer_id, a.commercial_subcategory_id);
      // The defaults replace the customer's terms as a set: a customer entry whose discounts are
      // all 0 still wins over a default of 10.
      if (!terms) {
        const auto d = defaults.find(a.commercial_subcategory_id);
        if (d != defaults.end()) terms = d->second;
      }
    }
    if (terms) {
      o.discount_1 = terms->discount_1;
      o.discount_2 = terms->discount_2;
      o.discount_3 = terms->discount_3;
      o.agent_commission = terms->agent_commission;
    }
    out.push_back(std::move(o));
  }
  return out;
}

// Reads but does not write, so insert and update call it before they change anything. stored_id is
// given only for an update and turns on the rules about lines already shipped. already_on lists
// articles accepted although they may be off sale: those of the stored order or of the pending
// order being validated.
void CustomerOrderStore::check(const CustomerOrder& o, std::optional<std::uint32_t> stored_id,
                               const std::vector<std::uint32_t>& already_on) const {
  const CustomerStore customers(db_);
  if (!customers.find(o.customer_id)) refuse("Cliente " + id_text(o.customer_id) + " non trovato");
  // It is not enough that the site exists: it must be one of this customer's. The same holds for
  // the agent below.
  const auto sites = customers.sites_of(o.customer_id);
  if (std::none_of(sites.begin(), sites.end(), [&](const CustomerSite& s) { return s.id == o.location_id; }))
    refuse("La sede " + id_text(o.location_id) + " non appartiene al cliente.");
  const auto agents = customers.agents_of(o.customer_id);
  if (std::none_of(agents.begin(), agents.end(),
                   [&](const CustomerAgent& a) { return a.agent_id == o.agent_id; }))
    refuse("L'agente " + id_text(o.agent_id) + " non appartiene al cliente.");
  if (!registries::payment_method(db_, o.payment_method_id))
    refuse("Metodo di pagamento " + id_text(o.payment_method_id) + " non trovato");
  const auto transports = customers.transport_types();
  if (std::none_of(transports.begin(), transports.end(),
                   [&](const auto& t) { return t.first == o.transport_type_id; }))
    refuse("Porto " + id_text(o.transport_type_id) + " non trovato");
  // A date of 0 stands for no date. The expected delivery date has no such check and may be left
  // at 0.
  if (o.order_date == 0) refuse("L'ordine non ha la data ordine.");
  if (o.status < 0 || o.status > 6) refuse("Stato " + std::to_string(o.status) + " non valido.");
  if (o.cash_discount < 0 || o.cash_discount > 100) refuse("Lo sconto cassa deve essere tra 0 e 100.");
  // Built once for all the lines, from the same list that options() offers, so what the form shows
  // and what a save accepts follow one rule.
  std::set<std::uint32_t> orderable;
  for (const SaleArticle& a : ArticleStore(db_).sale_articles(already_on)) orderable.insert(a.id);
  for (const CustomerOrderLine& l : o.lines) {
    if (orderable.count(l.article_id) == 0)
      refuse("L'articolo " + id_text(l.article_id) + " non è ordinabile.");
    // An order line needs a positive quantity, unlike a shipment line, where 0 is accepted.
    if (l.quantity <= 0) refuse("La quantità deve essere maggiore di zero.");
    if (!within_percent(l.discount_1) || !within_percent(l.discount_2) || !within_percent(l.discount_3))
      refuse("Gli sconti devono essere tra 0 e 100.");
    if (!within_percent(l.agent_commission)) refuse("La provvigione agente deve essere tra 0 e 100.");
    if (std::find(vat_ids_.begin(), vat_ids_.end(), l.vat_id) == vat_ids_.end())
      refuse("Aliquota IVA " + id_text(l.vat_id) + " non trovata");
    // Each flag must be 0 or 1 and they cannot both be 1; both at 0 is an ordinary line that is
    // paid for.
    if ((l.gift_with_recourse != 0 && l.gift_with_recourse != 1) ||
        (l.gift_without_recourse != 0 && l.gift_without_recourse != 1) ||
        (l.gift_with_recourse == 1 && l.gift_without_recourse == 1))
      refuse("Una riga è omaggio con rivalsa oppure senza rivalsa.");
    if (l.taxable_list_price < 0) refuse("Il listino non può essere negativo.");
  }
  if (stored_id) {
    // A stored line that was shipped stays on the order, with the article its shipments took from the
    // stock and at least the quantity they shipped.
    std::map<std::uint32_t, const CustomerOrderLine*> sent;
    // Lines without an id are new and cannot stand in for a shipped one, so only those with an id
    // are collected. The pointers refer into o.lines, which outlives this map.
    for (const CustomerOrderLine& l : o.lines)
      if (l.id) sent.emplace(*l.id, &l);
    // The inner join brings back only lines that appear in some shipment, with their quantities
    // summed over all the shipments.
    Statement shipped(db_.sql(),
                      "SELECT l.id, l.article_id, a.code, sum(s.quantity) FROM customer_order_lines l JOIN "
                      "customer_shipment_lines s ON s.order_line_id = l.id JOIN articles a ON a.id = "
                      "l.article_id WHERE l.order_id = ? GROUP BY l.id");
    ids::bind(shipped, 1, *stored_id);
    while (shipped.executeStep()) {
      const std::uint32_t line = ids::of(shipped.getColumn(0));
      const auto kept = sent.find(line);
      if (kept == sent.end()) refuse("La riga " + id_text(line) + " è già stata scaricata.");
      // A shipment also keeps the lines it shipped none of, which took nothing from the stock.
      if (shipped.getColumn(3).getInt64() > 0 && kept->second->article_id != ids::of(shipped.getColumn(1)))
        refuse("Impossibile cambiare l'articolo di una riga già scaricata (" +
               shipped.getColumn(2).getString() + ").");
      // If two shipments took 4000 and 3000 of a line, an ordered quantity of 6999 is refused and
      // 7000 is accepted. Going lower would leave a negative remainder in balances.
      if (kept->second->quantity < shipped.getColumn(3).getInt64())
        refuse("La quantità ordinata non può essere inferiore a quella scaricata (" +
               shipped.getColumn(2).getString() + ").");
    }
  }
}

// Must run after the order's row is written, because bind_order puts 0 in the total and only this
// function sets the real one. The total is always computed from the lines and never taken from the
// caller.
void CustomerOrderStore::write_lines(std::uint32_t id, const CustomerOrder& o) {
  line_rows::replace(db_, kOrderLines, id, o.lines, bind_line);
  double total = 0;
  for (const CustomerOrderLine& l : o.lines) total += line_price(l, quantity_scale_);
  Statement q(db_.sql(), "UPDATE customer_orders SET taxable_total = ? WHERE id = ?");
  q.bind(1, total);
  ids::bind(q, 2, id);
  q.exec();
}

namespace {

// Binds the eleven values of kOrderColumns from parameter `first` on and returns the next free
// number, which lets update append its own parameters without counting columns.
int bind_order(Statement& q, const CustomerOrder& o, int first) {
  int i = first;
  ids::bind(q, i++, o.customer_id);
  ids::bind(q, i++, o.location_id);
  ids::bind(q, i++, o.agent_id);
  ids::bind(q, i++, o.payment_method_id);
  ids::bind(q, i++, o.transport_type_id);
  ids::bind(q, i++, o.order_date);
  ids::bind(q, i++, o.expected_delivery_date);
  q.bind(i++, o.cash_discount);
  q.bind(i++, o.status);
  q.bind(i++, o.notes);
  // Holds the place of taxable_total until write_lines stores the sum.
  q.bind(i++, 0.0);
  return i;
}

}  // namespace

// Creates an order, either directly or by validating a pending one. In the second case the new
// order and the removal of the pending one belong to the same write, so the goods cannot end up on
// both lists.
std::uint32_t CustomerOrderStore::insert(const CustomerOrder& sent, std::optional<std::uint32_t> pending_id) {
  return db_.write([&] {
    CustomerOrder o = sent;
    std::vector<std::uint32_t> already_on;
    if (pending_id) {
      // Looked up inside the write, so a pending order that was validated or deleted in the
      // meantime is refused and does not produce a second order.
      const auto p = pending(*pending_id);
      if (!p) refuse("L'ordine da convalidare " + id_text(*pending_id) + " non esiste più.");
      already_on = articles_of(p->lines);
      // Validation decides the status itself, whatever the client sent.
      o.status = static_cast<std::int8_t>(OrderStatus::validated);
    }
    // The lines of a validated pending order come with their ids there; the order's lines are new.
    for (CustomerOrderLine& l : o.lines) l.id.reset();
    // There is no stored id, since a new order cannot have shipped lines.
    check(o, std::nullopt, already_on);
    // The number is taken within the INSERT as the highest plus one: 42 after 41, and 1 in an
    // empty table. Then come the placeholder for the status before shipping and the eleven of the
    // order's columns.
    Statement q(db_.sql(), std::string("INSERT INTO customer_orders (number, status_before_shipping, ") +
                               kOrderColumns +
                               ") VALUES ((SELECT coalesce(max(number), 0) + 1 FROM "
                               "customer_orders), ?, " +
                               line_rows::placeholders(kOrderColumnCount) + ")");
    q.bind(1, o.status);
    // Parameter 1 is already used, so the order's values take 2 to 12.
    bind_order(q, o, 2);
    q.exec();
    // Read before write_lines, whose own inserts would change the last row id.
    const auto id = static_cast<std::uint32_t>(db_.sql().getLastInsertRowid());
    write_lines(id, o);
    if (pending_id) remove_pending(*pending_id);
    return id;
  });
}

// Replaces an order's fields and lines but leaves its number alone.
void CustomerOrderStore::update(const CustomerOrder& o) {
  db_.write([&] {
    const auto stored = o.id ? order(*o.id) : std::nullopt;
    if (!stored) refuse("Ordine " + (o.id ? id_text(*o.id) : std::string("senza id")) + " non trovato");
    // The articles come from the stored order and not from the one sent, so a client cannot make
    // an article orderable by putting it on a line.
    check(o, o.id, articles_of(stored->lines));
    Statement q(db_.sql(), "UPDATE customer_orders SET " + line_rows::assignments(kOrderColumns) +
                               ", status_before_shipping = ? WHERE id = ?");
    const int next = bind_order(q, o, 1);
    q.bind(next, o.status);
    ids::bind(q, next + 1, *o.id);
    q.exec();
    write_lines(*o.id, o);
    // Changed quantities can alter how complete the order is: a line of 10000 shipped in full and
    // then raised to 12000 is only partly shipped again.
    refresh_status(*o.id);
  });
}

void CustomerOrderStore::remove(std::uint32_t id) {
  db_.write([&] {
    if (!exists(db_, "SELECT 1 FROM customer_orders WHERE id = ?", id))
      refuse("Ordine " + id_text(id) + " non trovato");
    // Shipments have movements in the stock ledger, so each must first go through remove_shipment,
    // which takes those movements out as well.
    if (exists(db_, "SELECT 1 FROM customer_shipments WHERE order_id = ?", id))
      refuse("L'ordine " + id_text(id) + " ha degli scarichi: eliminarli prima dell'ordine.");
    Statement q(db_.sql(), "DELETE FROM customer_orders WHERE id = ?");
    ids::bind(q, 1, id);
    q.exec();
  });
}

// Serves both a plain rejection and the end of a validation in insert. A row that is already gone
// is refused rather than ignored.
void CustomerOrderStore::remove_pending(std::uint32_t id) {
  db_.write([&] {
    if (!exists(db_, "SELECT 1 FROM pending_customer_orders WHERE id = ?", id))
      refuse("L'ordine da convalidare " + id_text(id) + " non esiste più.");
    Statement q(db_.sql(), "DELETE FROM pending_customer_orders WHERE id = ?");
    ids::bind(q, 1, id);
    q.exec();
  });
}

// A line's status follows what all its shipments shipped: partly "In consegna", wholly "Evaso" on the
// last shipment's date; without shipments the order is back to the status it had before them.
void CustomerOrderStore::refresh_status(std::uint32_t order_id) {
  bool anything = false;
  bool everything = true;
  // No shipment is singled out here, so the sum of the two shipped quantities is what all the
  // shipments took of the line.
  for (const auto& [line, b] : balances(db_, order_id, std::nullopt)) {
    static_cast<void>(line);
    const std::int64_t shipped = b.shipped_elsewhere + b.shipped_here;
    anything = anything || shipped > 0;
    everything = everything && shipped >= b.ordered;
  }
  // Without lines the loop leaves `everything` true, and this keeps such an order from counting as
  // fulfilled.
  everything = everything && anything;
  // The status to fall back on is stored apart from the current one, which is what lets the order
  // return to it when its last shipment is deleted.
  Statement before(db_.sql(), "SELECT status_before_shipping FROM customer_orders WHERE id = ?");
  ids::bind(before, 1, order_id);
  if (!before.executeStep()) return;
  const auto status =
      status_after_shipments(static_cast<std::int8_t>(before.getColumn(0).getInt()), anything, everything);
  // The date is written on each call and set to 0 when the order is not complete, so an order that
  // stops being fulfilled does not keep an old date.
  Statement q(
      db_.sql(),
      "UPDATE customer_orders SET status = ?1, full_fulfillment_date = CASE WHEN ?2 THEN "
      "(SELECT max(shipment_date) FROM customer_shipments WHERE order_id = ?3) ELSE 0 END WHERE id = ?3");
  q.bind(1, status);
  q.bind(2, everything ? 1 : 0);
  ids::bind(q, 3, order_id);
  q.exec();
}

// Proposes the content of a new shipment without writing anything. Each line comes with quantity 0
// for the user to fill in and the remainder as its limit: 10000 ordered and 4000 shipped gives
// 6000. Lines with nothing left are dropped, so a fulfilled order gives an empty list.
std::vector<ShipmentLine> CustomerOrderStore::lines_to_ship(std::uint32_t order_id) const {
  if (!exists(db_, "SELECT 1 FROM customer_orders WHERE id = ?", order_id))
    refuse("Ordine " + id_text(order_id) + " non trovato");
  const auto b = balances(db_, order_id, std::nullopt);
  std::vector<ShipmentLine> out;
  for (const std::uint32_t line : line_order(db_, order_id)) {
    const LineBalance& l = b.at(line);
    const std::int64_t remaining = l.ordered - l.shipped_elsewhere - l.shipped_here;
    if (remaining > 0) out.push_back({line, 0, remaining, l.code, l.description});
  }
  return out;
}

std::optional<CustomerShipment> CustomerOrderStore::shipment(std::uint32_t id) const {
  Statement q(db_.sql(),
              "SELECT order_id, location_id, document_type_id, document_date, document_number, shipment_date "
              "FROM customer_shipments WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  CustomerShipment s;
  s.id = id;
  s.order_id = ids::of(q.getColumn(0));
  s.location_id = ids::of(q.getColumn(1));
  s.document_type_id = ids::of(q.getColumn(2));
  s.document_date = ids::of(q.getColumn(3));
  s.document_number = q.getColumn(4).getString();
  s.shipment_date = ids::of(q.getColumn(5));
  // This shipment is singled out, so its own quantities are not deducted from what it may ship.
  // With 10000 ordered, 4000 elsewhere and 3000 here, the line shows a quantity of 3000 and a
  // remainder of 6000.
  const auto b = balances(db_, s.order_id, id);
  for (const std::uint32_t line : line_order(db_, s.order_id)) {
    const LineBalance& l = b.at(line);
    const std::int64_t remaining = l.ordered - l.shipped_elsewhere;
    // The lines this shipment shipped, and those it could still ship.
    if (l.shipped_here > 0 || remaining > 0)
      s.lines.push_back({line, l.shipped_here, remaining, l.code, l.description});
  }
  return s;
}

// The common part of insert_shipment and update_shipment, to be called inside their write. It
// works in three stages: the checks, which may refuse and come before the first change, then the
// shipment's rows, and last the ledger operation and the order's status.
void CustomerOrderStore::write_shipment(std::uint32_t id, const CustomerShipment& s,
                                        std::optional<std::uint32_t> user_id, bool replace) {
  const auto stored_order = exists(db_, "SELECT 1 FROM customer_orders WHERE id = ?", s.order_id);
  if (!stored_order) refuse("Ordine " + id_text(s.order_id) + " non trovato");
  if (!registries::simple_entry(db_, SimpleRegistry::locations, s.location_id))
    refuse("Ubicazione " + id_text(s.location_id) + " non trovata");
  if (s.shipment_date == 0 || s.document_date == 0) refuse("Lo scarico non ha le date.");
  // When replacing, the shipment's old quantities must not count against the new ones, or saving a
  // complete shipment unchanged would be refused as too much.
  const auto b = balances(db_, s.order_id, replace ? std::optional<std::uint32_t>(id) : std::nullopt);
  std::set<std::uint32_t> seen;
  bool any = false;
  for (const ShipmentLine& l : s.lines) {
    const auto line = b.find(l.order_line_id);
    if (line == b.end())
      refuse("La riga " + id_text(l.order_line_id) + " non appartiene all'ordine " + id_text(s.order_id) +
             ".");
    // Each line is compared with the remainder on its own. With 6000 left, two entries of 6000 for
    // one line would both pass, so repeats are refused.
    if (!seen.insert(l.order_line_id).second) refuse("La riga " + id_text(l.order_line_id) + " è ripetuta.");
    // Zero is allowed and keeps the line on the shipment without moving stock, provided that some
    // other line ships something.
    if (l.quantity < 0) refuse("La quantità non può essere negativa.");
    if (l.quantity > line->second.ordered - line->second.shipped_elsewhere)
      refuse("Quantità superiore alla quantità da evadere.");
    any = any || l.quantity > 0;
  }
  if (!any) refuse("Lo scarico non contiene quantità.");
  if (replace) {
    // The lines are written afresh below in either case, so a replacement first clears the old
    // ones.
    Statement drop(db_.sql(), "DELETE FROM customer_shipment_lines WHERE shipment_id = ?");
    ids::bind(drop, 1, id);
    drop.exec();
    Statement q(db_.sql(),
                "UPDATE customer_shipments SET order_id = ?, location_id = ?, document_type_id = ?, "
                "document_date = ?, document_number = ?, shipment_date = ? WHERE id = ?");
    ids::bind(q, 1, s.order_id);
    ids::bind(q, 2, s.location_id);
    ids::bind(q, 3, s.document_type_id);
    ids::bind(q, 4, s.document_date);
    q.bind(5, s.document_number);
    ids::bind(q, 6, s.shipment_date);
    ids::bind(q, 7, id);
    q.exec();
  } else {
    Statement q(db_.sql(),
                "INSERT INTO customer_shipments (id, order_id, location_id, document_type_id, document_date, "
                "document_number, shipment_date) VALUES (?, ?, ?, ?, ?, ?, ?)");
    ids::bind(q, 1, id);
    ids::bind(q, 2, s.order_id);
    ids::bind(q, 3, s.location_id);
    ids::bind(q, 4, s.document_type_id);
    ids::bind(q, 5, s.document_date);
    q.bind(6, s.document_number);
    ids::bind(q, 7, s.shipment_date);
    q.exec();
  }
  Operation op;
  op.key = shipment_key(id);
  // The stock leaves on the shipment's date, not on the document's date or at the time of saving.
  op.effective_at_ms = epoch_ms_of(s.shipment_date);
  op.target_id = id;
  op.user_id = user_id;
  for (const ShipmentLine& l : s.lines) {
    Statement line(
        db_.sql(),
        "INSERT INTO customer_shipment_lines (shipment_id, order_line_id, quantity) VALUES (?, ?, ?)");
    ids::bind(line, 1, id);
    ids::bind(line, 2, l.order_line_id);
    line.bind(3, l.quantity);
    line.exec();
    // Goods going out are negative in the ledger, and a quantity of 0 makes no movement. The
    // article comes from the order line, not from the client, and at() finds it because the checks
    // have already accepted the line.
    if (l.quantity > 0)
      op.movements.push_back({b.at(l.order_line_id).article_id, s.location_id, -l.quantity, std::nullopt});
  }
  StockLedger ledger(db_);
  // Old and new operation share one key, so the old one must leave the ledger before the new one
  // is recorded. The lookup covers a shipment that has no operation there.
  if (replace && ledger.operation(op.key)) ledger.remove_in_transaction(op.key);
  ledger.record_in_transaction(op);
  // Comes last because it counts the shipment lines that were just written.
  refresh_status(s.order_id);
}

// Returns the new shipment's id, which is also the id of its ledger operation.
std::uint32_t CustomerOrderStore::insert_shipment(const CustomerShipment& s,
                                                  std::optional<std::uint32_t> user_id) {
  return db_.write([&] {
    Statement q(db_.sql(), "SELECT coalesce(max(id), 0) + 1 FROM customer_shipments");
    q.executeStep();
    const auto next = static_cast<std::uint64_t>(q.getColumn(0).getInt64());
    // The id must be free in both places, so the larger candidate wins: if the shipments would
    // continue with 21 and the ledger with 24, the new one is 24.
    const auto id = static_cast<std::uint32_t>(
        std::max(next, StockLedger(db_).next_operation_id(OperationKind::customer_shipment)));
    write_shipment(id, s, user_id, false);
    return id;
  });
}

void CustomerOrderStore::update_shipment(std::uint32_t id, const CustomerShipment& s,
                                         std::optional<std::uint32_t> user_id) {
  db_.write([&] {
    const auto stored = shipment(id);
    if (!stored) refuse("Scarico " + id_text(id) + " non trovato");
    // A shipment cannot move to another order. write_shipment refreshes only the order named in s,
    // so the former order would keep a status that counts goods no longer shipped for it.
    if (stored->order_id != s.order_id)
      refuse("Lo scarico " + id_text(id) + " appartiene all'ordine " + id_text(stored->order_id) + ".");
    write_shipment(id, s, user_id, true);
  });
}

void CustomerOrderStore::remove_shipment(std::uint32_t id) {
  db_.write([&] {
    // Read before the deletion, because the order's id is needed afterwards to refresh its status.
    const auto stored = shipment(id);
    if (!stored) refuse("Scarico " + id_text(id) + " non trovato");
    StockLedger ledger(db_);
    // Taking the operation out of the ledger undoes the stock movements, so the goods count as in
    // stock again.
    if (ledger.operation(shipment_key(id))) ledger.remove_in_transaction(shipment_key(id));
    Statement q(db_.sql(), "DELETE FROM customer_shipments WHERE id = ?");
    ids::bind(q, 1, id);
    q.exec();
    refresh_status(stored->order_id);
  });
}

}  // namespace peer::store

// --- The demo orders ---

namespace peer::store {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// What an order copies from its customer. Site and agent are the customer's first ones by
// position.
struct SeedCustomer {
  std::uint32_t id = 0, site = 0, agent = 0, payment = 0, transport = 0;
  double cash_discount = 0;
};

// One outgoing movement of a shipment already in the ledger, with its quantity turned positive.
// The date is the packed day that goes into the records, while at_ms serves to compute the order's
// date.
struct SeedShipment {
  std::uint64_t id = 0;
  std::uint32_t date = 0, article = 0, location = 0;
  std::int64_t quantity = 0;
  std::int64_t at_ms = 0;
};

// Writes demo orders straight into the tables, without the checks of CustomerOrderStore. Choices
// come from one generator seeded by the recipe, so the same data gives the same orders; an added
// or moved draw changes all those after it. Order and line ids are counted from 1 by the class
// itself, so it expects to be the first to fill these tables.
class OrderSeeder {
 public:
  OrderSeeder(SQLite::Database& db, const nlohmann::json& recipe, int quantity_scale)
      : db_(db),
        random_(recipe.value("seed", 1U)),
        unit_(static_cast<std::int64_t>(std::pow(10.0, quantity_scale))),
        scale_(quantity_scale),
        order_(
            db,
            "INSERT INTO customer_orders (id, number, customer_id, location_id, agent_id, payment_method_id, "
            "transport_type_id, order_date, expected_delivery_date, cash_discount, status, "
            "status_before_shipping, notes, taxable_total, full_fulfillment_date) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?)"),
        line_(db,
              "INSERT INTO customer_order_lines (id, order_id, position, article_id, quantity, vat_id, "
              "taxable_list_price, discount_1, discount_2, discount_3, agent_commission, gift_with_recourse, "
              "gift_without_recourse) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
        shipment_(
            db,
            "INSERT INTO customer_shipments (id, order_id, location_id, document_type_id, document_date, "
            "document_number, shipment_date) VALUES (?, ?, ?, 1, ?, ?, ?)"),
        shipment_line_(
            db,
            "INSERT INTO customer_shipment_lines (shipment_id, order_line_id, quantity) VALUES (?, ?, ?)") {
    // The subqueries take the first site and the first agent by position and give NULL where the
    // customer has none.
    Statement customers(
        db,
        "SELECT c.id, (SELECT s.id FROM customer_sites s WHERE s.customer_id = c.id ORDER BY "
        "s.position LIMIT 1), (SELECT a.agent_id FROM customer_agents a WHERE a.customer_id = c.id "
        "ORDER BY a.position LIMIT 1), c.payment_method_id, c.transport_type_id, c.cash_discount "
        "FROM customers c ORDER BY c.id");
    const auto spared = recipe.value("customers_without_orders", std::vector<std::uint32_t>{});
    while (customers.executeStep()) {
      // An order needs both a site and an agent, so customers lacking either one are passed over.
      if (customers.getColumn(1).isNull() || customers.getColumn(2).isNull()) continue;
      if (std::find(spared.begin(), spared.end(), ids::of(customers.getColumn(0))) != spared.end()) continue;
      customers_.push_back({ids::of(customers.getColumn(0)), ids::of(customers.getColumn(1)),
                            ids::of(customers.getColumn(2)), ids::of(customers.getColumn(3)),
                            ids::of(customers.getColumn(4)), customers.getColumn(5).getDouble()});
    }
    // Open and pending orders choose among the articles for sale only. The price map below covers
    // all articles, because shipments in the ledger may contain some that are not for sale.
    Statement articles(db,
                       "SELECT id, taxable_list_price FROM articles WHERE intended_for_sale = 1 ORDER BY id");
    while (articles.executeStep())
      for_sale_.emplace_back(ids::of(articles.getColumn(0)), articles.getColumn(1).getDouble());
    Statement prices(db, "SELECT id, taxable_list_price FROM articles");
    while (prices.executeStep()) price_[ids::of(prices.getColumn(0))] = prices.getColumn(1).getDouble();
  }

  // To be asked before any order is written: choosing from an empty list of customers would read
  // past its end.
  [[nodiscard]] bool ready() const { return !customers_.empty(); }

  // One order per group of shipments: a line per article, ordered what was shipped, or more.
  void shipped_order(const std::vector<SeedShipment>& shipments) {
    // The group must not be empty and must be in time order, since its first entry gives the
    // delivery date and its last the fulfilment date.
    const SeedCustomer& c = pick_customer();
    const std::uint32_t id = ++order_id_;
    const std::uint32_t first = shipments.front().date;
    // The order precedes its first shipment by 1 to 10 days.
    const std::uint32_t order_date = packed_date_of(shipments.front().at_ms - (1 + pick(10)) * kDayMs);
    std::map<std::uint32_t, std::uint32_t> line_of_article;
    std::map<std::uint32_t, std::int64_t> shipped;
    for (const SeedShipment& s : shipments) {
      // Shipments of the same article share one order line. The right side is evaluated before the
      // new key is inserted, so size() does not count it yet: if the last line id is 40, the first
      // article gets 41 and the second 42.
      if (line_of_article.count(s.article) == 0)
        line_of_article[s.article] = next_line_id_ + 1 + static_cast<std::uint32_t>(line_of_article.size());
      shipped[s.article] += s.quantity;
    }
    // One order in four stays partly shipped: each of its lines gets 1 to 5 units more than what
    // was shipped.
    const bool partly = pick(4) == 0;
    double total = 0;
    int position = 0;
    // The lines are written before the order because their sum is its total. The map is sorted, so
    // the positions follow the article ids.
    for (const auto& [article, line] : line_of_article) {
      const std::int64_t ordered = shipped[article] + (partly ? unit_ * (1 + pick(5)) : 0);
      total += write_line(line, id, position++, article, ordered);
    }
    next_line_id_ += static_cast<std::uint32_t>(line_of_article.size());
    const std::uint32_t last = shipments.back().date;
    // Writes what refresh_status would compute: 5 with no fulfilment date while something is left
    // to ship, and 6 with the last shipment's date otherwise. The 2 is the status the order
    // returns to if its shipments are deleted.
    write_order(id, c, order_date, first, partly ? 5 : 6, 2, total, partly ? 0 : last);
    // Each entry inserts a shipment row under its operation's id, so an operation is expected to
    // have a single movement.
    for (const SeedShipment& s : shipments) {
      shipment_.reset();
      shipment_.bind(1, static_cast<std::int64_t>(s.id));
      ids::bind(shipment_, 2, id);
      ids::bind(shipment_, 3, s.location);
      ids::bind(shipment_, 4, s.date);
      shipment_.bind(5, "DDT " + std::to_string(s.id));
      ids::bind(shipment_, 6, s.date);
      shipment_.exec();
      shipment_line_.reset();
      shipment_line_.bind(1, static_cast<std::int64_t>(s.id));
      ids::bind(shipment_line_, 2, line_of_article[s.article]);
      shipment_line_.bind(3, s.quantity);
      shipment_line_.exec();
      // The operation was in the ledger before this shipment existed. This gives it the target
      // that write_shipment sets on the operations it records.
      set_operation_target(db_, {s.id, OperationKind::customer_shipment}, static_cast<std::uint32_t>(s.id));
    }
  }

  // An order that nothing shipped yet, in one of the statuses before shipping, of 1 to `max_lines` lines.
  void open_order(std::int64_t from_ms, std::int64_t days, std::int64_t max_lines) {
    if (for_sale_.empty()) return;
    const SeedCustomer& c = pick_customer();
    const std::uint32_t id = ++order_id_;
    // The day falls between the first of the period and the last, that is from 0 to days - 1 days
    // after the start.
    const std::int64_t at = from_ms + pick(days) * kDayMs;
    // Draws one of the statuses 0 to 4, leaving out the two that shipments bring about.
    const auto status = static_cast<std::int8_t>(pick(5));
    double total = 0;
    const int lines = 1 + static_cast<int>(pick(max_lines));
    for (int i = 0; i < lines; ++i) {
      const auto& [article, price] = for_sale_[index(for_sale_.size())];
      static_cast<void>(price);
      total += write_line(++next_line_id_, id, i, article, unit_ * (1 + pick(20)));
    }
    // Delivery is expected 7 to 27 days after the order. The status is passed twice because
    // nothing was shipped, so the current status and the one before shipping are the same.
    write_order(id, c, packed_date_of(at), packed_date_of(at + (7 + pick(21)) * kDayMs), status, status,
                total, 0);
  }

  void pending_order(std::uint32_t id, const std::string& proposals, std::int64_t at_ms) {
    if (for_sale_.empty()) return;
    // Nothing is drawn at random here: customer, articles and quantities follow from the id, so
    // pending orders do not disturb the generator's sequence. Ids start at 1, and with 10
    // customers the pending order 12 goes to the one at index 1.
    const SeedCustomer& c = customers_[(id - 1) % customers_.size()];
    Statement q(
        db_,
        "INSERT INTO pending_customer_orders (id, customer_id, location_id, agent_id, inserted_at, notes, "
        "commercial_proposals) VALUES (?, ?, ?, ?, ?, ?, ?)");
    ids::bind(q, 1, id);
    ids::bind(q, 2, c.id);
    ids::bind(q, 3, c.site);
    ids::bind(q, 4, c.agent);
    ids::bind(q, 5, packed_date_of(at_ms));
    q.bind(6, "Ordine raccolto dall'agente");
    q.bind(7, proposals);
    q.exec();
    // Gives one to three lines: id 1 makes two, id 2 three and id 3 one.
    const int lines = 1 + static_cast<int>(id % 3);
    for (int i = 0; i < lines; ++i) {
      // Multiplying by 7 and 13 spreads the choice over the list. With 15 articles for sale, id 1
      // takes index 7 and then 20 % 15 = 5.
      const auto& [article, price] =
          for_sale_[(id * 7 + static_cast<std::uint32_t>(i) * 13) % for_sale_.size()];
      Statement l(
          db_,
          "INSERT INTO pending_customer_order_lines (order_id, position, article_id, quantity, vat_id, "
          "taxable_list_price, discount_1, discount_2, discount_3, agent_commission) "
          "VALUES (?, ?, ?, ?, 1, ?, 5, 0, 0, 3)");
      ids::bind(l, 1, id);
      l.bind(2, i);
      ids::bind(l, 3, article);
      l.bind(4, unit_ * (2 + i));
      l.bind(5, price);
      l.exec();
    }
  }

 private:
  // The guard for 0 avoids a division by zero, so a caller that uses the result as an index must
  // know that the list is not empty.
  std::size_t index(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random_() % n); }
  // Gives 0 to n - 1, so pick(4) == 0 is true about once in four draws and 1 + pick(20) ranges
  // from 1 to 20.
  std::int64_t pick(std::int64_t n) { return static_cast<std::int64_t>(index(static_cast<std::size_t>(n))); }
  const SeedCustomer& pick_customer() { return customers_[index(customers_.size())]; }

  // Inserts one line and returns its price by the same line_price that the store uses, so a seeded
  // total agrees with what a later save of the same lines would compute.
  double write_line(std::uint32_t line, std::uint32_t order, int position, std::uint32_t article,
                    std::int64_t quantity) {
    CustomerOrderLine l;
    l.quantity = quantity;
    l.taxable_list_price = price_[article];
    // The first discount is 0, 5 or 10 percent; the other two are written as 0.
    l.discount_1 = static_cast<double>(5 * pick(3));
    l.agent_commission = 3;
    // About one line in 25 is a gift with recourse, which line_price counts as 0 in the order's
    // total.
    l.gift_with_recourse = pick(25) == 0 ? 1 : 0;
    line_.reset();
    ids::bind(line_, 1, line);
    ids::bind(line_, 2, order);
    line_.bind(3, position);
    ids::bind(line_, 4, article);
    line_.bind(5, quantity);
    line_.bind(6, 1);
    line_.bind(7, l.taxable_list_price);
    line_.bind(8, l.discount_1);
    line_.bind(9, 0.0);
    line_.bind(10, 0.0);
    line_.bind(11, l.agent_commission);
    line_.bind(12, l.gift_with_recourse);
    line_.exec();
    return line_price(l, scale_);
  }

  void write_order(std::uint32_t id, const SeedCustomer& c, std::uint32_t date, std::uint32_t delivery,
                   std::int8_t status, std::int8_t before, double total, std::uint32_t fulfilled) {
    order_.reset();
    ids::bind(order_, 1, id);
    // The number equals the id, so orders entered later continue after the highest seeded one.
    ids::bind(order_, 2, id);
    ids::bind(order_, 3, c.id);
    ids::bind(order_, 4, c.site);
    ids::bind(order_, 5, c.agent);
    ids::bind(order_, 6, c.payment);
    ids::bind(order_, 7, c.transport);
    ids::bind(order_, 8, date);
    ids::bind(order_, 9, delivery);
    order_.bind(10, c.cash_discount);
    order_.bind(11, status);
    order_.bind(12, before);
    order_.bind(13, total);
    ids::bind(order_, 14, fulfilled);
    order_.exec();
  }

  SQLite::Database& db_;
  std::mt19937_64 random_;
  // One whole unit in stored quantities, 10 to the power of the scale: 1000 for a scale of 3.
  std::int64_t unit_;
  int scale_;
  // Prepared once and reused for each row, which is why the writers reset them before binding.
  Statement order_, line_, shipment_, shipment_line_;
  std::vector<SeedCustomer> customers_;
  std::vector<std::pair<std::uint32_t, double>> for_sale_;
  std::map<std::uint32_t, double> price_;
  std::uint32_t order_id_ = 0, next_line_id_ = 0;
};

}  // namespace

// Does nothing when the document has no recipe for customer orders. The ledger must already hold
// its shipments, because the shipped orders are built backwards from them; open orders and then
// pending ones follow, and their dates come from the recipe.
void seed_customer_orders(SQLite::Database& db, const nlohmann::json& document) {
  const auto recipe = document.find("customer_orders");
  if (recipe == document.end()) return;
  OrderSeeder seeder(db, *recipe, document.value("quantity_scale", 3));
  if (!seeder.ready()) return;
  // The sign is turned because the ledger stores outgoing goods as negative. Sorting by time makes
  // each group a run of consecutive shipments, as shipped_order needs.
  Statement q(
      db,
      "SELECT o.id, o.effective_date, m.article_id, m.location_id, -m.quantity, o.effective_at "
      "FROM stock_operations o JOIN stock_movements m ON m.operation_kind = o.kind AND m.operation_id = o.id "
      "WHERE o.kind = ? ORDER BY o.effective_at, o.id");
  q.bind(1, static_cast<int>(OperationKind::customer_shipment));
  std::vector<SeedShipment> shipments;
  while (q.executeStep()) {
    shipments.push_back({static_cast<std::uint64_t>(q.getColumn(0).getInt64()), ids::of(q.getColumn(1)),
                         ids::of(q.getColumn(2)), ids::of(q.getColumn(3)), q.getColumn(4).getInt64(),
                         q.getColumn(5).getInt64()});
  }
  // Shipments in groups of one to three, in their order, each group an order.
  const std::size_t group = recipe->value("shipments_per_order", 2U);
  // With five shipments and a group of two the orders get 2, 2 and 1; the minimum keeps the last
  // group within the list.
  for (std::size_t i = 0; i < shipments.size(); i += group) {
    const auto end = shipments.begin() + static_cast<std::ptrdiff_t>(std::min(shipments.size(), i + group));
    seeder.shipped_order({shipments.begin() + static_cast<std::ptrdiff_t>(i), end});
  }
  const std::int64_t start_ms = recipe->value("start_ms", std::int64_t{0});
  const std::int64_t days = recipe->value("days", std::int64_t{730});
  const std::size_t open = recipe->value("open_orders", 0U);
  // A recipe value below 1 counts as 1, so an open order has at least one line.
  const std::int64_t max_lines =
      std::max(std::int64_t{1}, recipe->value("open_order_lines", std::int64_t{4}));
  for (std::size_t i = 0; i < open; ++i) seeder.open_order(start_ms, days, max_lines);
  std::uint32_t pending = 0;
  for (const auto& proposals : recipe->value("pending_proposals", nlohmann::json::array())) {
    ++pending;
    // Pending orders are dated backwards from the end of the period: with 730 days the first falls
    // 729 days after the start and the second 728.
    seeder.pending_order(pending, proposals.get<std::string>(), start_ms + (days - pending) * kDayMs);
  }
}

}  // namespace peer::store
