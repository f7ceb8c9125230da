/*
 * Stores supplier orders and the receipts that come in against them, proposes orders for articles
 * short of their minimum stock, and seeds demo data from the ledger's receipts. A change through
 * the store runs inside db_.write: it checks its input, writes header and lines, then calls
 * settle, which recomputes received quantities, closed lines, full arrival dates and the quantity
 * on order from the stored lines. Receipts are then carried into the stock ledger under their own
 * id. Those derived values are never adjusted by a difference, so a new kind of change has to end
 * in settle too. The seeding writes rows directly and works out the derived columns itself.
 */
#include "store/supplier_orders.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "store/articles.h"
#include "store/ids.h"
#include "store/registries.h"
#include "store/stock_ledger.h"
#include "store/suppliers.h"

namespace peer::store {

namespace {

using SQLite::Statement;

// Ends the running change by throwing, so nothing after a call runs. Callers lean on that:
// supplier_name dereferences its lookup right after the refusal, and write_receipt does the same
// with the order line.
[[noreturn]] void refuse(const std::string& message) { throw Refusal{message}; }

constexpr const char* kNoReceiptsDelete = "Impossibile eliminare un ordine con carichi registrati.";

// The supplier whose orders an article joins: the chosen one, else its first supplier.
constexpr const char* kOrderingSupplier =
    "coalesce(a.ordering_supplier_id, (SELECT s.supplier_id FROM article_suppliers s WHERE s.article_id = "
    "a.id ORDER BY s.position LIMIT 1))";

// Falls back to the id as text when the article has no row, so that a refusal message can always
// name something.
std::string article_code(Database& db, std::uint32_t article_id) {
  Statement q(db.sql(), "SELECT code FROM articles WHERE id = ?");
  ids::bind(q, 1, article_id);
  return q.executeStep() ? q.getColumn(0).getString() : std::to_string(article_id);
}

// Doubles as an existence check: several callers drop the result and want only the refusal for an
// unknown supplier.
std::string supplier_name(Database& db, std::uint32_t supplier_id) {
  const auto s = SupplierStore(db).find(supplier_id);
  if (!s) refuse("Fornitore " + std::to_string(supplier_id) + " non trovato");
  return s->business_name;
}

// The articles now on the lines of the given orders. A caller about to drop or change lines has to
// call this first and hand the result to settle, because afterwards the old articles can't be read
// from the lines.
std::set<std::uint32_t> articles_of_orders(Database& db, const std::set<std::uint32_t>& orders) {
  std::set<std::uint32_t> out;
  Statement q(db.sql(), "SELECT article_id FROM supplier_order_lines WHERE order_id = ?");
  for (const std::uint32_t id : orders) {
    ids::bind(q, 1, id);
    while (q.executeStep()) out.insert(ids::of(q.getColumn(0)));
    // The statement is reused per order, and SQLite takes new bindings only after a reset.
    q.reset();
  }
  return out;
}

// What every change leaves: each line's received quantity and state, each order's fulfilment, and each
// article's quantity still expected by open lines.
void settle(Database& db, const std::set<std::uint32_t>& orders, std::set<std::uint32_t> articles) {
  // A line closes when the receipts reach its quantity or when one of them ticked it as fulfilled.
  // With 10 ordered and 4 received it stays open; with 4 received and a tick it closes short. The
  // sum is written out twice because the expressions of a SET read the row as it was before the
  // update, so closed can't use the new received value.
  Statement lines(db.sql(),
                  "UPDATE supplier_order_lines AS l SET received = coalesce((SELECT sum(r.quantity) FROM "
                  "supplier_receipt_lines r WHERE r.order_line_id = l.id), 0), closed = (coalesce((SELECT "
                  "sum(r.quantity) FROM supplier_receipt_lines r WHERE r.order_line_id = l.id), 0) >= "
                  "l.quantity OR EXISTS (SELECT 1 FROM supplier_receipt_lines r WHERE r.order_line_id = l.id "
                  "AND r.fulfilled = 1)) WHERE l.order_id = ?");
  // The date is that of the latest receipt, and only for an order that has lines and no open one.
  // In any other case the CASE has no branch and yields NULL, which also clears an earlier date
  // when a removed receipt or a raised quantity opens a line again.
  Statement order(
      db.sql(),
      "UPDATE supplier_orders AS o SET full_arrival_date = CASE WHEN EXISTS (SELECT 1 FROM "
      "supplier_order_lines l WHERE l.order_id = o.id) AND NOT EXISTS (SELECT 1 FROM supplier_order_lines l "
      "WHERE l.order_id = o.id AND l.closed = 0) THEN (SELECT max(sr.arrival_date) FROM supplier_order_lines "
      "l "
      "JOIN supplier_receipt_lines rl ON rl.order_line_id = l.id JOIN supplier_receipts sr ON sr.id = "
      "rl.receipt_id WHERE l.order_id = o.id) END WHERE o.id = ?");
  // The lines go first: the order's statement reads the closed flags that the first one has just
  // written, and the expected quantities below read both columns.
  for (const std::uint32_t id : orders) {
    ids::bind(lines, 1, id);
    lines.exec();
    lines.reset();
    ids::bind(order, 1, id);
    order.exec();
    order.reset();
  }
  // Adds the articles now on the orders to those the caller passed. The caller's set matters for
  // articles that have left an order: no remaining line leads to them, yet their quantity on order
  // has to fall.
  articles.merge(articles_of_orders(db, orders));
  // Sums over the open lines of all orders, not just the ones being settled, because the ledger
  // keeps one figure per article. Open lines of 10 with 4 received and of 5 with none give 6 + 5 =
  // 11. A line closed short counts nothing, whatever it still lacks.
  Statement expected(db.sql(),
                     "SELECT coalesce(sum(max(quantity - received, 0)), 0) FROM supplier_order_lines WHERE "
                     "article_id = ? AND closed = 0");
  StockLedger ledger(db);
  for (const std::uint32_t article : articles) {
    ids::bind(expected, 1, article);
    // An aggregate without GROUP BY returns exactly one row, and coalesce turns the sum over no
    // lines into 0, so the step needs no check.
    expected.executeStep();
    const std::int64_t quantity = expected.getColumn(0).getInt64();
    expected.reset();
    // Zero is written only over a figure that is not zero. An article that was not on order and
    // still isn't causes no write.
    if (quantity != 0 || ledger.ordered_quantity(article) != 0)
      ledger.set_ordered_quantity(article, quantity);
  }
}

// What write_order_lines needs to know of a line before it changes or deletes it. has_receipts is
// kept apart from received because a receipt can tick a line while bringing nothing: received is
// then 0, but the line is still tied to that receipt.
struct StoredLine {
  std::uint32_t article_id = 0;
  std::int64_t received = 0;
  bool has_receipts = false;
};

// The stored lines of one order by line id. The received figure is the one settle last wrote, not
// a fresh sum.
std::map<std::uint32_t, StoredLine> stored_lines(Database& db, std::uint32_t order_id) {
  Statement q(db.sql(),
              "SELECT l.id, l.article_id, l.received, EXISTS (SELECT 1 FROM supplier_receipt_lines r WHERE "
              "r.order_line_id = l.id) FROM supplier_order_lines l WHERE l.order_id = ?");
  ids::bind(q, 1, order_id);
  std::map<std::uint32_t, StoredLine> out;
  while (q.executeStep())
    out[ids::of(q.getColumn(0))] = {ids::of(q.getColumn(1)), q.getColumn(2).getInt64(),
                                    q.getColumn(3).getInt() != 0};
  return out;
}

// Checks what can be judged without the stored order: a known supplier, a date, known articles and
// quantities above zero. An order without lines passes. The rules that depend on receipts are in
// write_order_lines.
void check_order(Database& db, const SupplierOrder& o) {
  supplier_name(db, o.supplier_id);
  if (o.order_date == 0) refuse("La data dell'ordine è obbligatoria.");
  const ArticleStore articles(db);
  for (const SupplierOrderLine& line : o.articles) {
    const auto article = articles.summary(line.article_id);
    if (!article) refuse("Articolo " + std::to_string(line.article_id) + " non trovato");
    if (line.quantity <= 0)
      refuse("La quantità ordinata deve essere maggiore di zero (" + article->code + ").");
  }
}

// Makes the stored lines match the given list: lines with an id are updated, lines without one
// inserted, and stored lines missing from the list deleted. The list's order becomes the position,
// from 0. The caller runs settle afterwards, since this leaves received, closed and the quantity
// on order as they were.
void write_order_lines(Database& db, std::uint32_t order_id, const std::vector<SupplierOrderLine>& lines) {
  std::map<std::uint32_t, StoredLine> stored = stored_lines(db, order_id);
  std::set<std::uint32_t> kept;
  for (const SupplierOrderLine& line : lines) {
    if (!line.id) continue;
    const auto it = stored.find(*line.id);
    // An id must belong to this order and may appear once. The insert into kept fails on the
    // second appearance, so a repeated id gets the same refusal as a foreign one.
    if (it == stored.end() || !kept.insert(*line.id).second)
      refuse("Riga d'ordine " + std::to_string(*line.id) + " non trovata nell'ordine");
    // Receipt lines copy the article of their order line, and the ledger has a movement for it, so
    // the article is fixed once any receipt names the line, even one that only ticked it.
    if (it->second.has_receipts && it->second.article_id != line.article_id)
      refuse("Impossibile cambiare l'articolo di una riga già ricevuta (" +
             article_code(db, it->second.article_id) + ").");
    // Lowering the quantity to exactly what was received is allowed and closes the line: with 4 of
    // 10 received, 4 passes and 3 is refused.
    if (line.quantity < it->second.received)
      refuse("La quantità ordinata non può essere inferiore a quella ricevuta (" +
             article_code(db, line.article_id) + ").");
  }
  Statement remove(db.sql(), "DELETE FROM supplier_order_lines WHERE id = ?");
  for (const auto& [id, line] : stored) {
    if (kept.contains(id)) continue;
    // Checked while deleting, so earlier lines may already be gone when this refuses. The
    // exception then has to undo them through the surrounding db_.write.
    if (line.has_receipts)
      refuse("Impossibile eliminare la riga di un articolo già ricevuto (" +
             article_code(db, line.article_id) + ").");
    ids::bind(remove, 1, id);
    remove.exec();
    remove.reset();
  }
  Statement update(db.sql(),
                   "UPDATE supplier_order_lines SET position = ?, article_id = ?, quantity = ?, "
                   "taxable_unit_cost = ? WHERE id = ?");
  Statement insert(db.sql(),
                   "INSERT INTO supplier_order_lines (order_id, position, article_id, quantity, "
                   "taxable_unit_cost) VALUES (?, ?, ?, ?, ?)");
  int position = 0;
  for (const SupplierOrderLine& line : lines) {
    // The two statements take their values in the same order except for the id: an insert starts
    // with the order's id, an update ends with the line's. The running index k absorbs that shift,
    // so a column added to one statement has to go at the same place in the other.
    Statement& q = line.id ? update : insert;
    int k = 1;
    if (!line.id) ids::bind(q, k++, order_id);
    q.bind(k++, position++);
    ids::bind(q, k++, line.article_id);
    q.bind(k++, line.quantity);
    q.bind(k++, line.taxable_unit_cost);
    if (line.id) ids::bind(q, k++, *line.id);
    q.exec();
    q.reset();
  }
}

// The orders whose lines a receipt names, read from the stored receipt lines. The answer therefore
// changes when the receipt is rewritten, and update_receipt asks both before and after.
std::set<std::uint32_t> orders_of_receipt(Database& db, std::uint32_t receipt_id) {
  Statement q(
      db.sql(),
      "SELECT DISTINCT l.order_id FROM supplier_receipt_lines r JOIN supplier_order_lines l ON l.id = "
      "r.order_line_id WHERE r.receipt_id = ?");
  ids::bind(q, 1, receipt_id);
  std::set<std::uint32_t> out;
  while (q.executeStep()) out.insert(ids::of(q.getColumn(0)));
  return out;
}

// An order line as a receipt sees it.
struct ReceivableLine {
  std::uint32_t order_id = 0, supplier_id = 0, article_id = 0;
  std::int64_t order_number = 0;
  std::string code;
  std::int64_t quantity = 0;
  // Summed afresh from the receipt lines, leaving out the receipt being written. When a receipt of
  // 4 is edited on a line that has 10 received in all, this is 6.
  std::int64_t received_elsewhere = 0;
  bool ticked_elsewhere = false;
  // Whether the stored version of this receipt already names the line. It lets a receipt keep a
  // line that has been closed since.
  bool in_this_receipt = false;
};

// Returns nothing when the order line doesn't exist. For a new receipt no stored line carries
// receipt_id, so everything received counts as received elsewhere and in_this_receipt is false.
std::optional<ReceivableLine> receivable(Database& db, std::uint32_t line_id, std::uint32_t receipt_id) {
  Statement q(
      db.sql(),
      "SELECT l.order_id, o.supplier_id, l.article_id, o.number, a.code, l.quantity, coalesce((SELECT "
      "sum(r.quantity) FROM supplier_receipt_lines r WHERE r.order_line_id = l.id AND r.receipt_id "
      "<> ?1), 0), EXISTS (SELECT 1 FROM supplier_receipt_lines r WHERE r.order_line_id = l.id AND "
      "r.receipt_id <> ?1 AND r.fulfilled = 1), EXISTS (SELECT 1 FROM supplier_receipt_lines r WHERE "
      "r.order_line_id = l.id AND r.receipt_id = ?1) FROM supplier_order_lines l JOIN supplier_orders o "
      "ON o.id = l.order_id JOIN articles a ON a.id = l.article_id WHERE l.id = ?2");
  // The query uses ?1 three times and ?2 once, so two bindings fill it.
  ids::bind(q, 1, receipt_id);
  ids::bind(q, 2, line_id);
  if (!q.executeStep()) return std::nullopt;
  return ReceivableLine{
      ids::of(q.getColumn(0)),   ids::of(q.getColumn(1)),      ids::of(q.getColumn(2)),
      q.getColumn(3).getInt64(), q.getColumn(4).getString(),   q.getColumn(5).getInt64(),
      q.getColumn(6).getInt64(), q.getColumn(7).getInt() != 0, q.getColumn(8).getInt() != 0};
}

// Checks a receipt and writes its row and lines; returns the articles of its lines by line.
std::map<std::uint32_t, std::uint32_t> write_receipt(Database& db, std::uint32_t id, const SupplierReceipt& r,
                                                     const std::set<std::uint32_t>& document_types,
                                                     bool insert) {
  supplier_name(db, r.supplier_id);
  if (!registries::simple_entry(db, SimpleRegistry::locations, r.location_id))
    refuse("Ubicazione " + std::to_string(r.location_id) + " non trovata");
  if (!document_types.contains(r.document_type_id))
    refuse("Tipo documento " + std::to_string(r.document_type_id) + " non trovato");
  if (r.document_date == 0) refuse("La data del documento è obbligatoria.");
  if (r.arrival_date == 0) refuse("La data di arrivo è obbligatoria.");
  // Keyed by order line, which also serves to find a line named twice. Both maps are filled during
  // the checks and read again when the lines are written, sparing a second lookup.
  std::map<std::uint32_t, std::uint32_t> articles;
  std::map<std::uint32_t, std::int64_t> order_numbers;
  bool any = false;
  for (const SupplierReceiptLine& line : r.articles) {
    // Has to run before the receipt's old lines are deleted below, because in_this_receipt is read
    // from them.
    const auto l = receivable(db, line.order_detail_id, id);
    if (!l || l->supplier_id != r.supplier_id)
      refuse("La riga d'ordine " + std::to_string(line.order_detail_id) +
             " non è di un ordine del fornitore.");
    order_numbers[line.order_detail_id] = l->order_number;
    if (!articles.emplace(line.order_detail_id, l->article_id).second)
      refuse("La riga d'ordine di " + l->code + " compare due volte nel carico.");
    if (line.received_quantity < 0) refuse("La quantità ricevuta non può essere negativa (" + l->code + ").");
    // Only a line new to this receipt is refused for being complete. Of 10 ordered, 10 received
    // elsewhere refuses it, while 6 elsewhere lets it in. The quantity itself has no ceiling: 7
    // more is accepted, and the line closes with 13 received.
    if (!l->in_this_receipt && (l->ticked_elsewhere || l->received_elsewhere >= l->quantity))
      refuse("La riga d'ordine di " + l->code + " è già evasa.");
    // A line counts if it brings something or ticks the order line. Lines that do neither may
    // stand beside it and are stored as well, but a receipt made up of nothing else, or of no
    // lines, is refused.
    any = any || line.received_quantity != 0 || line.fulfilled;
  }
  if (!any) refuse("Il carico non contiene quantità.");

  // The insert names id last so that both statements take the same seven values in the same
  // places, and one set of bindings serves either.
  Statement header(db.sql(),
                   insert ? "INSERT INTO supplier_receipts (supplier_id, location_id, document_type_id, "
                            "document_number, document_date, arrival_date, id) VALUES (?, ?, ?, ?, ?, "
                            "?, ?)"
                          : "UPDATE supplier_receipts SET supplier_id = ?, location_id = ?, "
                            "document_type_id = ?, document_number = ?, document_date = ?, "
                            "arrival_date = ? WHERE id = ?");
  ids::bind(header, 1, r.supplier_id);
  ids::bind(header, 2, r.location_id);
  ids::bind(header, 3, r.document_type_id);
  header.bind(4, r.document_number);
  header.bind(5, static_cast<std::int64_t>(r.document_date));
  header.bind(6, static_cast<std::int64_t>(r.arrival_date));
  ids::bind(header, 7, id);
  header.exec();
  // Receipt lines have no identity that outlives an edit: the old ones are all deleted and the
  // list is written anew, with positions from 0. On an insert this finds nothing to delete.
  Statement clear(db.sql(), "DELETE FROM supplier_receipt_lines WHERE receipt_id = ?");
  ids::bind(clear, 1, id);
  clear.exec();
  // Each line also keeps what the received-articles list shows of its receipt and order line.
  Statement line_q(db.sql(),
                   "INSERT INTO supplier_receipt_lines (receipt_id, position, order_line_id, quantity, "
                   "taxable_unit_cost, fulfilled, article_id, order_number, supplier_id, arrival_date, "
                   "document_number) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  int position = 0;
  for (const SupplierReceiptLine& line : r.articles) {
    ids::bind(line_q, 1, id);
    line_q.bind(2, position++);
    ids::bind(line_q, 3, line.order_detail_id);
    line_q.bind(4, line.received_quantity);
    line_q.bind(5, line.taxable_unit_cost);
    line_q.bind(6, line.fulfilled ? 1 : 0);
    ids::bind(line_q, 7, articles.at(line.order_detail_id));
    line_q.bind(8, order_numbers.at(line.order_detail_id));
    ids::bind(line_q, 9, r.supplier_id);
    line_q.bind(10, static_cast<std::int64_t>(r.arrival_date));
    line_q.bind(11, r.document_number);
    line_q.exec();
    line_q.reset();
  }
  return articles;
}

// The receipt's ledger operation: a movement per line that received something.
void record_in_ledger(Database& db, std::uint32_t id, const SupplierReceipt& r,
                      const std::map<std::uint32_t, std::uint32_t>& articles,
                      std::optional<std::uint32_t> user_id) {
  // The operation's id is the receipt's id, and ids are unique per kind, so a receipt and its
  // operation find each other without a separate link.
  Operation op;
  op.key = {id, OperationKind::supplier_receipt};
  // UTC midnight of the arrival date, not the moment of entry. A receipt entered late takes its
  // place in the ledger on the day the goods came.
  op.effective_at_ms = epoch_ms_of(r.arrival_date);
  op.target_id = id;
  op.user_id = user_id;
  op.supplier_id = r.supplier_id;
  op.supplier_name = supplier_name(db, r.supplier_id);
  for (const SupplierReceiptLine& line : r.articles) {
    // A line that only ticks its order line moves no stock, and the ledger gets nothing for it.
    if (line.received_quantity == 0) continue;
    op.movements.push_back(
        {articles.at(line.order_detail_id), r.location_id, line.received_quantity, line.taxable_unit_cost});
  }
  StockLedger ledger(db);
  // An edit can switch a receipt between having movements and having only ticks, so the choice
  // rests on what the ledger holds, not on whether the receipt is new. The ledger's record refuses
  // an existing key and its remove a missing one.
  const bool stored = ledger.operation(op.key).has_value();
  if (op.movements.empty()) {
    // Only ticks: the ledger keeps no operation without movements.
    if (stored) ledger.remove(op.key);
  } else if (stored) {
    ledger.replace(op);
  } else {
    ledger.record(op);
  }
}

// Proposals per supplier, for one supplier or for all. The rows come sorted by supplier and then
// by article code, so a new group starts whenever the supplier differs from the last group's. The
// lines carry no id, which is what insert_order requires of a new order's lines.
std::vector<SupplierOrderProposal> proposals_where(Database& db, std::optional<std::uint32_t> supplier_id) {
  std::string sql = "SELECT supplier_id, article_id, quantity, unit_cost FROM (" + proposal_lines_sql() + ")";
  if (supplier_id) sql += " WHERE supplier_id = ?";
  sql += " ORDER BY supplier_id, code";
  Statement q(db.sql(), sql);
  if (supplier_id) ids::bind(q, 1, *supplier_id);
  std::vector<SupplierOrderProposal> out;
  while (q.executeStep()) {
    const std::uint32_t supplier = ids::of(q.getColumn(0));
    if (out.empty() || out.back().supplier_id != supplier) out.push_back({supplier, {}});
    out.back().lines.push_back(
        {std::nullopt, ids::of(q.getColumn(1)), q.getColumn(2).getInt64(), q.getColumn(3).getDouble()});
  }
  return out;
}

}  // namespace

// One row per article whose stock plus quantity on order is below its minimum. With a minimum of
// 100, 20 in stock and 30 on order, 50 are missing; a minimum order quantity of 80 raises the
// proposal to 80, one of 10 leaves it at 50. Having exactly the minimum proposes nothing. An
// article without a stock_totals row counts as 0, and one without an ordering supplier is left
// out. The text is built once, on the first call.
const std::string& proposal_lines_sql() {
  static const std::string available = "coalesce(t.quantity, 0) + coalesce(t.ordered_quantity, 0)";
  static const std::string sql =
      "SELECT supplier_id, article_id, quantity, unit_cost, code FROM (SELECT " +
      std::string(kOrderingSupplier) +
      " AS supplier_id, a.id AS article_id, max(a.minimum_order_quantity, a.minimum_stock - (" + available +
      ")) AS quantity, a.unit_cost AS unit_cost, a.code AS code FROM articles a LEFT JOIN stock_totals t ON "
      "t.article_id = a.id WHERE " +
      available + " < a.minimum_stock) WHERE supplier_id IS NOT NULL";
  return sql;
}

// The units argument is how many counted units make one whole unit, so it must not be 0. With
// units 1000, a quantity of 2500 at a cost of 4 adds 2500 / 1000 * 4 = 10.
double SupplierOrderProposal::amount(double units) const {
  double total = 0;
  for (const SupplierOrderLine& l : lines)
    total += static_cast<double>(l.quantity) / units * l.taxable_unit_cost;
  return total;
}

// Returns nothing for an unknown id. The lines come by position, with the id as a tie-break, so
// that a caller can hand the result back to update_order without reordering them.
std::optional<SupplierOrder> SupplierOrderStore::order(std::uint32_t id) const {
  Statement q(
      db_.sql(),
      "SELECT supplier_id, order_date, confirmation_date, expected_delivery_date FROM supplier_orders "
      "WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  SupplierOrder o;
  o.id = id;
  o.supplier_id = ids::of(q.getColumn(0));
  o.order_date = static_cast<std::uint32_t>(q.getColumn(1).getInt64());
  o.confirmation_date = static_cast<std::uint32_t>(q.getColumn(2).getInt64());
  o.expected_delivery_date = static_cast<std::uint32_t>(q.getColumn(3).getInt64());
  Statement lines(db_.sql(),
                  "SELECT id, article_id, quantity, taxable_unit_cost FROM supplier_order_lines WHERE "
                  "order_id = ? ORDER BY position, id");
  ids::bind(lines, 1, id);
  while (lines.executeStep())
    o.articles.push_back({ids::of(lines.getColumn(0)), ids::of(lines.getColumn(1)),
                          lines.getColumn(2).getInt64(), lines.getColumn(3).getDouble()});
  return o;
}

// Lines with an id are refused here, before anything is written, since an id means a stored line
// of some other order. The order number is one above the largest stored, worked out within the
// insert; deleting the highest order therefore frees its number again.
std::uint32_t SupplierOrderStore::insert_order(const SupplierOrder& order) {
  return db_.write([&] {
    check_order(db_, order);
    for (const SupplierOrderLine& line : order.articles)
      if (line.id) refuse("Un nuovo ordine non ha ancora righe salvate");
    Statement q(
        db_.sql(),
        "INSERT INTO supplier_orders (number, supplier_id, order_date, confirmation_date, "
        "expected_delivery_date) VALUES ((SELECT coalesce(max(number), 0) + 1 FROM supplier_orders), ?, "
        "?, ?, ?)");
    ids::bind(q, 1, order.supplier_id);
    q.bind(2, static_cast<std::int64_t>(order.order_date));
    q.bind(3, static_cast<std::int64_t>(order.confirmation_date));
    q.bind(4, static_cast<std::int64_t>(order.expected_delivery_date));
    q.exec();
    // Read at once, because write_order_lines inserts rows of its own and each insert moves the
    // last row id on.
    const auto id = static_cast<std::uint32_t>(db_.sql().getLastInsertRowid());
    write_order_lines(db_, id, order.articles);
    settle(db_, {id}, {});
    return id;
  });
}

// Rewrites the header and lines of an existing order. The supplier can change only while no
// receipt names a line of the order, as receipts keep the supplier in their own rows and take only
// lines of that supplier's orders.
void SupplierOrderStore::update_order(const SupplierOrder& order) {
  db_.write([&] {
    if (!order.id) refuse("L'ordine da modificare non ha un id");
    const auto stored = this->order(*order.id);
    if (!stored) refuse("Ordine " + std::to_string(*order.id) + " non trovato");
    check_order(db_, order);
    if (stored->supplier_id != order.supplier_id) {
      Statement q(
          db_.sql(),
          "SELECT 1 FROM supplier_receipt_lines r JOIN supplier_order_lines l ON l.id = r.order_line_id "
          "WHERE l.order_id = ? LIMIT 1");
      ids::bind(q, 1, *order.id);
      if (q.executeStep()) refuse("Impossibile cambiare il fornitore di un ordine con carichi registrati.");
    }
    // Taken before the lines change. If article A is swapped for B, settle finds B on the order by
    // itself and needs this set to lower A's quantity on order.
    const std::set<std::uint32_t> before = articles_of_orders(db_, {*order.id});
    Statement q(db_.sql(),
                "UPDATE supplier_orders SET supplier_id = ?, order_date = ?, confirmation_date = ?, "
                "expected_delivery_date = ? WHERE id = ?");
    ids::bind(q, 1, order.supplier_id);
    q.bind(2, static_cast<std::int64_t>(order.order_date));
    q.bind(3, static_cast<std::int64_t>(order.confirmation_date));
    q.bind(4, static_cast<std::int64_t>(order.expected_delivery_date));
    ids::bind(q, 5, *order.id);
    q.exec();
    write_order_lines(db_, *order.id, order.articles);
    settle(db_, {*order.id}, before);
  });
}

// Refused as soon as a receipt names a line of the order, even one that brought nothing. The
// articles are read before the delete, and settle gets no orders, only these articles, since there
// is no order left to bring up to date.
void SupplierOrderStore::remove_order(std::uint32_t id) {
  db_.write([&] {
    if (!order(id)) refuse("Ordine " + std::to_string(id) + " non trovato");
    Statement q(
        db_.sql(),
        "SELECT 1 FROM supplier_receipt_lines r JOIN supplier_order_lines l ON l.id = r.order_line_id "
        "WHERE l.order_id = ? LIMIT 1");
    ids::bind(q, 1, id);
    if (q.executeStep()) refuse(kNoReceiptsDelete);
    const std::set<std::uint32_t> articles = articles_of_orders(db_, {id});
    Statement remove(db_.sql(), "DELETE FROM supplier_orders WHERE id = ?");
    ids::bind(remove, 1, id);
    remove.exec();
    settle(db_, {}, articles);
  });
}

// The lines' third value is what was open for this receipt, its own quantity put back. With 10
// ordered, 8 received in all and 3 of them here, it is 10 - (8 - 3) = 5. Receipts that together
// exceed the order give 0 rather than a negative number.
std::optional<SupplierReceipt> SupplierOrderStore::receipt(std::uint32_t id) const {
  Statement q(
      db_.sql(),
      "SELECT supplier_id, location_id, document_type_id, document_number, document_date, arrival_date "
      "FROM supplier_receipts WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  SupplierReceipt r;
  r.id = id;
  r.supplier_id = ids::of(q.getColumn(0));
  r.location_id = ids::of(q.getColumn(1));
  r.document_type_id = ids::of(q.getColumn(2));
  r.document_number = q.getColumn(3).getString();
  r.document_date = static_cast<std::uint32_t>(q.getColumn(4).getInt64());
  r.arrival_date = static_cast<std::uint32_t>(q.getColumn(5).getInt64());
  Statement lines(
      db_.sql(),
      "SELECT r.order_line_id, r.quantity, max(l.quantity - (l.received - r.quantity), 0), "
      "r.taxable_unit_cost, a.code, a.description, r.fulfilled FROM supplier_receipt_lines r JOIN "
      "supplier_order_lines l ON l.id = r.order_line_id JOIN articles a ON a.id = l.article_id WHERE "
      "r.receipt_id = ? ORDER BY r.position");
  ids::bind(lines, 1, id);
  while (lines.executeStep())
    r.articles.push_back({ids::of(lines.getColumn(0)), lines.getColumn(1).getInt64(),
                          lines.getColumn(2).getInt64(), lines.getColumn(3).getDouble(),
                          lines.getColumn(4).getString(), lines.getColumn(5).getString(),
                          lines.getColumn(6).getInt() != 0});
  return r;
}

// The supplier's open order lines in the shape of receipt lines, ready to be filled in: nothing
// received, not ticked, with the open remainder and the ordered cost. The oldest orders come
// first.
std::vector<SupplierReceiptLine> SupplierOrderStore::open_lines(std::uint32_t supplier_id) const {
  Statement q(
      db_.sql(),
      "SELECT l.id, max(l.quantity - l.received, 0), l.taxable_unit_cost, a.code, a.description FROM "
      "supplier_order_lines l JOIN supplier_orders o ON o.id = l.order_id JOIN articles a ON a.id = "
      "l.article_id WHERE o.supplier_id = ? AND l.closed = 0 ORDER BY o.order_date, o.id, l.position");
  ids::bind(q, 1, supplier_id);
  std::vector<SupplierReceiptLine> out;
  while (q.executeStep())
    out.push_back({ids::of(q.getColumn(0)), 0, q.getColumn(1).getInt64(), q.getColumn(2).getDouble(),
                   q.getColumn(3).getString(), q.getColumn(4).getString(), false});
  return out;
}

// Writes the receipt, then settles the orders it names, then records the stock. The orders are
// read after write_receipt, because the link runs through the lines it stores.
std::uint32_t SupplierOrderStore::insert_receipt(const SupplierReceipt& receipt,
                                                 const std::set<std::uint32_t>& document_types,
                                                 std::optional<std::uint32_t> user_id) {
  return db_.write([&] {
    // A new receipt takes an id that no receipt and no receipt operation of the ledger holds.
    Statement largest(db_.sql(), "SELECT coalesce(max(id), 0) FROM supplier_receipts");
    largest.executeStep();
    // With receipts up to 40 and a ledger whose next free id is 45, the new receipt gets 45.
    // Taking 41 could meet an operation the ledger already holds under that key, and
    // record_in_ledger would then replace it.
    const std::uint64_t next =
        std::max<std::uint64_t>(static_cast<std::uint64_t>(largest.getColumn(0).getInt64()) + 1,
                                StockLedger(db_).next_operation_id(OperationKind::supplier_receipt));
    // The ledger counts ids in 64 bits and the store in 32, so the range is checked before the
    // cast below can cut the number off.
    if (next > UINT32_MAX) refuse("Non ci sono più numeri liberi per i carichi");
    const auto id = static_cast<std::uint32_t>(next);
    const auto articles = write_receipt(db_, id, receipt, document_types, true);
    settle(db_, orders_of_receipt(db_, id), {});
    record_in_ledger(db_, id, receipt, articles, user_id);
    return id;
  });
}

// Replaces header and lines under the same id. The supplier is fixed, because every order line of
// a receipt has to come from an order of that supplier.
void SupplierOrderStore::update_receipt(const SupplierReceipt& receipt,
                                        const std::set<std::uint32_t>& document_types,
                                        std::optional<std::uint32_t> user_id) {
  db_.write([&] {
    if (!receipt.id) refuse("Il carico da modificare non ha un id");
    const auto stored = this->receipt(*receipt.id);
    if (!stored) refuse("Carico " + std::to_string(*receipt.id) + " non trovato");
    if (stored->supplier_id != receipt.supplier_id)
      refuse("Il fornitore di un carico non può essere cambiato.");
    // The orders from before the edit are joined with those after it. An order whose line was
    // taken off the receipt shows up only in the first set, and it has to be settled so that its
    // line can open again.
    std::set<std::uint32_t> orders = orders_of_receipt(db_, *receipt.id);
    const auto articles = write_receipt(db_, *receipt.id, receipt, document_types, false);
    orders.merge(orders_of_receipt(db_, *receipt.id));
    settle(db_, orders, {});
    record_in_ledger(db_, *receipt.id, receipt, articles, user_id);
  });
}

// The orders are looked up first, since they are found through the receipt's own lines. Settling
// them afterwards opens lines that counted on this receipt and clears full arrival dates that no
// longer hold.
void SupplierOrderStore::remove_receipt(std::uint32_t id) {
  db_.write([&] {
    if (!receipt(id)) refuse("Carico " + std::to_string(id) + " non trovato");
    const std::set<std::uint32_t> orders = orders_of_receipt(db_, id);
    Statement remove(db_.sql(), "DELETE FROM supplier_receipts WHERE id = ?");
    ids::bind(remove, 1, id);
    remove.exec();
    settle(db_, orders, {});
    StockLedger ledger(db_);
    const OperationKey key{id, OperationKind::supplier_receipt};
    // A receipt that only ticked lines has no operation, and the ledger's remove refuses a missing
    // one.
    if (ledger.operation(key)) ledger.remove(key);
  });
}

// Refuses an unknown supplier, but returns a proposal without lines for a known one that needs
// nothing. Filtering by supplier leaves at most one group, so the first is the whole answer.
SupplierOrderProposal SupplierOrderStore::proposal(std::uint32_t supplier_id) const {
  supplier_name(db_, supplier_id);
  auto all = proposals_where(db_, supplier_id);
  if (all.empty()) return {supplier_id, {}};
  return all.front();
}

std::vector<SupplierOrderProposal> SupplierOrderStore::proposals() const {
  return proposals_where(db_, std::nullopt);
}

}  // namespace peer::store

namespace peer::store {

namespace {

// The year sits in the highest bits, so packed dates compare in calendar order as plain numbers. 1
// July 2026 is 2026 * 512 + 7 * 32 + 1 = 1037537. The parts are not checked: a month above 15 or a
// day above 31 would run into its neighbour.
std::uint32_t packed(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
  return year << 9 | month << 5 | day;
}

// A seeded receipt's document: its arrival year and its id.
std::string seed_document_number(std::uint32_t arrival, std::int64_t receipt_id) {
  // The shift drops month and day: receipt 12 arriving in 2026 becomes "DDT 2026/12".
  return "DDT " + std::to_string(arrival >> 9) + "/" + std::to_string(receipt_id);
}

// An order line while the seed is still in memory. The id is 0 until the line is inserted, and the
// receipt lines, written later, refer to it.
struct SeedLine {
  std::uint32_t article_id = 0;
  std::int64_t quantity = 0;
  double cost = 0;
  std::int64_t id = 0;
  std::int64_t closed_by = 0;  // the receipt that ticked it closed without bringing anything; 0: none
};

// Dates are packed, and a confirmation date of 0 marks an order not yet confirmed. An order's
// index in the seed's list plus one becomes both its id and its number.
struct SeedOrder {
  std::uint32_t supplier_id = 0, order_date = 0, confirmation_date = 0, expected_delivery_date = 0;
  std::vector<SeedLine> lines;
};

struct ScaleRecipe {
  std::int64_t orders = 0, lines = 0, receipt_lines = 0;
};

// Reads the optional section that asks for a large generated data set; without it nothing is
// generated. A missing, negative or fractional count is an error rather than a default.
std::optional<ScaleRecipe> scale_recipe(const nlohmann::json& document) {
  const auto section = document.find("supplier_orders_scale");
  if (section == document.end()) return std::nullopt;
  const auto count = [&](const char* key) {
    const auto it = section->find(key);
    if (it == section->end() || !it->is_number_unsigned())
      throw StoreError{std::string("supplier_orders_scale.") + key + " must be a whole number"};
    return it->get<std::int64_t>();
  };
  ScaleRecipe r{count("orders"), count("lines"), count("receipt_lines")};
  // These bounds are what seed_scale_orders relies on: orders above 0 because it divides by it, at
  // least one line for every order, and receipt lines that don't exceed the lines they belong to.
  if (r.orders == 0 || r.lines < r.orders || r.receipt_lines > r.lines)
    throw StoreError{
        "supplier_orders_scale needs at least a line an order, and no more receipt lines than lines"};
  return r;
}

// The generated orders of a scale recipe, numbered after the demo's: supplier by supplier in turn, each
// line the next of its supplier's articles, dated evenly over two years; the oldest received whole, one
// receipt each.
void seed_scale_orders(SQLite::Database& db, const ScaleRecipe& recipe) {
  // Articles by supplier with their unit cost; an article offered by two suppliers stands under
  // both. The suppliers list below points into this map, so the map must not lose entries while
  // the orders are generated.
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, double>>> offered;
  Statement articles(
      db,
      "SELECT s.supplier_id, a.id, a.unit_cost FROM article_suppliers s JOIN articles a ON a.id = "
      "s.article_id WHERE s.supplier_id IN (SELECT id FROM suppliers) ORDER BY s.supplier_id, a.id");
  while (articles.executeStep())
    offered[ids::of(articles.getColumn(0))].emplace_back(ids::of(articles.getColumn(1)),
                                                         articles.getColumn(2).getDouble());
  if (offered.empty()) throw StoreError{"supplier_orders_scale: no supplier offers an article"};
  std::vector<std::pair<std::uint32_t, const std::vector<std::pair<std::uint32_t, double>>*>> suppliers;
  suppliers.reserve(offered.size());
  for (const auto& [id, list] : offered) suppliers.emplace_back(id, &list);

  // The numbering goes on from the largest stored values, so the demo's orders and receipts have
  // to be in place before this runs.
  const auto largest = [&](const char* sql) { return db.execAndGet(sql).getInt64(); };
  const std::int64_t first_order = largest("SELECT coalesce(max(id), 0) FROM supplier_orders") + 1;
  const std::int64_t first_number = largest("SELECT coalesce(max(number), 0) FROM supplier_orders") + 1;
  std::int64_t receipt_id = largest("SELECT coalesce(max(id), 0) FROM supplier_receipts");
  // 2023 and 2024, so that the generated orders come before the demo's by date.
  constexpr std::int64_t kDays = 730;
  // Turns a day count from 0 into a packed date by taking off whole months. Day 31 is 1 February
  // 2023 and day 365 is 1 January 2024. February has 28 days in both years, so 730 days end on 31
  // December 2024 and 29 February never comes up.
  const auto date_of = [](std::int64_t day) {
    constexpr std::uint32_t kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::uint32_t year = 2023, month = 0;
    while (day >= kMonthDays[month]) {
      day -= kMonthDays[month];
      if (++month == 12) {
        month = 0;
        ++year;
      }
    }
    return packed(year, month + 1, static_cast<std::uint32_t>(day) + 1);
  };

  Statement order_q(db,
                    "INSERT INTO supplier_orders (id, number, supplier_id, order_date, confirmation_date, "
                    "expected_delivery_date, full_arrival_date) VALUES (?, ?, ?, ?, ?, ?, ?)");
  Statement line_q(db,
                   "INSERT INTO supplier_order_lines (id, order_id, position, article_id, quantity, "
                   "taxable_unit_cost, received, closed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  Statement receipt_q(db,
                      "INSERT INTO supplier_receipts (id, supplier_id, location_id, document_type_id, "
                      "document_number, document_date, arrival_date) VALUES (?, ?, 1, 1, ?, ?, ?)");
  Statement receipt_line_q(db,
                           "INSERT INTO supplier_receipt_lines (receipt_id, position, order_line_id, "
                           "quantity, taxable_unit_cost, article_id, order_number, supplier_id, "
                           "arrival_date, document_number) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  std::int64_t line_id = largest("SELECT coalesce(max(id), 0) FROM supplier_order_lines");
  std::int64_t receipt_lines = recipe.receipt_lines;
  // Each supplier's place in its article list, kept from one of its orders to the next, so that
  // successive orders work through the list before starting over.
  std::vector<std::size_t> next_article(suppliers.size(), 0);
  for (std::int64_t i = 0; i < recipe.orders; ++i) {
    const std::size_t s = static_cast<std::size_t>(i) % suppliers.size();
    const auto& [supplier, list] = suppliers[s];
    // Shares the lines out evenly, the remainder going to the first orders: 10 lines over 4 orders
    // give 3, 3, 2 and 2.
    const std::int64_t count = recipe.lines / recipe.orders + (i < recipe.lines % recipe.orders ? 1 : 0);
    // An order is received whole or not at all, as long as the remaining budget of receipt lines
    // covers all its lines.
    const bool received = receipt_lines >= count;
    // Multiplied before dividing, which spreads the orders over the whole period: of 1000 orders,
    // number 500 falls on day 365. Dates derived from the day are held to the last day of the
    // period.
    const std::int64_t day = i * kDays / recipe.orders;
    const std::uint32_t ordered = date_of(day), arrival = date_of(std::min(day + 10, kDays - 1));
    order_q.bind(1, first_order + i);
    order_q.bind(2, first_number + i);
    ids::bind(order_q, 3, supplier);
    order_q.bind(4, static_cast<std::int64_t>(ordered));
    order_q.bind(5, static_cast<std::int64_t>(date_of(day + 1 < kDays ? day + 1 : day)));
    order_q.bind(6, static_cast<std::int64_t>(arrival));
    if (received) {
      order_q.bind(7, static_cast<std::int64_t>(arrival));
    } else {
      // Binds NULL. A reset keeps the old bindings, so without this an open order would take over
      // the arrival date of the received order before it.
      order_q.bind(7);
    }
    order_q.exec();
    order_q.reset();
    if (received) {
      receipt_q.bind(1, ++receipt_id);
      ids::bind(receipt_q, 2, supplier);
      receipt_q.bind(3, seed_document_number(arrival, receipt_id));
      receipt_q.bind(4, static_cast<std::int64_t>(arrival));
      receipt_q.bind(5, static_cast<std::int64_t>(arrival));
      receipt_q.exec();
      receipt_q.reset();
      receipt_lines -= count;
    }
    for (std::int64_t k = 0; k < count; ++k) {
      const auto& [article, cost] = (*list)[next_article[s]++ % list->size()];
      // Quantities run from 1000 to 40000 in steps of 1000, shifting by one step with each order
      // and each line, so they repeat on every run.
      const std::int64_t quantity = 1000 * (1 + (i + k) % 40);
      line_q.bind(1, ++line_id);
      line_q.bind(2, first_order + i);
      line_q.bind(3, static_cast<int>(k));
      ids::bind(line_q, 4, article);
      line_q.bind(5, quantity);
      line_q.bind(6, cost);
      // Received, closed and the order's arrival date are written straight away: the updates that
      // derive them for the demo's orders have already run by now.
      line_q.bind(7, received ? quantity : 0);
      line_q.bind(8, received ? 1 : 0);
      line_q.exec();
      line_q.reset();
      if (!received) continue;
      receipt_line_q.bind(1, receipt_id);
      receipt_line_q.bind(2, static_cast<int>(k));
      receipt_line_q.bind(3, line_id);
      receipt_line_q.bind(4, quantity);
      receipt_line_q.bind(5, cost);
      ids::bind(receipt_line_q, 6, article);
      receipt_line_q.bind(7, first_number + i);
      ids::bind(receipt_line_q, 8, supplier);
      receipt_line_q.bind(9, static_cast<std::int64_t>(arrival));
      receipt_line_q.bind(10, seed_document_number(arrival, receipt_id));
      receipt_line_q.exec();
      receipt_line_q.reset();
    }
  }
}

// The recent orders also asked their supplier for articles that never came: lines the order's latest
// receipt ticked closed short, receiving nothing, so that neither the stock nor what is on order
// changes. Each such order grows to three to six lines, of its supplier's articles in turn (at the
// article's minimum order quantity, else its order's first quantity, and its unit cost).
template <typename Received>
void close_short(SQLite::Database& db, std::vector<SeedOrder>& orders, const std::vector<bool>& recent,
                 const std::vector<Received>& received) {
  // An article a supplier offers. A minimum of 0 means there is none, and the quantity then
  // follows the order's first line.
  struct Offered {
    std::uint32_t article_id = 0;
    std::int64_t minimum = 0;
    double cost = 0;
  };
  std::map<std::uint32_t, std::vector<Offered>> offered;
  Statement q(db,
              "SELECT s.supplier_id, a.id, a.minimum_order_quantity, a.unit_cost FROM article_suppliers s "
              "JOIN articles a ON a.id = s.article_id ORDER BY s.supplier_id, s.position, a.id");
  while (q.executeStep())
    offered[ids::of(q.getColumn(0))].push_back(
        {ids::of(q.getColumn(1)), q.getColumn(2).getInt64(), q.getColumn(3).getDouble()});
  // The received lines come by arrival: an order's last is its latest receipt.
  std::vector<std::int64_t> latest(orders.size(), 0);
  // Later entries overwrite earlier ones, so this relies on the received lines being sorted by
  // arrival date.
  for (const Received& r : received) latest[r.order] = r.receipt_id;
  std::map<std::uint32_t, std::size_t> next;  // by supplier
  // Runs over recent and not over orders: the open orders added after the receipts' orders have no
  // entry in recent, and they must not get lines closed by a receipt.
  for (std::size_t i = 0; i < recent.size(); ++i) {
    SeedOrder& o = orders[i];
    const auto list = offered.find(o.supplier_id);
    if (!recent[i] || latest[i] == 0 || list == offered.end()) continue;
    // Three to six lines by the order's index: index 0 gives 3, index 3 gives 6, index 4 gives 3
    // again. An order that already has that many is left alone.
    const std::size_t wanted = 3 + i % 4;
    std::size_t& turn = next[o.supplier_id];
    // At most one round through the supplier's list, so the loop ends even when the order already
    // holds every article on offer. The turn moves on for skipped articles too and carries over to
    // the supplier's next order.
    for (std::size_t tried = 0; o.lines.size() < wanted && tried < list->second.size(); ++tried) {
      const Offered& a = list->second[turn++ % list->second.size()];
      if (std::any_of(o.lines.begin(), o.lines.end(),
                      [&](const SeedLine& l) { return l.article_id == a.article_id; }))
        continue;
      o.lines.push_back(
          {a.article_id, a.minimum > 0 ? a.minimum : o.lines.front().quantity, a.cost, 0, latest[i]});
    }
  }
}

}  // namespace

// Builds orders backwards from the receipts the ledger already holds, so operations, articles,
// suppliers and the quantities on order must be seeded first. Orders are put together in memory,
// since later steps still add quantities and lines, and then written in the order the references
// need: orders and lines, receipts, receipt lines, and finally the derived columns.
void seed_supplier_orders(SQLite::Database& db, const nlohmann::json& document) {
  // The ledger's receipts, line by line, of suppliers the store knows.
  // An operation that names no supplier was delivered by its article's ordering supplier.
  Statement receipts(
      db, std::string("SELECT id, supplier, effective_date, article_id, location_id, quantity, "
                      "cost FROM (SELECT o.id, coalesce(o.supplier_id, (SELECT ") +
              kOrderingSupplier +
              " FROM articles a WHERE a.id = m.article_id)) AS supplier, o.effective_date, "
              "m.article_id, m.location_id, m.quantity, coalesce(m.unit_cost, 0) AS cost, m.id AS "
              "movement FROM stock_operations o JOIN stock_movements m ON m.operation_kind = o.kind "
              "AND m.operation_id = o.id WHERE o.kind = 1 AND m.quantity > 0) WHERE supplier IN "
              "(SELECT id FROM suppliers) ORDER BY effective_date, id, movement");
  // One incoming movement of a receipt. Its order and line are kept as positions, not pointers,
  // because both lists still grow while the receipts are being grouped.
  struct SeedReceiptLine {
    std::int64_t receipt_id = 0;
    std::uint32_t article_id = 0, location_id = 0, arrival_date = 0;
    std::int64_t quantity = 0;
    double cost = 0;
    std::size_t order = 0, line = 0;
  };
  std::vector<SeedReceiptLine> received;
  std::vector<std::uint32_t> supplier_of;  // by received line
  while (receipts.executeStep()) {
    received.push_back({receipts.getColumn(0).getInt64(), ids::of(receipts.getColumn(3)),
                        ids::of(receipts.getColumn(4)),
                        static_cast<std::uint32_t>(receipts.getColumn(2).getInt64()),
                        receipts.getColumn(5).getInt64(), receipts.getColumn(6).getDouble()});
    supplier_of.push_back(ids::of(receipts.getColumn(1)));
  }
  // The last two years' receipts join an order of their supplier placed every four days, a week before
  // the period's first arrival; the older ones (the long glycerin history) one a month, placed on its
  // first day. Either is confirmed the next day.
  constexpr std::int64_t kDayMs = 86400000;
  constexpr std::int64_t kRecentDays = 730, kPeriodDays = 4;
  // Whole days since the epoch, which makes adding days and grouping them plain arithmetic;
  // date_of turns the result back into a packed date.
  const auto day_of = [&](std::uint32_t packed_date) { return epoch_ms_of(packed_date) / kDayMs; };
  const auto date_of = [&](std::int64_t day) { return packed_date_of(day * kDayMs); };
  // The receipts are sorted by date, so the last one is the latest, and the recent period is
  // counted back from it instead of from today. The seed thus gives the same orders whenever it
  // runs.
  const std::int64_t recent_from = received.empty() ? 0 : day_of(received.back().arrival_date) - kRecentDays;
  std::vector<SeedOrder> orders;
  std::vector<bool> recent_order;  // by order
  // {supplier, recent, period: a year-month or a four-day period}
  std::map<std::tuple<std::uint32_t, bool, std::int64_t>, std::size_t> order_of;
  std::map<std::int64_t, std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> headers;
  for (std::size_t i = 0; i < received.size(); ++i) {
    SeedReceiptLine& r = received[i];
    const std::uint32_t supplier = supplier_of[i];
    // Emplace keeps the first entry, so a receipt with several movements takes supplier, location
    // and arrival from its first one.
    headers.emplace(r.receipt_id, std::tuple{supplier, r.location_id, r.arrival_date});
    const std::uint32_t year = r.arrival_date >> 9, month = (r.arrival_date >> 5) & 15;
    const std::int64_t day = day_of(r.arrival_date);
    const bool recent = day >= recent_from;
    const std::int64_t period =
        recent ? (day - recent_from) / kPeriodDays : static_cast<std::int64_t>(year << 4 | month);
    // The value offered is the index the next order will get. If the key is new, the matching
    // order has to be appended right below; otherwise the receipt joins the order found.
    const auto [it, fresh] = order_of.emplace(std::tuple{supplier, recent, period}, orders.size());
    if (fresh && recent) {
      // An arrival 10 days into the recent period falls in period 2, which starts on day 8. Its
      // order is placed on day 1, confirmed on day 2 and expected on day 9.
      const std::int64_t start = recent_from + period * kPeriodDays;
      orders.push_back({supplier, date_of(start - 7), date_of(start - 6), date_of(start + 1), {}});
      recent_order.push_back(true);
    } else if (fresh) {
      orders.push_back(
          {supplier, packed(year, month, 1), packed(year, month, 2), packed(year, month, 15), {}});
      recent_order.push_back(false);
    }
    // Taken only after a new order may have been appended, as growing the list can move its
    // elements.
    SeedOrder& o = orders[it->second];
    r.order = it->second;
    auto line = std::find_if(o.lines.begin(), o.lines.end(),
                             [&](const SeedLine& l) { return l.article_id == r.article_id; });
    // An order has one line per article. Further receipts of the article add to its quantity,
    // while the cost stays that of the first, so at this point a line asks for exactly what came.
    if (line == o.lines.end()) line = o.lines.insert(o.lines.end(), {r.article_id, 0, r.cost, 0});
    line->quantity += r.quantity;
    r.line = static_cast<std::size_t>(line - o.lines.begin());
  }
  // Where an article was received lately, the quantity the articles' seed left on order still waits on
  // that order's line (partly received); the others become open orders of their ordering supplier, up to
  // six lines each, placed in the last weeks, every other one confirmed.
  std::map<std::tuple<std::uint32_t, std::uint32_t>, std::pair<std::size_t, std::size_t>> recent;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    // Older orders are passed over, so their lines stay fully received. Where a supplier has
    // several orders for an article after this date, the last one in the list is kept.
    if (orders[i].order_date < packed(2026, 7, 1)) continue;
    for (std::size_t k = 0; k < orders[i].lines.size(); ++k)
      recent[{orders[i].supplier_id, orders[i].lines[k].article_id}] = {i, k};
  }
  Statement open(db,
                 std::string("SELECT ") + kOrderingSupplier +
                     ", a.id, t.ordered_quantity, a.unit_cost FROM stock_totals t JOIN articles a ON a.id = "
                     "t.article_id WHERE t.ordered_quantity > 0 ORDER BY 1, a.id");
  std::size_t open_count = 0;
  while (open.executeStep()) {
    // Without an ordering supplier there is nobody to place the order with.
    if (open.getColumn(0).isNull()) continue;
    const std::uint32_t supplier = ids::of(open.getColumn(0));
    const std::uint32_t article = ids::of(open.getColumn(1));
    if (const auto it = recent.find({supplier, article}); it != recent.end()) {
      // Raising the quantity above what was received leaves the line open, with exactly the
      // quantity on order still to come: 500 received and 200 on order make a line of 700.
      orders[it->second.first].lines[it->second.second].quantity += open.getColumn(2).getInt64();
      continue;
    }
    // The rows come sorted by supplier, so only the last order can still take a line. The date
    // test stops an open line from joining an order that was built from receipts.
    if (orders.empty() || orders.back().supplier_id != supplier || orders.back().lines.size() == 6 ||
        orders.back().order_date < packed(2026, 11, 1)) {
      // The first open order is placed on 1 November and confirmed the same day, the second on 2
      // December without confirmation, the third on 3 November. Days stay within 28, so every date
      // exists in its month.
      const std::uint32_t day = 1 + static_cast<std::uint32_t>(open_count % 28);
      const std::uint32_t month = 11 + static_cast<std::uint32_t>(open_count % 2);
      orders.push_back({supplier,
                        packed(2026, month, day),
                        open_count % 2 == 0 ? packed(2026, month, day) : 0,
                        packed(2027, 1, day),
                        {}});
      ++open_count;
    }
    orders.back().lines.push_back({article, open.getColumn(2).getInt64(), open.getColumn(3).getDouble(), 0});
  }

  // Comes after the quantities on order have been handed out, so that none of them can land on a
  // line closed short, and before the inserts, which store the lines it adds.
  close_short(db, orders, recent_order, received);

  Statement order_q(db,
                    "INSERT INTO supplier_orders (id, number, supplier_id, order_date, confirmation_date, "
                    "expected_delivery_date) VALUES (?, ?, ?, ?, ?, ?)");
  Statement line_q(
      db,
      "INSERT INTO supplier_order_lines (order_id, position, article_id, quantity, taxable_unit_cost) "
      "VALUES (?, ?, ?, ?, ?)");
  for (std::size_t i = 0; i < orders.size(); ++i) {
    SeedOrder& o = orders[i];
    // Ids and numbers count from 1, so the order table has to be empty at this point. The receipt
    // lines below work out the order number from the index in the same way.
    const auto id = static_cast<std::int64_t>(i + 1);
    order_q.bind(1, id);
    order_q.bind(2, id);
    ids::bind(order_q, 3, o.supplier_id);
    order_q.bind(4, static_cast<std::int64_t>(o.order_date));
    order_q.bind(5, static_cast<std::int64_t>(o.confirmation_date));
    order_q.bind(6, static_cast<std::int64_t>(o.expected_delivery_date));
    order_q.exec();
    order_q.reset();
    int position = 0;
    for (SeedLine& l : o.lines) {
      line_q.bind(1, id);
      line_q.bind(2, position++);
      ids::bind(line_q, 3, l.article_id);
      line_q.bind(4, l.quantity);
      line_q.bind(5, l.cost);
      line_q.exec();
      line_q.reset();
      // Kept for the receipt lines, which refer to their order line by this id.
      l.id = db.getLastInsertRowid();
    }
  }
  Statement header_q(db,
                     "INSERT INTO supplier_receipts (id, supplier_id, location_id, document_type_id, "
                     "document_number, document_date, arrival_date) VALUES (?, ?, ?, 1, ?, ?, ?)");
  for (const auto& [id, header] : headers) {
    const auto& [supplier, location, arrival] = header;
    header_q.bind(1, id);
    ids::bind(header_q, 2, supplier);
    ids::bind(header_q, 3, location);
    header_q.bind(4, seed_document_number(arrival, id));
    header_q.bind(5, static_cast<std::int64_t>(arrival));
    header_q.bind(6, static_cast<std::int64_t>(arrival));
    header_q.exec();
    header_q.reset();
    // The receipt is the document behind its operation.
    set_operation_target(db, {static_cast<std::uint64_t>(id), OperationKind::supplier_receipt},
                         static_cast<std::uint32_t>(id));
  }
  // The ?1 inside the subquery is the first parameter again, so the next placeholder is number 2.
  // The subquery counts the lines the receipt already has, which gives positions 0, 1, 2 in the
  // order of insertion.
  Statement receipt_line_q(
      db,
      "INSERT INTO supplier_receipt_lines (receipt_id, position, order_line_id, quantity, "
      "taxable_unit_cost, article_id, order_number, supplier_id, arrival_date, document_number, fulfilled) "
      "VALUES (?, (SELECT count(*) FROM supplier_receipt_lines WHERE receipt_id = ?1), ?, ?, ?, ?, ?, ?, "
      "?, ?, ?)");
  const auto receipt_line = [&](std::int64_t receipt_id, std::size_t order, const SeedLine& line,
                                std::int64_t quantity, double cost) {
    const auto& [supplier, location, arrival] = headers.at(receipt_id);
    receipt_line_q.bind(1, receipt_id);
    receipt_line_q.bind(2, line.id);
    receipt_line_q.bind(3, quantity);
    receipt_line_q.bind(4, cost);
    ids::bind(receipt_line_q, 5, line.article_id);
    // Orders are numbered as they are stored, from 1.
    receipt_line_q.bind(6, static_cast<std::int64_t>(order + 1));
    ids::bind(receipt_line_q, 7, supplier);
    receipt_line_q.bind(8, static_cast<std::int64_t>(arrival));
    receipt_line_q.bind(9, seed_document_number(arrival, receipt_id));
    // Only the receipt that closed a line short carries the tick. Lines that received goods have
    // closed_by 0, which matches no receipt, and close by quantity alone.
    receipt_line_q.bind(10, line.closed_by == receipt_id ? 1 : 0);
    receipt_line_q.exec();
    receipt_line_q.reset();
  };
  // Lines that brought goods go first, so on each receipt the ones that merely close a line short
  // come after them.
  for (const SeedReceiptLine& r : received)
    receipt_line(r.receipt_id, r.order, orders[r.order].lines[r.line], r.quantity, r.cost);
  for (std::size_t i = 0; i < orders.size(); ++i)
    for (const SeedLine& l : orders[i].lines)
      if (l.closed_by != 0) receipt_line(l.closed_by, i, l, 0, l.cost);
  // The three updates build on one another: closed reads the received sums, and the arrival date
  // reads closed. They apply the same rules as settle but leave the ledger's quantity on order
  // alone, since the open lines were made from that figure.
  db.exec(
      "UPDATE supplier_order_lines AS l SET received = coalesce((SELECT sum(r.quantity) FROM "
      "supplier_receipt_lines r WHERE r.order_line_id = l.id), 0)");
  db.exec(
      "UPDATE supplier_order_lines AS l SET closed = received >= quantity OR EXISTS (SELECT 1 FROM "
      "supplier_receipt_lines r WHERE r.order_line_id = l.id AND r.fulfilled = 1)");
  db.exec(
      "UPDATE supplier_orders AS o SET full_arrival_date = (SELECT max(sr.arrival_date) FROM "
      "supplier_order_lines l JOIN supplier_receipt_lines rl ON rl.order_line_id = l.id JOIN "
      "supplier_receipts "
      "sr ON sr.id = rl.receipt_id WHERE l.order_id = o.id) WHERE NOT EXISTS (SELECT 1 FROM "
      "supplier_order_lines l WHERE l.order_id = o.id AND l.closed = 0)");
  // Runs last so that the generated orders number on from the demo's and the updates above don't
  // have to go through them.
  if (const auto recipe = scale_recipe(document)) seed_scale_orders(db, *recipe);
}

}  // namespace peer::store
