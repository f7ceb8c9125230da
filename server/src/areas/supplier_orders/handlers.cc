/*
 * Serves supplier orders and goods receipts: their lists with exports and totals, and the reading
 * and writing of one record at a time. Registration works out how many stored steps make one whole
 * quantity and builds a SqlTable for each list from it. Two lists need more than plain SQL rows,
 * so add_list wraps their cursor in ReceivedLines or OptionalDateRows, which complete the rows as
 * they are read. Record calls turn JSON into store structs and back; inserts and updates go
 * through save, and all writes run inside announced_change, which receives the domains they
 * touched. The rules on the data itself are left to SupplierOrderStore.
 */
#include "areas/supplier_orders/handlers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "service/lookups_rows.h"
#include "service/sql_table.h"
#include "service/tables.h"
#include "store/supplier_orders.h"

namespace peer::areas {

namespace {

using service::CallContext;
using service::flag;
using service::json;
using service::Outcome;
using service::Permission;
using service::SqlFilter;
using service::SqlTable;
using service::lookup_rows::announced_change;
using service::lookup_rows::not_found;
using service::lookup_rows::optional_id;
using service::lookup_rows::refused;
using service::lookup_rows::some_id;

// What a finished write returns to announced_change. Orders and receipts both list "giacenze"
// beside their own domain, so a new kind of write here has to choose the list that covers
// everything it alters.
const std::vector<std::string> kOrderDomains = {"ordini-a-fornitore", "giacenze"};
const std::vector<std::string> kReceiptDomains = {"carichi", "giacenze"};

Permission any_of(std::vector<std::string> flags) { return Permission{std::move(flags)}; }

// The latest first (the tie-break of every sort), in the order the table stores its rows: the second
// term on the same key, which the list appends in ascending order, lets the query read them backwards
// instead of sorting them.
std::string newest_first(const std::string& table) { return table + ".id DESC, " + table + ".id"; }

// Quantities are stored as whole steps, so a product with a cost must be divided by the steps in
// one unit. to_string writes 1000.0 as "1000.000000", which makes SQLite divide as reals: 2500 *
// 1.2 / 1000.000000 gives 3. The expression gets no parentheses of its own, so pass a product, a
// column or something already bracketed; with a bare sum only the last term would be divided.
std::string per_unit(const std::string& expression, double units) {
  return expression + " / " + std::to_string(units);
}

// One row an order. The inner join leaves out an order whose supplier has no row, while an order
// without lines stays and costs 0 through the coalesce.
SqlTable orders_table(double units) {
  SqlTable t;
  t.from = "FROM supplier_orders o JOIN suppliers s ON s.id = o.supplier_id";
  // True once the order has at least one line. The column and its sort share this one text, so the
  // list sorts by exactly what it shows.
  const std::string ordered = "EXISTS (SELECT 1 FROM supplier_order_lines l WHERE l.order_id = o.id)";
  const std::string cost = per_unit(
      "(SELECT coalesce(sum(l.quantity * l.taxable_unit_cost), 0) FROM supplier_order_lines l WHERE "
      "l.order_id = "
      "o.id)",
      units);
  // full_arrival_date gives 0 where the table has NULL, because the flat row has no way to say
  // "none"; OptionalDateRows turns that 0 back into an empty optional. Change the two together.
  t.columns = {{"cost", cost},
               {"supplier", "s.business_name"},
               {"id", "o.id"},
               {"number", "o.number"},
               {"order_date", "o.order_date"},
               {"confirmation_date", "o.confirmation_date"},
               {"expected_delivery_date", "o.expected_delivery_date"},
               {"full_arrival_date", "coalesce(o.full_arrival_date, 0)"},
               {"ordered", ordered},
               {"confirmed", "o.confirmation_date <> 0"},
               {"fulfilled", "o.full_arrival_date IS NOT NULL"}};
  t.sorts = {{4, "o.number"},
             {6, "o.order_date"},
             {8, "s.business_name"},
             {10, "o.confirmation_date"},
             {12, "o.expected_delivery_date"},
             {14, "o.full_arrival_date"},
             {16, ordered},
             {18, "o.confirmation_date <> 0"},
             {20, "o.full_arrival_date IS NOT NULL"}};
  // The fulfilled test is bracketed so that it stands as one operand in the comparison built
  // around it. It is the same test as the fulfilled column, on the order's arrival date and not on
  // its lines.
  t.filters = {{"fulfilled", SqlFilter::Kind::equals, {"(o.full_arrival_date IS NOT NULL)"}},
               {"supplier", SqlFilter::Kind::contains, {"s.business_name"}},
               {"order_period", SqlFilter::Kind::between, {"o.order_date"}}};
  t.order = newest_first("o");
  return t;
}

// One row an order line, so an order with three lines appears three times with its number, dates
// and supplier repeated. A line whose order, supplier or article has no row is left out by the
// inner joins.
SqlTable ordered_articles_table(double units) {
  SqlTable t;
  t.from =
      "FROM supplier_order_lines l JOIN supplier_orders o ON o.id = l.order_id JOIN suppliers s ON s.id = "
      "o.supplier_id JOIN articles a ON a.id = l.article_id";
  t.columns = {{"cost", per_unit("l.quantity * l.taxable_unit_cost", units)},
               {"code", "a.code"},
               {"description", "a.description"},
               {"supplier", "s.business_name"},
               {"order_id", "o.id"},
               {"order_number", "o.number"},
               {"order_date", "o.order_date"},
               {"confirmation_date", "o.confirmation_date"},
               {"expected_delivery_date", "o.expected_delivery_date"}};
  t.sorts = {{4, "o.number"},
             {6, "o.order_date"},
             {8, "a.code"},
             {10, "a.description"},
             {12, "s.business_name"},
             {14, "o.confirmation_date"},
             {16, "o.expected_delivery_date"}};
  // "Evaso" of a line is the line's own state.
  t.filters = {{"fulfilled", SqlFilter::Kind::equals, {"l.closed"}},
               {"supplier", SqlFilter::Kind::contains, {"s.business_name"}},
               {"article_id", SqlFilter::Kind::equals, {"l.article_id"}},
               {"order_period", SqlFilter::Kind::between, {"o.order_date"}}};
  // The tie-break uses the line's id and not the order's: several rows share an order, and only
  // the line's own key puts them in a fixed order.
  t.order = newest_first("l");
  return t;
}

// One row a supplier, summing the lines that the store proposes to order. The inner query must
// give supplier_id, quantity and unit_cost; a supplier with no proposed line forms no group and so
// has no row. The division by units comes after the sum.
SqlTable proposals_table(double units) {
  SqlTable t;
  t.from = "FROM (SELECT p.supplier_id, sum(p.quantity * p.unit_cost) AS amount FROM (" +
           store::proposal_lines_sql() +
           ") p GROUP BY p.supplier_id) x JOIN suppliers s ON s.id = x.supplier_id";
  t.columns = {{"amount", per_unit("x.amount", units)},
               {"supplier", "s.business_name"},
               {"order_email", "s.order_email"},
               {"supplier_id", "s.id"}};
  // The sort takes the undivided amount: dividing every row by the same positive number would not
  // change their order.
  t.sorts = {{4, "s.business_name"}, {6, "s.order_email"}, {8, "x.amount"}};
  t.order = "s.business_name, s.id";
  return t;
}

// A receipt holding a line of that article, or of that order (its lines keep both).
const std::string kReceiptHoldsArticle =
    "r.id IN (SELECT rl.receipt_id FROM supplier_receipt_lines rl WHERE rl.article_id = ?)";
// A whole condition with its own placeholder, to be used with Kind::condition and not compared
// with a value as a column is. Testing by IN rather than joining the lines keeps a receipt with
// several matching lines to a single row.
const std::string kReceiptHoldsOrder =
    "r.id IN (SELECT rl.receipt_id FROM supplier_receipt_lines rl WHERE rl.order_number = ?)";

// The filters of both receipt lists over their own columns: `of` is "r" for the receipts, "rl" for
// the lines, which keep their receipt's document, arrival and supplier.
std::vector<SqlFilter> receipt_filters(const std::string& article, const std::string& order_number,
                                       SqlFilter::Kind kind, const std::string& of) {
  // Only the article and order filters differ between the two lists, so the caller gives their
  // expressions and kind. The supplier's name comes from a subquery on the supplier id, which
  // works for "rl" too, where the FROM joins no suppliers.
  return {{"article_id", kind, {article}},
          {"supplier",
           SqlFilter::Kind::contains,
           {"(SELECT s.business_name FROM suppliers s WHERE s.id = " + of + ".supplier_id)"}},
          {"order_number", kind, {order_number}},
          {"document_number", SqlFilter::Kind::contains, {of + ".document_number"}},
          {"arrival_period", SqlFilter::Kind::between, {of + ".arrival_date"}}};
}

// One row a receipt. A receipt has no single article or order, so those two filters look into its
// lines through the conditions above, while the other three read the receipt's own columns.
SqlTable receipts_table() {
  SqlTable t;
  t.from = "FROM supplier_receipts r JOIN suppliers s ON s.id = r.supplier_id";
  t.columns = {{"document_number", "r.document_number"},
               {"supplier", "s.business_name"},
               {"receipt_id", "r.id"},
               {"arrival_date", "r.arrival_date"}};
  t.sorts = {{4, "r.document_number"}, {6, "r.arrival_date"}, {8, "s.business_name"}};
  t.filters = receipt_filters(kReceiptHoldsArticle, kReceiptHoldsOrder, SqlFilter::Kind::condition, "r");
  t.order = newest_first("r");
  return t;
}

// Each line read on its own with what it keeps of its receipt and order line. ReceivedLines completes
// the rows: the SQL gives the article's id in the unit field and the supplier's in its own, and no
// total (it is the quantity times the unit cost).
SqlTable received_articles_table(double units) {
  SqlTable t;
  t.from = "FROM supplier_receipt_lines rl";
  // A line only ticked brought nothing in.
  t.where = "rl.quantity <> 0";
  // Gives a lookup by the line's article, such as (SELECT a.code FROM articles a WHERE a.id =
  // rl.article_id). Only the sorts use it, so an article is looked up in SQL only when the list is
  // ordered by one of its values.
  const auto of_article = [](const char* column) {
    return std::string("(SELECT a.") + column + " FROM articles a WHERE a.id = rl.article_id)";
  };
  // The three NULL columns keep a place for fields that ReceivedLines supplies itself: real()
  // computes total_cost, and text() takes code and description from the article's cached names,
  // without reading these columns.
  t.columns = {{"quantity", "rl.quantity"},
               {"unit_cost", "rl.taxable_unit_cost"},
               {"total_cost", "NULL"},
               {"unit", "rl.article_id"},
               {"code", "NULL"},
               {"description", "NULL"},
               {"document_number", "rl.document_number"},
               {"supplier", "rl.supplier_id"},
               {"receipt_id", "rl.receipt_id"},
               {"order_number", "rl.order_number"},
               {"arrival_date", "rl.arrival_date"}};
  // Ordering happens in SQLite before the cursor sees a row, so each value that ReceivedLines
  // fills in later needs its own SQL expression here. If the way a value is shown changes in the
  // class, its sort must change as well.
  t.sorts = {{4, "rl.order_number"},
             {6,
              "(SELECT u.label FROM articles a JOIN units_of_measure u ON u.id = a.unit_of_measure_id WHERE "
              "a.id = rl.article_id)"},
             {8, of_article("code")},
             {10, of_article("description")},
             {12, "rl.document_number"},
             {14, "rl.arrival_date"},
             {16, "(SELECT s.business_name FROM suppliers s WHERE s.id = rl.supplier_id)"},
             {18, "rl.quantity"},
             {20, "rl.taxable_unit_cost"},
             {22, per_unit("rl.quantity * rl.taxable_unit_cost", units)}};
  t.filters = receipt_filters("rl.article_id", "rl.order_number", SqlFilter::Kind::equals, "rl");
  t.order = newest_first("rl");
  return t;
}

// The received lines as the list shows them, over the SQL rows of received_articles_table. The list runs
// to a million lines of a few thousand articles, read in the order they were stored, so a receipt's
// lines come together: each article's and supplier's names are read once a stream from their tables,
// not joined on every line, a receipt's document, arrival and supplier once for its lines, and every
// other value once a line.
class ReceivedLines final : public service::RowCursor {
 public:
  // The two name queries are prepared once and bound again for each new id. The article query uses
  // a LEFT JOIN so that an article without a unit of measure still gives its code and description,
  // with an empty unit.
  ReceivedLines(SQLite::Database& db, const SqlTable& spec, const service::Endpoint& table,
                const std::vector<json>& arguments, std::size_t filters, bool ordered, double units)
      : rows_(service::sql_cursor(db, spec, table, arguments, filters, nullptr, ordered)),
        units_(units),
        article_q_(db,
                   "SELECT a.code, a.description, coalesce(u.label, '') FROM articles a LEFT JOIN "
                   "units_of_measure u ON u.id = a.unit_of_measure_id WHERE a.id = ?"),
        supplier_q_(db, "SELECT business_name FROM suppliers WHERE id = ?") {
    // The endpoint's field names matched with the Field each stands for. Rows are then read by
    // position, with no comparison of strings on each line.
    const std::vector<std::pair<std::string, Field>> names = {{"quantity", Field::quantity},
                                                              {"unit_cost", Field::unit_cost},
                                                              {"total_cost", Field::total_cost},
                                                              {"unit", Field::unit},
                                                              {"code", Field::code},
                                                              {"description", Field::description},
                                                              {"document_number", Field::document},
                                                              {"supplier", Field::supplier},
                                                              {"receipt_id", Field::receipt},
                                                              {"order_number", Field::order_number},
                                                              {"arrival_date", Field::arrival_date}};
    // Fills both directions of the mapping: if "unit" is the row's field 3, fields_[3] is
    // Field::unit and column_[Field::unit] is 3. An unknown name throws while the cursor is being
    // built, before any row goes out. A Field the row lacked would keep column 0, so the row has
    // to carry all of them.
    for (std::size_t k = 0; k < table.row->fields.size(); ++k) {
      const auto it = std::find_if(names.begin(), names.end(),
                                   [&](const auto& n) { return n.first == table.row->fields[k].name; });
      if (it == names.end())
        throw std::logic_error("received lines have no field " + table.row->fields[k].name);
      fields_.push_back(it->second);
      column_[static_cast<std::size_t>(it->second)] = k;
    }
  }
  std::uint64_t size() const override { return rows_->size(); }
  // Clearing read_ makes every value remembered for the previous line count as unread. The last
  // receipt and the name caches are kept on purpose, as they serve the following lines.
  bool next() override {
    read_ = 0;
    return rows_->next();
  }
  // Tells the reader to take values by bits(), real() and text() instead of whole JSON rows, which
  // is why row() below throws.
  bool flat() const override { return true; }
  // The arrival date comes from the remembered receipt, so it is read from SQL once for a run of
  // lines of one receipt. The receipt id goes through its own memo because receipt() needs it too.
  std::uint64_t bits(std::size_t k) override {
    switch (fields_[k]) {
      case Field::receipt:
        return receipt_id();
      case Field::arrival_date:
        return receipt().arrival_date;
      default:
        return value(fields_[k]);
    }
  }
  // The quantity arrives as unsigned bits and is made signed before the product, so -2000 at a
  // cost of 1.5 with 1000 steps a unit gives -3 and not a huge positive number.
  double real(std::size_t k) override {
    switch (fields_[k]) {
      case Field::unit_cost:
        return unit_cost();
      case Field::total_cost:
        // As the sort by it computes it.
        return static_cast<double>(static_cast<std::int64_t>(value(Field::quantity))) * unit_cost() / units_;
      default:
        return rows_->real(k);
    }
  }
  // The views point into strings this cursor owns. Names from the caches last as long as the
  // cursor, but the document number is overwritten when a line of another receipt is read, so copy
  // it if it must outlive the line.
  std::string_view text(std::size_t k) override {
    switch (fields_[k]) {
      case Field::code:
        return article().code;
      case Field::description:
        return article().description;
      case Field::unit:
        return article().unit;
      case Field::document:
        return receipt().document_number;
      case Field::supplier:
        return *receipt().supplier;
      default:
        return rows_->text(k);
    }
  }
  json row() override { throw std::logic_error("received lines are read by field"); }
  // The SQL rows' connection lock, once a batch (the names' queries run under it too).
  void begin_run() override { rows_->begin_run(); }
  void end_run() override { rows_->end_run(); }

