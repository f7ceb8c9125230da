/*
 * Loads and saves customers in SQLite: a main row in `customers` plus lists held in dependent
 * tables. A save runs inside `db_.write`, where `check` refuses bad input before anything is
 * written, then the main row goes in and `write_record` brings the lists in line with it. A full
 * load goes the other way, main row first and then list by list, while the narrower queries fetch
 * just the columns other areas ask for. Columns are matched by position, so the column lists, the
 * readers and the binders have to keep the same order.
 */
#include "store/customers.h"

#include <sqlite3.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "store/ids.h"
#include "store/line_rows.h"
#include "store/raw_statement.h"
#include "store/registries.h"

namespace peer::store {

namespace {

using SQLite::Statement;

// Shared by the SELECT in `customer`, the INSERT and the UPDATE. The nine text columns come first,
// in the order of `text_fields`, and the rest follow in the order that `customer` reads and
// `bind_customer` binds. A new column has to be added in those places and in `kColumnCount`
// together.
constexpr const char* kColumns =
    "business_name, vat_number, recipient_code, address, email, certified_email, telephone_1, telephone_2, "
    "website, municipality_id, group_id, classification_id, code, payment_method_id, transport_type_id, "
    "cash_discount";
// Number of names in `kColumns`: 9 texts and 7 numbers. The INSERT makes its placeholders from it,
// so a wrong count no longer fits the column list.
constexpr int kColumnCount = 16;

// Pointers to members let the reader and the binder loop over one list. The order must be that of
// the first nine names in `kColumns`: as all of them are text, two swapped entries would raise no
// error and just store values in each other's column.
std::vector<std::string Customer::*> text_fields() {
  return {&Customer::business_name, &Customer::vat_number,  &Customer::recipient_code,
          &Customer::address,       &Customer::email,       &Customer::certified_email,
          &Customer::telephone_1,   &Customer::telephone_2, &Customer::website};
}

// In these tables the number is the count of the columns listed before it. Readers find the row's
// own id in column 0 and the listed columns from 1 on; binders get the parameter index of the
// first listed column as `first`.
const line_rows::Table kPrizes{"customer_prizes", "customer_id",
                               "start_date, end_date, minimum_amount, percentage", 4, "premi"};
const line_rows::Table kListings{"customer_listings", "customer_id",
                                 "start_date, end_date, amount, payment_frequency", 4, "listing"};
const line_rows::Table kDiscounts{"customer_discounts", "customer_id",
                                  "start_date, end_date, discount_1, discount_2, discount_3", 5,
                                  "scontistiche"};
const line_rows::Table kTransport{"customer_transport_expenses", "customer_id",
                                  "start_date, end_date, transport_type_id", 3, "spese di trasporto"};
// Seven texts, then `municipality_id` and `code`. `site_of` and the site binder in `write_record`
// both rely on this order.
const line_rows::Table kSites{
    "customer_sites", "customer_id",
    "description, postal_code, address, iban, bank, abi, cad, municipality_id, code", 9, "sedi"};
const line_rows::Table kContacts{"customer_contacts", "customer_id", "name, role, telephone, mobile, email",
                                 5, "referenti"};
const line_rows::Table kAgents{"customer_agents", "customer_id", "agent_id", 1, "agenti"};

[[noreturn]] void refuse(const std::string& message) { throw Refusal{message}; }

// The table name is joined into the SQL because a parameter can stand for a value but not for a
// table. Pass names fixed in the code, as the callers here do; the id is bound.
bool exists(Database& db, const std::string& table, std::uint32_t id) {
  Statement q(db.sql(), "SELECT 1 FROM " + table + " WHERE id = ?");
  ids::bind(q, 1, id);
  return q.executeStep();
}

// `ending` carries the Italian gender of `what`: "Comune 7 non trovato", but "Classificazione 7
// non trovata". Taking the result of the search as a bool lets subcategories, which are looked up
// through `registries`, share the wording.
void require_found(bool found, std::uint32_t id, const std::string& what, const char* ending = "trovato") {
  if (!found) refuse(what + " " + std::to_string(id) + " non " + ending);
}

void require(Database& db, const std::string& table, std::uint32_t id, const std::string& what,
             const char* ending = "trovato") {
  require_found(exists(db, table, id), id, what, ending);
}

// Stops at the first problem, so the order of the tests decides which message the client sees when
// several things are wrong. An id left at its default 0 is looked up like any other value, not
// treated as "none".
void check(Database& db, const Customer& c) {
  if (blank(c.business_name)) refuse("La ragione sociale non può essere vuota");
  require(db, "municipalities", c.municipality_id, "Comune");
  require(db, "customer_groups", c.group_id, "Gruppo");
  require(db, "customer_classifications", c.classification_id, "Classificazione", "trovata");
  require(db, "payment_methods", c.payment_method_id, "Metodo di pagamento");
  require(db, "transport_types", c.transport_type_id, "Porto");
  for (const CustomerSite& s : c.sites) require(db, "municipalities", s.municipality_id, "Comune");
  for (const CustomerAgent& a : c.agents) require(db, "agents", a.agent_id, "Agente");
  for (const CustomerTransportExpense& t : c.transport_expenses)
    require(db, "transport_types", t.transport_type_id, "Porto");
  // `insert` reports false for a value already in the set. With subcategories 4, 9, 4 the third is
  // refused as repeated. `subcategory_terms` reads a single row per customer and subcategory, and
  // `write_record` inserts the list without looking for repeats.
  std::set<std::uint32_t> seen;
  for (const SubcategoryTerms& s : c.subcategory_discounts) {
    require_found(registries::commercial_subcategory(db, s.subcategory_id).has_value(), s.subcategory_id,
                  "Sottocategoria", "trovata");
    if (!seen.insert(s.subcategory_id).second)
      refuse("La sottocategoria " + std::to_string(s.subcategory_id) + " è ripetuta");
  }
}

// Takes up two parameters, so callers go on at `first + 2`. The signed 64-bit type holds every
// 32-bit unsigned value without turning negative, and a missing date is stored as 0, not as NULL.
void bind_dates(Statement& q, int first, const DatedRow& r) {
  q.bind(first, static_cast<std::int64_t>(r.start_date));
  q.bind(first + 1, static_cast<std::int64_t>(r.end_date));
}

// Reads the current row: column 0 is the site's own id, and 1 to 9 are the columns of `kSites`.
CustomerSite site_of(Statement& r) {
  CustomerSite s;
  s.id = ids::of(r.getColumn(0));
  s.description = r.getColumn(1).getString();
  s.postal_code = r.getColumn(2).getString();
  s.address = r.getColumn(3).getString();
  s.iban = r.getColumn(4).getString();
  s.bank = r.getColumn(5).getString();
  s.abi = r.getColumn(6).getString();
  s.cad = r.getColumn(7).getString();
  s.municipality_id = ids::of(r.getColumn(8));
  s.code = r.getColumn(9).getInt();
  return s;
}

// Expects id, code, business_name, vat_number, municipality_id in this order, which the queries of
// `find` and `member_rows` both select. Call it only after a step that gave a row.
CustomerSummary summary_of(Statement& q) {
  return {ids::of(q.getColumn(0)), q.getColumn(1).getInt(), q.getColumn(2).getString(),
          q.getColumn(3).getString(), ids::of(q.getColumn(4))};
}

}  // namespace

std::optional<CustomerSummary> CustomerStore::find(std::uint32_t id) const {
  Statement q(db_.sql(),
              "SELECT id, code, business_name, vat_number, municipality_id FROM customers WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return summary_of(q);
}

std::vector<CustomerSummary> CustomerStore::member_rows() const {
  Statement q(db_.sql(),
              "SELECT id, code, business_name, vat_number, municipality_id FROM customers ORDER BY id");
  std::vector<CustomerSummary> out;
  while (q.executeStep()) out.push_back(summary_of(q));
  return out;
}

// Covers the same rows that `each_lookup_row` walks, as long as no write falls between the two
// calls. In UTF-8 a name such as "Caffè" adds 6 bytes, though it has 5 characters.
CustomerStore::LookupSize CustomerStore::lookup_size() const {
  // Byte lengths, as the texts are written; length() of a text counts characters.
  Statement q(db_.sql(),
              "SELECT count(*), coalesce(sum(length(CAST(business_name AS BLOB)) + "
              "length(CAST(vat_number AS BLOB))), 0) FROM customers");
  // An aggregate without GROUP BY gives one row even for an empty table, so there is no "no row"
  // case to handle. The sum would be NULL there, which `coalesce` turns into 0.
  q.executeStep();
  return {static_cast<std::size_t>(q.getColumn(0).getInt64()),
          static_cast<std::size_t>(q.getColumn(1).getInt64())};
}

// `row` runs with the connection's lock held, so a slow callback keeps other threads waiting for
// the connection. The views it gets last only until the next step: copy what has to outlive the
// call.
void CustomerStore::each_lookup_row(
    const std::function<void(std::uint32_t, std::string_view, std::string_view)>& row) const {
  RawStatement q(db_.sql(), "SELECT id, business_name, vat_number FROM customers ORDER BY id");
  // The connection's lock (recursive) is taken for a run of rows instead of by every step and column read,
  // and let go between runs for the other calls on the connection; a connection without one has none.
  constexpr int kRowsALock = 1024;
  sqlite3_mutex* lock = sqlite3_db_mutex(db_.sql().getHandle());
  sqlite3_mutex_enter(lock);
  // Gives the lock back on the normal return and also when `row` or a step throws. With no mutex
  // the pointer is null and `unique_ptr` doesn't call its deleter.
  const std::unique_ptr<sqlite3_mutex, void (*)(sqlite3_mutex*)> held(lock, sqlite3_mutex_leave);
  for (int n = 1;; ++n) {
    // As `n` starts at 1, the first pause comes after 1023 rows and later ones after 1024 more. It
    // sits before the step, when the callback is done with the previous row's texts. Each leave is
    // paired with an enter, so `held` still has exactly one to undo.
    if (n % kRowsALock == 0) {
      sqlite3_mutex_leave(lock);
      sqlite3_mutex_enter(lock);
    }
    if (!q.step()) return;
    const auto id = static_cast<std::uint32_t>(sqlite3_column_int64(q.get(), 0));
    row(id, q.text(1), q.text(2));
  }
}

std::optional<CustomerTerms> CustomerStore::terms(std::uint32_t id) const {
  Statement q(db_.sql(),
              "SELECT payment_method_id, transport_type_id, cash_discount FROM customers WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return CustomerTerms{ids::of(q.getColumn(0)), ids::of(q.getColumn(1)), q.getColumn(2).getDouble()};
}

std::vector<CustomerSite> CustomerStore::sites_of(std::uint32_t id) const {
  return line_rows::read<CustomerSite>(db_, kSites, id, site_of);
}

std::vector<CustomerAgent> CustomerStore::agents_of(std::uint32_t id) const {
  return line_rows::read<CustomerAgent>(db_, kAgents, id, [](Statement& r) {
    return CustomerAgent{ids::of(r.getColumn(0)), ids::of(r.getColumn(1))};
  });
}

// No row gives nullopt, while a stored row of zeros comes back as terms. Callers can thus tell
// "nothing agreed" from "agreed at zero".
std::optional<SubcategoryTerms> CustomerStore::subcategory_terms(std::uint32_t customer,
                                                                 std::uint32_t subcategory) const {
  Statement q(
      db_.sql(),
      "SELECT discount_1, discount_2, discount_3, agent_commission FROM customer_subcategory_discounts "
      "WHERE customer_id = ? AND subcategory_id = ?");
  ids::bind(q, 1, customer);
  ids::bind(q, 2, subcategory);
  if (!q.executeStep()) return std::nullopt;
  return SubcategoryTerms{subcategory, q.getColumn(0).getDouble(), q.getColumn(1).getDouble(),
                          q.getColumn(2).getDouble(), q.getColumn(3).getDouble()};
}

// Counts customers, not references. One with its seat and two sites in municipality 5 counts once,
// because EXISTS only tests the customer's row and joins nothing to it. The numbered `?1` lets a
// single bind fill both places where the id occurs.
std::uint64_t CustomerStore::count_using(CustomerReference kind, std::uint32_t id) const {
  const char* sql = "";
  switch (kind) {
    case CustomerReference::municipality:
      sql =
          "SELECT count(*) FROM customers c WHERE c.municipality_id = ?1 OR EXISTS "
          "(SELECT 1 FROM customer_sites s WHERE s.customer_id = c.id AND s.municipality_id = ?1)";
      break;
    // DISTINCT is needed because `check` doesn't refuse an agent listed twice for the same
    // customer.
    case CustomerReference::agent:
      sql = "SELECT count(DISTINCT customer_id) FROM customer_agents WHERE agent_id = ?1";
      break;
    case CustomerReference::payment_method:
      sql = "SELECT count(*) FROM customers WHERE payment_method_id = ?1";
      break;
    case CustomerReference::transport_type:
      sql =
          "SELECT count(*) FROM customers c WHERE c.transport_type_id = ?1 OR EXISTS "
          "(SELECT 1 FROM customer_transport_expenses t WHERE t.customer_id = c.id AND t.transport_type_id = "
          "?1)";
      break;
    case CustomerReference::group:
      sql = "SELECT count(*) FROM customers WHERE group_id = ?1";
      break;
    case CustomerReference::classification:
      sql = "SELECT count(*) FROM customers WHERE classification_id = ?1";
      break;
    case CustomerReference::subcategory:
      sql =
          "SELECT count(DISTINCT customer_id) FROM customer_subcategory_discounts WHERE subcategory_id = ?1";
      break;
  }
  Statement q(db_.sql(), sql);
  ids::bind(q, 1, id);
  q.executeStep();
  return static_cast<std::uint64_t>(q.getColumn(0).getInt64());
}

std::vector<std::pair<std::uint32_t, std::string>> CustomerStore::transport_types() const {
  Statement q(db_.sql(), "SELECT id, label FROM transport_types ORDER BY id");
  std::vector<std::pair<std::uint32_t, std::string>> out;
  while (q.executeStep()) out.emplace_back(ids::of(q.getColumn(0)), q.getColumn(1).getString());
  return out;
}

std::vector<std::pair<std::uint32_t, std::string>> CustomerStore::commercial_categories() const {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (CommercialCategory& c : registries::commercial_categories(db_))
    out.emplace_back(c.id, std::move(c.name));
  return out;
}

// The subcategory's id is repeated inside `defaults`, so that the defaults are a complete
// `SubcategoryTerms`, like those stored for a customer.
std::vector<CommercialSubcategory> CustomerStore::commercial_subcategories() const {
  std::vector<CommercialSubcategory> out;
  for (CommercialSubcategoryRecord& s : registries::all_commercial_subcategories(db_))
    out.push_back({s.id, s.category_id, std::move(s.name),
                   SubcategoryTerms{s.id, s.discount_1, s.discount_2, s.discount_3, s.agent_commission}});
  return out;
}

std::optional<Customer> CustomerStore::customer(std::uint32_t id) const {
  Statement q(db_.sql(), std::string("SELECT ") + kColumns + " FROM customers WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  Customer c;
  c.id = id;
  // Walks the columns of `kColumns`. After the nine texts it stands at 9 for `municipality_id`,
  // then reaches 12 for `code` and 15 for `cash_discount`.
  int i = 0;
  for (const auto f : text_fields()) c.*f = q.getColumn(i++).getString();
  c.municipality_id = ids::of(q.getColumn(i++));
  c.group_id = ids::of(q.getColumn(i++));
  c.classification_id = ids::of(q.getColumn(i++));
  c.code = q.getColumn(i++).getInt();
  c.payment_method_id = ids::of(q.getColumn(i++));
  c.transport_type_id = ids::of(q.getColumn(i++));
  c.cash_discount = q.getColumn(i).getDouble();
  // Fills the part shared by the dated lists from columns 0 to 2, which is why their own values
  // start at column 3. It takes the base by reference and so writes straight into the derived row.
  const auto dated = [](Statement& r, DatedRow& d) {
    d.id = ids::of(r.getColumn(0));
    d.start_date = ids::of(r.getColumn(1));
    d.end_date = ids::of(r.getColumn(2));
  };
  c.prizes = line_rows::read<CustomerPrize>(db_, kPrizes, id, [&](Statement& r) {
    CustomerPrize p;
    dated(r, p);
    p.minimum_amount = r.getColumn(3).getDouble();
    p.percentage = r.getColumn(4).getDouble();
    return p;
  });
  c.listings = line_rows::read<CustomerListing>(db_, kListings, id, [&](Statement& r) {
    CustomerListing l;
    dated(r, l);
    l.amount = r.getColumn(3).getDouble();
    l.payment_frequency = r.getColumn(4).getInt();
    return l;
  });
  c.discounts = line_rows::read<CustomerDiscount>(db_, kDiscounts, id, [&](Statement& r) {
    CustomerDiscount d;
    dated(r, d);
    d.discount_1 = r.getColumn(3).getDouble();
    d.discount_2 = r.getColumn(4).getDouble();
    d.discount_3 = r.getColumn(5).getDouble();
    return d;
  });
  c.transport_expenses = line_rows::read<CustomerTransportExpense>(db_, kTransport, id, [&](Statement& r) {
    CustomerTransportExpense t;
    dated(r, t);
    t.transport_type_id = ids::of(r.getColumn(3));
    return t;
  });
  c.sites = sites_of(id);
  c.contacts = line_rows::read<Contact>(db_, kContacts, id, [](Statement& r) {
    return Contact{ids::of(r.getColumn(0)),    r.getColumn(1).getString(), r.getColumn(2).getString(),
                   r.getColumn(3).getString(), r.getColumn(4).getString(), r.getColumn(5).getString()};
  });
  c.agents = agents_of(id);
  // These rows have no id of their own in `SubcategoryTerms`; the subcategory identifies them
  // within the customer. They come back in ascending order whatever order they were saved in: 9, 4
  // is read as 4, 9.
  Statement s(db_.sql(),
              "SELECT subcategory_id, discount_1, discount_2, discount_3, agent_commission "
              "FROM customer_subcategory_discounts WHERE customer_id = ? ORDER BY subcategory_id");
  ids::bind(s, 1, id);
  while (s.executeStep()) {
    c.subcategory_discounts.push_back({ids::of(s.getColumn(0)), s.getColumn(1).getDouble(),
                                       s.getColumn(2).getDouble(), s.getColumn(3).getDouble(),
                                       s.getColumn(4).getDouble()});
  }
  return c;
}

// Needs the customer's row to be there already, since the dependent rows carry its id, and a
// surrounding `db_.write`, since it runs many statements that belong together. `insert` and
// `update` provide both.
void CustomerStore::write_record(std::uint32_t id, const Customer& c) {
  // The binders set only the columns listed in the table's definition, counting from `first`;
  // neither the row's id nor the customer's is theirs to bind.
  line_rows::replace(db_, kPrizes, id, c.prizes, [](Statement& q, int first, const CustomerPrize& p) {
    bind_dates(q, first, p);
    q.bind(first + 2, p.minimum_amount);
    q.bind(first + 3, p.percentage);
  });
  line_rows::replace(db_, kListings, id, c.listings, [](Statement& q, int first, const CustomerListing& l) {
    bind_dates(q, first, l);
    q.bind(first + 2, l.amount);
    q.bind(first + 3, l.payment_frequency);
  });
  line_rows::replace(db_, kDiscounts, id, c.discounts,
                     [](Statement& q, int first, const CustomerDiscount& d) {
                       bind_dates(q, first, d);
                       q.bind(first + 2, d.discount_1);
                       q.bind(first + 3, d.discount_2);
                       q.bind(first + 4, d.discount_3);
                     });
  line_rows::replace(db_, kTransport, id, c.transport_expenses,
                     [](Statement& q, int first, const CustomerTransportExpense& t) {
                       bind_dates(q, first, t);
                       ids::bind(q, first + 2, t.transport_type_id);
                     });
  line_rows::replace(db_, kSites, id, c.sites, [](Statement& q, int first, const CustomerSite& s) {
    // After the seven texts `i` is `first + 7` for the municipality, which leaves `first + 8` for
    // the code. Looping over pointers avoids copying the strings.
    int i = first;
    for (const std::string* text :
         {&s.description, &s.postal_code, &s.address, &s.iban, &s.bank, &s.abi, &s.cad})
      q.bind(i++, *text);
    ids::bind(q, i++, s.municipality_id);
    q.bind(i, s.code);
  });
  line_rows::replace(db_, kContacts, id, c.contacts, [](Statement& q, int first, const Contact& k) {
    int i = first;
    for (const std::string* text : {&k.name, &k.role, &k.telephone, &k.mobile, &k.email}) q.bind(i++, *text);
  });
  line_rows::replace(db_, kAgents, id, c.agents, [](Statement& q, int first, const CustomerAgent& a) {
    ids::bind(q, first, a.agent_id);
  });
  // Deletes all the stored terms and inserts the given ones: with 4 and 9 stored and 9 and 12
  // given, 4 is gone, 9 is written anew and 12 is added. An empty list therefore clears the
  // customer's terms, so `update` needs the full list even when it hasn't changed.
  Statement drop(db_.sql(), "DELETE FROM customer_subcategory_discounts WHERE customer_id = ?");
  ids::bind(drop, 1, id);
  drop.exec();
  for (const SubcategoryTerms& s : c.subcategory_discounts) {
    Statement q(
        db_.sql(),
        "INSERT INTO customer_subcategory_discounts (customer_id, subcategory_id, discount_1, discount_2, "
        "discount_3, agent_commission) VALUES (?, ?, ?, ?, ?, ?)");
    ids::bind(q, 1, id);
    ids::bind(q, 2, s.subcategory_id);
    q.bind(3, s.discount_1);
    q.bind(4, s.discount_2);
    q.bind(5, s.discount_3);
    q.bind(6, s.agent_commission);
    q.exec();
  }
}

namespace {

// Binds parameters 1 to 16 in the order of `kColumns` and returns the next free one, 17, which
// `update` uses for its WHERE clause.
int bind_customer(Statement& q, const Customer& c) {
  int i = 1;
  for (const auto f : text_fields()) q.bind(i++, c.*f);
  ids::bind(q, i++, c.municipality_id);
  ids::bind(q, i++, c.group_id);
  ids::bind(q, i++, c.classification_id);
  q.bind(i++, c.code);
  ids::bind(q, i++, c.payment_method_id);
  ids::bind(q, i++, c.transport_type_id);
  q.bind(i++, c.cash_discount);
  return i;
}

}  // namespace

// Any id in `c` is ignored; the database gives the new one.
std::uint32_t CustomerStore::insert(const Customer& c) {
  return db_.write([&] {
    check(db_, c);
    Statement q(db_.sql(), std::string("INSERT INTO customers (") + kColumns + ") VALUES (" +
                               line_rows::placeholders(kColumnCount) + ")");
    bind_customer(q, c);
    q.exec();
    // Must be read before `write_record`: its inserts into other tables change the connection's
    // last row id.
    const auto id = static_cast<std::uint32_t>(db_.sql().getLastInsertRowid());
    write_record(id, c);
    return id;
  });
}

void CustomerStore::update(const Customer& c) {
  db_.write([&] {
    // The test for a missing id comes first, so `*c.id` is read only when there is one.
    if (!c.id || !exists(db_, "customers", *c.id))
      refuse("Cliente " + (c.id ? std::to_string(*c.id) : std::string("senza id")) + " non trovato");
    check(db_, c);
    Statement q(db_.sql(), "UPDATE customers SET " + line_rows::assignments(kColumns) + " WHERE id = ?");
    // The inner call runs first, as an argument: it binds the 16 columns and yields 17, the
    // position of the id in the WHERE clause.
    ids::bind(q, bind_customer(q, c), *c.id);
    q.exec();
    write_record(*c.id, c);
  });
}

void CustomerStore::remove(std::uint32_t id) {
  db_.write([&] {
    // Deleting an id that isn't there is no error in SQL and would pass silently; this turns it
    // into a refusal.
    require(db_, "customers", id, "Cliente");
    Statement q(db_.sql(), "DELETE FROM customers WHERE id = ?");
    ids::bind(q, 1, id);
    q.exec();
  });
}

}  // namespace peer::store
