/*
 * Keeps each supplier as one row of suppliers plus rows in three child tables, with its articles
 * held as links in the article store. Insert and update follow the same path inside one
 * transaction: check the referenced records, write the main row, then pass its id to write_record
 * for the child rows and links. Reading takes the reverse path and fills one Supplier from all of
 * them. The column list and the two lists of member pointers must keep the same order, because
 * values are matched to columns by position alone.
 */
#include "store/suppliers.h"

#include <map>
#include <set>

#include "store/articles.h"
#include "store/ids.h"
#include "store/line_rows.h"
#include "store/registries.h"

namespace peer::store {

namespace {

using SQLite::Statement;

// SELECT, INSERT and UPDATE are all built from this text. Its order is twelve text columns, then
// municipality_id, then four flags, and the read and bind loops walk it in exactly that order.
constexpr const char* kColumns =
    "business_name, vat_number, recipient_code, address, order_email, email, certified_email, telephone_1, "
    "telephone_2, website, iban, bank, municipality_id, excluded_from_spesometro, excluded_from_blacklist, "
    "reverse_charge, split_payment";
// Twelve text columns, one municipality and four flags make 17. It sets the number of placeholders
// in the INSERT, so it changes together with kColumns.
constexpr int kColumnCount = 17;

// Matches the first twelve names of kColumns one for one. Swapping two entries still compiles but
// puts each value in the other's column.
std::vector<std::string Supplier::*> text_fields() {
  return {&Supplier::business_name,   &Supplier::vat_number,  &Supplier::recipient_code,
          &Supplier::address,         &Supplier::order_email, &Supplier::email,
          &Supplier::certified_email, &Supplier::telephone_1, &Supplier::telephone_2,
          &Supplier::website,         &Supplier::iban,        &Supplier::bank};
}

std::vector<bool Supplier::*> flag_fields() {
  return {&Supplier::excluded_from_spesometro, &Supplier::excluded_from_blacklist, &Supplier::reverse_charge,
          &Supplier::split_payment};
}

// The number after the column names is how many are listed. The row readers find the row's id at
// column 0 and these values from column 1 on.
const line_rows::Table kPrizes{"supplier_prizes", "supplier_id",
                               "start_date, end_date, minimum_amount, percentage", 4, "premi"};
const line_rows::Table kPaymentMethods{"supplier_payment_methods", "supplier_id", "payment_method_id", 1,
                                       "metodi di pagamento"};
const line_rows::Table kContacts{"supplier_contacts", "supplier_id", "name, role, telephone, mobile, email",
                                 5, "referenti"};

bool exists(Database& db, const char* sql, std::uint32_t id) {
  Statement q(db.sql(), sql);
  ids::bind(q, 1, id);
  return q.executeStep();
}

[[noreturn]] void refuse(const std::string& message) { throw Refusal{message}; }

// Runs before the main row is written, in the same transaction, so the records it finds are still
// there when the rows naming them are stored.
void check(Database& db, const Supplier& s) {
  if (blank(s.business_name)) refuse("La ragione sociale non può essere vuota");
  if (!registries::municipality(db, s.municipality_id))
    refuse("Comune " + std::to_string(s.municipality_id) + " non trovato");
  for (const SupplierPaymentMethod& m : s.payment_methods) {
    if (!registries::payment_method(db, m.payment_method_id))
      refuse("Metodo di pagamento " + std::to_string(m.payment_method_id) + " non trovato");
  }
}

// Needs a statement already stepped to a row, with id, business_name and vat_number selected in
// that order.
SupplierSummary summary_of(Statement& q) {
  return {ids::of(q.getColumn(0)), q.getColumn(1).getString(), q.getColumn(2).getString()};
}

}  // namespace

std::optional<SupplierSummary> SupplierStore::find(std::uint32_t id) const {
  Statement q(db_.sql(), "SELECT id, business_name, vat_number FROM suppliers WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return summary_of(q);
}

std::vector<SupplierSummary> SupplierStore::all() const {
  // The id breaks ties, so suppliers with the same name come out in a stable order.
  Statement q(db_.sql(), "SELECT id, business_name, vat_number FROM suppliers ORDER BY business_name, id");
  std::vector<SupplierSummary> out;
  while (q.executeStep()) out.push_back(summary_of(q));
  return out;
}

std::optional<Supplier> SupplierStore::supplier(std::uint32_t id) const {
  Statement q(db_.sql(), std::string("SELECT ") + kColumns + " FROM suppliers WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  Supplier s;
  s.id = id;
  // Runs through the columns as kColumns lists them: 0 to 11 text, 12 the municipality, 13 to 16
  // the flags.
  int i = 0;
  for (const auto f : text_fields()) s.*f = q.getColumn(i++).getString();
  s.municipality_id = ids::of(q.getColumn(i++));
  for (const auto f : flag_fields()) s.*f = q.getColumn(i++).getInt() != 0;
  s.prizes = line_rows::read<SupplierPrize>(db_, kPrizes, id, [](Statement& r) {
    return SupplierPrize{ids::of(r.getColumn(0)), static_cast<std::uint32_t>(r.getColumn(1).getInt64()),
                         static_cast<std::uint32_t>(r.getColumn(2).getInt64()), r.getColumn(3).getDouble(),
                         r.getColumn(4).getDouble()};
  });
  s.payment_methods = line_rows::read<SupplierPaymentMethod>(db_, kPaymentMethods, id, [](Statement& r) {
    return SupplierPaymentMethod{ids::of(r.getColumn(0)), ids::of(r.getColumn(1))};
  });
  s.contacts = line_rows::read<Contact>(db_, kContacts, id, [](Statement& r) {
    return Contact{ids::of(r.getColumn(0)),    r.getColumn(1).getString(), r.getColumn(2).getString(),
                   r.getColumn(3).getString(), r.getColumn(4).getString(), r.getColumn(5).getString()};
  });
  // The article's id fills both the row id and the article id. write_record relies on this when it
  // looks a returned row id up among the linked articles.
  for (const SuppliedArticle& a : ArticleStore(db_).supplied_by(id))
    s.articles.push_back({a.article_id, a.article_id, a.supplier_code});
  return s;
}

std::uint64_t SupplierStore::count_using(SupplierReference kind, std::uint32_t id) const {
  // A municipality sits on the supplier's own row, so counting rows counts suppliers. Payment
  // methods are child rows, and DISTINCT counts a supplier once even if it lists the method twice.
  const char* sql =
      kind == SupplierReference::municipality
          ? "SELECT count(*) FROM suppliers WHERE municipality_id = ?"
          : "SELECT count(DISTINCT supplier_id) FROM supplier_payment_methods WHERE payment_method_id = ?";
  Statement q(db_.sql(), sql);
  ids::bind(q, 1, id);
  // A count without grouping gives exactly one row, zero included, so there is no empty case to
  // handle.
  q.executeStep();
  return static_cast<std::uint64_t>(q.getColumn(0).getInt64());
}

// Takes the id separately because s.id is empty on insert. The main row must already be written,
// and the caller's transaction must be open.
void SupplierStore::write_record(std::uint32_t id, const Supplier& s) {
  const auto bind_prize = [](Statement& q, int first, const SupplierPrize& p) {
    q.bind(first, static_cast<std::int64_t>(p.start_date));
    q.bind(first + 1, static_cast<std::int64_t>(p.end_date));
    q.bind(first + 2, p.minimum_amount);
    q.bind(first + 3, p.percentage);
  };
  line_rows::replace(db_, kPrizes, id, s.prizes, bind_prize);
  line_rows::replace(db_, kPaymentMethods, id, s.payment_methods,
                     [](Statement& q, int first, const SupplierPaymentMethod& m) {
                       ids::bind(q, first, m.payment_method_id);
                     });
  line_rows::replace(db_, kContacts, id, s.contacts, [](Statement& q, int first, const Contact& c) {
    q.bind(first, c.name);
    q.bind(first + 1, c.role);
    q.bind(first + 2, c.telephone);
    q.bind(first + 3, c.mobile);
    q.bind(first + 4, c.email);
  });

  // The articles: a row id names one of the supplier's stored links (its article).
  ArticleStore articles(db_);
  std::set<std::uint32_t> linked;
  for (const SuppliedArticle& a : articles.supplied_by(id)) linked.insert(a.article_id);
  std::vector<SuppliedArticle> wanted;
  std::set<std::uint32_t> listed;
  for (const SupplierArticleLine& line : s.articles) {
    // A line without an id is a new link. A line with id 7 and article 9 passes if 7 is linked
    // now: 9 goes into the new list, and 7 is dropped unless another line names it.
    if (line.id && linked.count(*line.id) == 0)
      refuse("Riga articoli " + std::to_string(*line.id) + " non trovata");
    if (!listed.insert(line.article_id).second) {
      const auto a = articles.summary(line.article_id);
      refuse("L'articolo " + (a ? a->code : std::to_string(line.article_id)) + " è ripetuto");
    }
    wanted.push_back({line.article_id, {}, {}, line.supplier_code, 0});
  }
  // An article that orders from this supplier keeps it until another is chosen there.
  for (const std::uint32_t article_id : linked) {
    // Only links about to disappear matter. With 3 and 5 linked and 5 and 8 listed, only article 3
    // is checked for having this supplier as its ordering supplier.
    if (listed.count(article_id) != 0) continue;
    const auto article = articles.article(article_id);
    if (article && article->ordering_supplier_id == id)
      refuse("Il fornitore è il fornitore predefinito di " + article->code + ".");
  }
  articles.replace_supplier_links(id, wanted);
}

std::uint32_t SupplierStore::insert(const Supplier& s) {
  return db_.write([&] {
    check(db_, s);
    Statement q(db_.sql(), std::string("INSERT INTO suppliers (") + kColumns + ") VALUES (" +
                               line_rows::placeholders(kColumnCount) + ")");
    // SQLite numbers placeholders from 1, while result columns count from 0.
    int i = 1;
    for (const auto f : text_fields()) q.bind(i++, s.*f);
    ids::bind(q, i++, s.municipality_id);
    for (const auto f : flag_fields()) q.bind(i++, s.*f ? 1 : 0);
    q.exec();
    // Read before write_record runs, since inserting child rows would replace the last row id.
    const auto id = static_cast<std::uint32_t>(db_.sql().getLastInsertRowid());
    write_record(id, s);
    return id;
  });
}

void SupplierStore::update(const Supplier& s) {
  db_.write([&] {
    // Testing s.id first guards the dereference. The lookup is needed because an UPDATE that
    // matches no row reports no error, and child rows would then be written for a missing
    // supplier.
    if (!s.id || !exists(db_, "SELECT 1 FROM suppliers WHERE id = ?", *s.id))
      refuse("Fornitore " + (s.id ? std::to_string(*s.id) : std::string("senza id")) + " non trovato");
    check(db_, s);
    Statement q(db_.sql(), "UPDATE suppliers SET " + line_rows::assignments(kColumns) + " WHERE id = ?");
    int i = 1;
    for (const auto f : text_fields()) q.bind(i++, s.*f);
    ids::bind(q, i++, s.municipality_id);
    for (const auto f : flag_fields()) q.bind(i++, s.*f ? 1 : 0);
    // After the 17 column values i is 18, the placeholder of the WHERE clause.
    ids::bind(q, i, *s.id);
    q.exec();
    write_record(*s.id, s);
  });
}

void SupplierStore::remove(std::uint32_t id) {
  db_.write([&] {
    if (!exists(db_, "SELECT 1 FROM suppliers WHERE id = ?", id))
      refuse("Fornitore " + std::to_string(id) + " non trovato");
    const std::size_t articles = ArticleStore(db_).supplied_by(id).size();
    if (articles > 0) refuse("Il fornitore è collegato a " + std::to_string(articles) + " articoli.");
    Statement q(db_.sql(), "DELETE FROM suppliers WHERE id = ?");
    ids::bind(q, 1, id);
    q.exec();
  });
}

}  // namespace peer::store