 private:
  // The values index column_, and count, which is no field, gives its size; a new field goes
  // before it and also needs an entry in the constructor's list of names.
  enum class Field : std::uint8_t {
    quantity,
    unit_cost,
    total_cost,
    unit,
    code,
    description,
    document,
    supplier,
    receipt,
    order_number,
    arrival_date,
    count,
  };
  struct ArticleNames {
    std::string code, description, unit;
  };
  // Ids are their tables' row numbers, dense from 1: a list indexed by them finds a name faster than a
  // hash, on every line; far larger ids (a list of millions of them would be wasted) are hashed.
  static constexpr std::uint64_t kDenseIds = 1 << 22;
  template <typename T>
  struct Names {
    // Each name sits behind its own pointer, so it stays where it is when the list grows. article_
    // and Receipt::supplier point straight at these objects; storing the names by value would
    // leave both dangling after a resize.
    std::vector<std::unique_ptr<T>> dense;
    std::unordered_map<std::uint64_t, std::unique_ptr<T>> sparse;
  };
  struct Receipt {
    std::uint64_t id = 0;
    std::string document_number;
    std::uint64_t arrival_date = 0;
    // Points into suppliers_. Null means that no receipt has been read yet, so the starting id of
    // 0 is never mistaken for a loaded one.
    const std::string* supplier = nullptr;
  };
  // What the current line holds, each read once from its SQL row.
  enum Read : std::uint8_t { kValue = 1, kCost = 2, kArticle = 4, kReceiptId = 8, kReceipt = 16 };

  std::uint64_t value(Field f) {
    // Only the quantity is asked again (for the total); the other values once a line.
    if (f != Field::quantity) return rows_->bits(column(f));
    if ((read_ & kValue) == 0) {
      quantity_ = rows_->bits(column(f));
      read_ |= kValue;
    }
    return quantity_;
  }
  // Remembered for the line because both the unit cost and the total ask for it.
  double unit_cost() {
    if ((read_ & kCost) == 0) {
      unit_cost_ = rows_->real(column(Field::unit_cost));
      read_ |= kCost;
    }
    return unit_cost_;
  }
  std::uint64_t receipt_id() {
    if ((read_ & kReceiptId) == 0) {
      receipt_id_ = rows_->bits(column(Field::receipt));
      read_ |= kReceiptId;
    }
    return receipt_id_;
  }
  // Gives the current line's receipt with as few reads as possible: at once if this line already
  // asked, else by comparing ids with the last receipt, else from the SQL row. For lines of
  // receipts 7, 7, 9 the details are read on the first and third. This relies on all lines of a
  // receipt holding the same document, arrival and supplier. Going back to 7 after 9 just reads it
  // again.
  const Receipt& receipt() {
    if ((read_ & kReceipt) != 0) return receipt_;
    read_ |= kReceipt;
    if (receipt_.supplier != nullptr && receipt_.id == receipt_id()) return receipt_;
    receipt_.id = receipt_id();
    // Assigning to a string copies the text, which has to stay valid after the SQL cursor moves on
    // to the receipt's next lines.
    receipt_.document_number = rows_->text(column(Field::document));
    receipt_.arrival_date = rows_->bits(column(Field::arrival_date));
    receipt_.supplier = &supplier_name(rows_->bits(column(Field::supplier)));
    return receipt_;
  }
  // The article's id travels in the unit column, which text() never shows as such. An id with no
  // article gives three empty strings instead of an error, and that result is cached like any
  // other.
  const ArticleNames& article() {
    if ((read_ & kArticle) != 0) return *article_;
    read_ |= kArticle;
    const std::uint64_t id = rows_->bits(column(Field::unit));
    return *(article_ = &cached(articles_, id, [&] {
               ArticleNames names;
               article_q_.bind(1, static_cast<std::int64_t>(id));
               if (article_q_.executeStep())
                 names = {article_q_.getColumn(0).getString(), article_q_.getColumn(1).getString(),
                          article_q_.getColumn(2).getString()};
               // The statement must be reset before it can be bound to the next id, and only after
               // its columns have been copied into names.
               article_q_.reset();
               return names;
             }));
  }
  // As for articles, a supplier that is not found has an empty name, and the reset readies the
  // statement for the next id.
  const std::string& supplier_name(std::uint64_t id) {
    return cached(suppliers_, id, [&] {
      std::string name;
      supplier_q_.bind(1, static_cast<std::int64_t>(id));
      if (supplier_q_.executeStep()) name = supplier_q_.getColumn(0).getString();
      supplier_q_.reset();
      return name;
    });
  }
  // What `id` names, read by `read` the first time it is asked for.
  template <typename T, typename Read>
  static const T& cached(Names<T>& names, std::uint64_t id, Read&& read) {
    // Grows the list just enough for the id: with 10 slots, id 41 makes it 42 long. Ids from
    // 4194304 (1 << 22) up skip this and go to the hash, which bounds the list's size whatever the
    // data holds.
    if (id < kDenseIds && id >= names.dense.size()) names.dense.resize(id + 1);
    std::unique_ptr<T>& slot = id < kDenseIds ? names.dense[id] : names.sparse[id];
    // An empty slot means "not asked yet", not "not found": a failed lookup stores empty names
    // too, so its query is not run again on each line.
    if (!slot) slot = std::make_unique<T>(read());
    return *slot;
  }
  std::size_t column(Field f) const { return column_[static_cast<std::size_t>(f)]; }

  std::unique_ptr<service::RowCursor> rows_;
  double units_;
  SQLite::Statement article_q_, supplier_q_;
  std::vector<Field> fields_;  // by row field
  // The reverse of fields_: the row position at which the SQL cursor holds each Field.
  std::array<std::size_t, static_cast<std::size_t>(Field::count)> column_{};
  Names<ArticleNames> articles_;
  Names<std::string> suppliers_;
  // The Read flags of the current line; a remembered value below counts only while its flag is
  // set.
  std::uint8_t read_ = 0;
  std::uint64_t quantity_ = 0, receipt_id_ = 0;
  double unit_cost_ = 0;
  const ArticleNames* article_ = nullptr;
  Receipt receipt_;
};

// --- The orders list: its rows carry the full arrival date as an optional, which the SQL rows give as
// a packed date with 0 for none. ---

// The orders list endpoint seen with a flat row: the optional date read as its packed value.
struct FlatOrders {
  // table.row points at this member of the same object, so a copy of the struct would still point
  // into the one it was copied from. It is therefore built in place and shared by pointer.
  flatweave::Layout row;
  service::Endpoint table;
  std::size_t date_field = 0;
};

// Copies the endpoint's row and gives its optional field the layout of the value inside it, so
// that the SQL cursor sees a plain number there. It expects one enumeration field in the row: with
// a second, date_field would keep only the last.
std::shared_ptr<const FlatOrders> flat_orders(const service::Endpoint& table) {
  auto out = std::make_shared<FlatOrders>();
  out->row = *table.row;
  for (std::size_t k = 0; k < out->row.fields.size(); ++k) {
    flatweave::Field& f = out->row.fields[k];
    if (f.layout->kind == flatweave::Kind::enumeration) {
      f.layout = f.layout->variants.at(1).layout;
      out->date_field = k;
    }
  }
  out->table = table;
  // Must follow the assignment of table, which would otherwise put the original row's pointer
  // back.
  out->table.row = &out->row;
  return out;
}

class OptionalDateRows final : public service::RowCursor {
 public:
  OptionalDateRows(SQLite::Database& db, const SqlTable& spec, const service::Endpoint& table,
                   const std::vector<json>& arguments, std::size_t filters, bool ordered)
      : flat_(flat_orders(table)),
        rows_(service::sql_cursor(db, spec, flat_->table, arguments, filters, nullptr, ordered)) {}
  std::uint64_t size() const override { return rows_->size(); }
  bool next() override { return rows_->next(); }
  // Sends the reader to row(), since the optional date cannot be given as a single flat value.
  bool flat() const override { return false; }
  std::uint64_t bits(std::size_t k) override { return rows_->bits(k); }
  double real(std::size_t k) override { return rows_->real(k); }
  std::string_view text(std::size_t k) override { return rows_->text(k); }
  void begin_run() override { rows_->begin_run(); }
  void end_run() override { rows_->end_run(); }
  // Builds the row from the flat layout, then replaces the date: 0 becomes {"variant": "None"},
  // any other packed date becomes "Some" with that number as its value.
  json row() override {
    json r = service::flat_row_json(&flat_->row, *rows_);
    const std::string& name = flat_->row.fields[flat_->date_field].name;
    const auto date = r.at(name).get<std::uint32_t>();
    r[name] = date == 0 ? json{{"variant", "None"}} : json{{"variant", "Some"}, {"value", date}};
    return r;
  }

 private:
  // Declared before rows_ because members are built in this order and rows_ is made from
  // flat_->table.
  std::shared_ptr<const FlatOrders> flat_;
  std::unique_ptr<service::RowCursor> rows_;
};

// A list whose rows a cursor of this file (`Rows`, made with `extra` after the usual arguments) makes
// over its SQL rows: the table stream, its export and its totals for the control surface, as the plain
// SQL lists have them.
template <typename Rows, typename... Extra>
void add_list(service::Handlers& handlers, app::Context& app, const std::string& path, SqlTable sql,
              const Permission& permission, Extra... extra) {
  // The stream, the export and the totals all hold this one unchanging spec, so they cannot drift
  // apart. The database is captured by reference and must outlive the handlers.
  const auto spec = std::make_shared<const SqlTable>(std::move(sql));
  SQLite::Database& db = app.db->sql();
  handlers.add(
      path,
      [&db, spec, extra...](CallContext& c) {
        // A ViewError raised while the cursor is being made, before any row is sent, is answered
        // with its own message as a handler error.
        try {
          return Outcome::table(
              c.endpoint,
              std::make_unique<Rows>(db, *spec, c.endpoint, c.arguments, c.arguments.size(), true, extra...),
              c.maximum_message_bytes);
        } catch (const service::ViewError& e) {
          return Outcome::error(tavix::ErrorCode::handler, e.message);
        }
      },
      permission);
  handlers.add(
      path + "_export",
      [&db, spec, extra...](CallContext& c) {
        const service::Endpoint* table = service::exported_table(c.app, c.endpoint);
        // An export's last argument is the format and the last two are not filters, so a call with
        // five arguments filters by the first three. Checking for at least two here also keeps the
        // unsigned size() - 2 further down from wrapping round.
        if (table == nullptr || c.arguments.size() < 2)
          return Outcome::error(tavix::ErrorCode::internal, c.endpoint.path + " exports no table stream");
        const std::string format = c.arguments.back().value("variant", std::string());
        // Passes a way to make the cursor, not the cursor itself. The arguments are copied into
        // it, so it does not depend on the call context's own list.
        return service::send_rows_export(
            c, *table, format, [&db, spec, table, arguments = c.arguments, extra...] {
              return std::shared_ptr<service::RowCursor>(
                  std::make_shared<Rows>(db, *spec, *table, arguments, arguments.size() - 2, true, extra...));
            });
      },
      permission);
  // Totals do not depend on the order of the rows, so the cursor is made with ordered set to false
  // and SQLite is spared the sort. All the arguments are filters here, as in the stream.
  app.table_totals[path] = [&db, spec, &app, path, extra...](const std::vector<json>& arguments) {
    const service::Endpoint* table = app.catalog->find(path);
    if (table == nullptr) throw std::logic_error(path + " is not an endpoint");
    Rows rows(db, *spec, *table, arguments, arguments.size(), false, extra...);
    return service::cursor_totals(table->row, rows);
  };
}

// --- Records ---

std::uint32_t id_argument(const CallContext& c) { return c.arguments.at(0).get<std::uint32_t>(); }

// at() and get() throw a json exception on a missing key or a wrong type, which save turns into a
// refusal. The record carries neither the order's number nor its full arrival date, so a client
// cannot set them this way.
store::SupplierOrder order_of(const json& j) {
  store::SupplierOrder o;
  o.id = some_id(j.at("id"));
  o.supplier_id = j.at("supplier_id").get<std::uint32_t>();
  o.order_date = j.at("order_date").get<std::uint32_t>();
  o.confirmation_date = j.at("confirmation_date").get<std::uint32_t>();
  o.expected_delivery_date = j.at("expected_delivery_date").get<std::uint32_t>();
  for (const json& a : j.at("articles"))
    o.articles.push_back({some_id(a.at("id")), a.at("article_id").get<std::uint32_t>(),
                          a.at("quantity").get<std::int64_t>(), a.at("taxable_unit_cost").get<double>()});
  return o;
}

// Uses the same keys that order_of reads, so a record that was fetched can be edited and sent
// back. A key added to one belongs in the other.
json record_of(const store::SupplierOrder& o) {
  json articles = json::array();
  for (const store::SupplierOrderLine& a : o.articles)
    articles.push_back({{"quantity", a.quantity},
                        {"taxable_unit_cost", a.taxable_unit_cost},
                        {"id", optional_id(a.id)},
                        {"article_id", a.article_id}});
  return {{"articles", articles},
          {"id", optional_id(o.id)},
          {"supplier_id", o.supplier_id},
          {"order_date", o.order_date},
          {"confirmation_date", o.confirmation_date},
          {"expected_delivery_date", o.expected_delivery_date}};
}

store::SupplierReceipt receipt_of(const json& j) {
  store::SupplierReceipt r;
  r.id = some_id(j.at("id"));
  r.document_number = j.at("document_number").get<std::string>();
  r.supplier_id = j.at("supplier_id").get<std::uint32_t>();
  r.location_id = j.at("location_id").get<std::uint32_t>();
  r.document_type_id = j.at("document_type_id").get<std::uint32_t>();
  r.document_date = j.at("document_date").get<std::uint32_t>();
  r.arrival_date = j.at("arrival_date").get<std::uint32_t>();
  // Each line is filled by position, so these values must stay in the order in which
  // SupplierReceiptLine declares its members.
  for (const json& a : j.at("articles"))
    r.articles.push_back({a.at("order_detail_id").get<std::uint32_t>(),
                          a.at("received_quantity").get<std::int64_t>(),
                          a.at("remaining_quantity").get<std::int64_t>(),
                          a.at("taxable_unit_cost").get<double>(), a.at("code").get<std::string>(),
                          a.at("description").get<std::string>(), a.at("fulfilled").get<bool>()});
  return r;
}

// Shared by a whole receipt and by open_lines, so a form gets lines of the same shape from both
// and can send them back through receipt_of.
json line_record(const store::SupplierReceiptLine& a) {
  return {{"received_quantity", a.received_quantity},
          {"remaining_quantity", a.remaining_quantity},
          {"taxable_unit_cost", a.taxable_unit_cost},
          {"code", a.code},
          {"description", a.description},
          {"order_detail_id", a.order_detail_id},
          {"fulfilled", a.fulfilled}};
}

json record_of(const store::SupplierReceipt& r) {
  json articles = json::array();
  for (const store::SupplierReceiptLine& a : r.articles) articles.push_back(line_record(a));
  return {{"document_number", r.document_number},
          {"articles", articles},
          {"id", optional_id(r.id)},
          {"supplier_id", r.supplier_id},
          {"location_id", r.location_id},
          {"document_type_id", r.document_type_id},
          {"document_date", r.document_date},
          {"arrival_date", r.arrival_date}};
}

// The document types the data set's lookup lists.
std::set<std::uint32_t> document_types(const CallContext& c) {
  std::set<std::uint32_t> out;
  // value() returns a copy, which this reference keeps alive to the end of the function; the
  // iterator below points into it.
  const json& responses = c.app.data->document().value("responses", json::object());
  const auto it = responses.find("general::get_tipi_documento");
  // No such lookup in the data set gives an empty set, not an error. Rows without an unsigned
  // number under "0" are passed over in the same way.
  if (it == responses.end() || !it->is_array()) return out;
  for (const json& row : *it)
    if (row.is_object() && row.contains("0") && row["0"].is_number_unsigned())
      out.insert(row["0"].get<std::uint32_t>());
  return out;
}

template <typename Parse, typename Write>
Outcome save(CallContext& c, const std::vector<std::string>& domains, Parse&& parse, Write&& write) {
  // The type is taken from parse without calling it. The record is declared outside the try so
  // that the write can use it, which requires a type that can be default constructed and assigned.
  decltype(parse(c.arguments.at(0))) record;
  try {
    record = parse(c.arguments.at(0));
  } catch (const json::exception& e) {
    return refused(std::string("the record is malformed: ") + e.what());
  }
  // Reached only with a well-formed record, so malformed input never starts a change. The domains
  // are returned after write has come back; if it throws, they are not.
  return announced_change(c, [&] {
    write(record);
    return domains;
  });
}

Outcome get_order(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const auto order = store::SupplierOrderStore(*c.app.db).order(id);
  if (!order) return not_found("Ordine", id);
  return Outcome::value(c.endpoint, record_of(*order));
}

// An id in the record is refused, so an existing order cannot be entered twice under the guise of
// a new one. The Refusal is thrown inside the change, the same way the store's own leave it.
Outcome insert_order(CallContext& c) {
  return save(c, kOrderDomains, order_of, [&](const store::SupplierOrder& o) {
    if (o.id) throw store::Refusal{"Un nuovo ordine non ha ancora un id"};
    store::SupplierOrderStore(*c.app.db).insert_order(o);
  });
}

Outcome update_order(CallContext& c) {
  return save(c, kOrderDomains, order_of,
              [&](const store::SupplierOrder& o) { store::SupplierOrderStore(*c.app.db).update_order(o); });
}

Outcome delete_order(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  return announced_change(c, [&] {
    store::SupplierOrderStore(*c.app.db).remove_order(id);
    return kOrderDomains;
  });
}

// Only proposes: nothing is stored and no change is announced, so the store's Refusal has to be
// caught here. The record returned holds the supplier and the proposed lines and keeps the default
// id, ready to be completed and sent to insert_order.
Outcome automatic_order(CallContext& c) {
  const std::uint32_t supplier = id_argument(c);
  store::SupplierOrderProposal proposal;
  try {
    proposal = store::SupplierOrderStore(*c.app.db).proposal(supplier);
  } catch (const store::Refusal& r) {
    return refused(r.message);
  }
  store::SupplierOrder order;
  order.supplier_id = supplier;
  order.articles = proposal.lines;
  return Outcome::value(c.endpoint, record_of(order));
}

Outcome get_receipt(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const auto receipt = store::SupplierOrderStore(*c.app.db).receipt(id);
  if (!receipt) return not_found("Carico", id);
  return Outcome::value(c.endpoint, record_of(*receipt));
}

// The store gets the document types the data set lists and the id of the calling user along with
// the receipt. The types are read afresh on each call.
Outcome insert_receipt(CallContext& c) {
  return save(c, kReceiptDomains, receipt_of, [&](const store::SupplierReceipt& r) {
    if (r.id) throw store::Refusal{"Un nuovo carico non ha ancora un id"};
    store::SupplierOrderStore(*c.app.db).insert_receipt(r, document_types(c), c.user.id);
  });
}

Outcome update_receipt(CallContext& c) {
  return save(c, kReceiptDomains, receipt_of, [&](const store::SupplierReceipt& r) {
    store::SupplierOrderStore(*c.app.db).update_receipt(r, document_types(c), c.user.id);
  });
}

Outcome delete_receipt(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  return announced_change(c, [&] {
    store::SupplierOrderStore(*c.app.db).remove_receipt(id);
    return kReceiptDomains;
  });
}

Outcome open_lines(CallContext& c) {
  // Starting from an array makes "no open lines" come out as [] and not as null.
  json rows = json::array();
  for (const store::SupplierReceiptLine& l : store::SupplierOrderStore(*c.app.db).open_lines(id_argument(c)))
    rows.push_back(line_record(l));
  return Outcome::value(c.endpoint, rows);
}

}  // namespace

void add_supplier_orders_handlers(service::Handlers& handlers, app::Context& app) {
  // With the default scale of 3 this is 1000, so a stored quantity of 2500 stands for 2.5. Every
  // table that shows a cost gets this same number.
  const double units = std::pow(10.0, app.data->document().value("quantity_scale", 3));
  SQLite::Database& db = app.db->sql();
  const auto orders = [](const char* name) { return flag(std::string("fornitori.ordini.") + name); };
  const auto receipts = [](const char* name) { return flag(std::string("fornitori.carico.") + name); };

  add_list<OptionalDateRows>(handlers, app, "ordini_a_fornitore_main_page::get_ordini", orders_table(units),
                             orders("LIST"));
  service::add_sql_table(handlers, app, db, "ordini_a_fornitore_main_page::get_articoli_ordinati",
                         ordered_articles_table(units), orders("LIST"));
  service::add_sql_table(handlers, app, db, "ordini_a_fornitore_main_page::get_ordini_automatici",
                         proposals_table(units), orders("LIST"));
  service::add_sql_table(handlers, app, db, "ordini_a_fornitore_main_page::get_carichi", receipts_table(),
                         receipts("LIST"));
  // units is passed twice, to the SQL that sorts by total and to the cursor that computes it. Both
  // must be the same number, or the list would be sorted by other totals than those it shows.
  add_list<ReceivedLines>(handlers, app, "ordini_a_fornitore_main_page::get_articoli_caricati",
                          received_articles_table(units), receipts("LIST"), units);
  // The orders have no delete flag: whoever may change an order may delete it.
  handlers.add("ordini_a_fornitore_main_page::delete_ordine", delete_order, orders("FORM_UPDATE"));

  handlers.add("ordini_a_fornitore_form::get_ordine_a_fornitore", get_order, orders("FORM_GET_DATA"));
  handlers.add("ordini_a_fornitore_form::insert_ordine_a_fornitore", insert_order, orders("FORM_INSERT"));
  handlers.add("ordini_a_fornitore_form::update_ordine_a_fornitore", update_order, orders("FORM_UPDATE"));
  handlers.add("ordini_a_fornitore_form::get_ordine_automatico", automatic_order, orders("FORM_INSERT"));

  handlers.add("ordini_a_fornitore_carico::get_carico", get_receipt, receipts("FORM_GET_DATA"));
  handlers.add("ordini_a_fornitore_carico::insert_carico", insert_receipt, receipts("FORM_INSERT"));
  handlers.add("ordini_a_fornitore_carico::update_carico", update_receipt, receipts("FORM_UPDATE"));
  handlers.add("ordini_a_fornitore_carico::delete_carico", delete_receipt, receipts("DELETE"));
  // Names both flags because the lines serve the insert form as well as the update form, each of
  // which has its own flag above.
  handlers.add("ordini_a_fornitore_carico::get_articoli_in_ordine", open_lines,
               any_of({"fornitori.carico.FORM_INSERT", "fornitori.carico.FORM_UPDATE"}));
}

}  // namespace peer::areas
