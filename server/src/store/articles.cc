/*
 * Keeps articles, their bills of materials and their supplier links in SQLite tables and reads
 * them back as records. A write runs inside a db_.write callback: it checks what it was given,
 * throws a Refusal when a rule is broken, changes the rows and ends with touch(), so that
 * version() gives a new number. The column list, the field lists and the bind and read helpers
 * share one column order, which insert, update and article() all depend on. Bills are written
 * after their article, because their rows carry its id and the cycle check reads the stored rows.
 */
#include "store/articles.h"
#include "store/ids.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "store/ids.h"
#include "store/registries.h"

namespace peer::store {

namespace {

using SQLite::Statement;

// The article's own columns, in the order of kColumns' placeholders and of read_article().
constexpr const char* kColumns =
    "code, ean_code, description, extended_description, notes, commercial_name, quality_control_parameters, "
    "image, minimum_stock, minimum_order_quantity, target_quantity, height, width, depth, "
    "blister_net_weight, "
    "blister_gross_weight, bottle_size, packages_per_pallet, pieces_per_blister, taxable_list_price, "
    "minimum_taxable_sale_price, minimum_taxable_transfer_price, minimum_promotional_taxable_transfer_price, "
    "article_category_id, article_line_id, ordering_supplier_id, unit_of_measure_id, classification_id, "
    "commercial_category_id, commercial_subcategory_id, reorder_days, quality_control_type, private_label, "
    "hidden_boms_in_production, intended_for_sale";
// Must equal the number of names in kColumns: 8 texts, 11 quantities, 4 prices, 7 ids and 5
// settings make 35. insert() builds its placeholders from it, so a column added to one and not the
// other makes the statement fail.
constexpr int kColumnCount = 35;

// Pointers to members, so that binding, reading and the check for negative values walk the same
// list. The order is that of the columns in kColumns; swapping two entries would store each value
// under the other's column without any error.
std::vector<std::int64_t Article::*> quantity_fields() {
  return {&Article::minimum_stock,
          &Article::minimum_order_quantity,
          &Article::target_quantity,
          &Article::height,
          &Article::width,
          &Article::depth,
          &Article::blister_net_weight,
          &Article::blister_gross_weight,
          &Article::bottle_size,
          &Article::packages_per_pallet,
          &Article::pieces_per_blister};
}

// These come first in kColumns, so code takes the first index that bind_article() and
// read_article() are given.
std::vector<std::string Article::*> text_fields() {
  return {&Article::code,
          &Article::ean_code,
          &Article::description,
          &Article::extended_description,
          &Article::notes,
          &Article::commercial_name,
          &Article::quality_control_parameters,
          &Article::image};
}

// The four prices follow the quantities in kColumns and are the columns bound and read as floating
// point.
std::vector<double Article::*> price_fields() {
  return {&Article::taxable_list_price, &Article::minimum_taxable_sale_price,
          &Article::minimum_taxable_transfer_price, &Article::minimum_promotional_taxable_transfer_price};
}

// Binds the columns of kColumns from `first` on; returns the next index.
int bind_article(Statement& q, int first, const Article& a) {
  int i = first;
  // Texts, quantities, prices, then the single fields: the groups have to follow each other as in
  // kColumns, since the placeholders are matched by position alone. Starting at 1, the texts take
  // 1 to 8, the quantities 9 to 19, the prices 20 to 23 and the rest 24 to 35.
  for (const auto f : text_fields()) q.bind(i++, a.*f);
  for (const auto f : quantity_fields()) q.bind(i++, a.*f);
  for (const auto f : price_fields()) q.bind(i++, a.*f);
  ids::bind(q, i++, a.article_category_id);
  ids::bind(q, i++, a.article_line_id);
  ids::bind(q, i++, a.ordering_supplier_id);
  ids::bind(q, i++, a.unit_of_measure_id);
  ids::bind(q, i++, a.classification_id);
  ids::bind(q, i++, a.commercial_category_id);
  ids::bind(q, i++, a.commercial_subcategory_id);
  q.bind(i++, a.reorder_days);
  q.bind(i++, a.quality_control_type);
  // SQLite has no boolean type, so flags are stored as 1 or 0 and read back with a comparison to
  // 0.
  q.bind(i++, a.private_label ? 1 : 0);
  q.bind(i++, a.hidden_boms_in_production ? 1 : 0);
  q.bind(i++, a.intended_for_sale ? 1 : 0);
  return i;
}

// Reads kColumns from column `first` on.
void read_article(Statement& q, int first, Article& a) {
  // SQLiteCpp counts result columns from 0 but parameters from 1, so `first` here is the number of
  // columns selected ahead of kColumns.
  int i = first;
  for (const auto f : text_fields()) a.*f = q.getColumn(i++).getString();
  for (const auto f : quantity_fields()) a.*f = q.getColumn(i++).getInt64();
  for (const auto f : price_fields()) a.*f = q.getColumn(i++).getDouble();
  // The category, the line and the ordering supplier may be unset and are read as optionals; the
  // four ids after them are plain numbers, for which check_article() takes 0 in the commercial
  // ones as no choice.
  a.article_category_id = ids::optional_of(q.getColumn(i++));
  a.article_line_id = ids::optional_of(q.getColumn(i++));
  a.ordering_supplier_id = ids::optional_of(q.getColumn(i++));
  a.unit_of_measure_id = ids::of(q.getColumn(i++));
  a.classification_id = ids::of(q.getColumn(i++));
  a.commercial_category_id = ids::of(q.getColumn(i++));
  a.commercial_subcategory_id = ids::of(q.getColumn(i++));
  a.reorder_days = q.getColumn(i++).getInt();
  a.quality_control_type = q.getColumn(i++).getInt();
  a.private_label = q.getColumn(i++).getInt() != 0;
  a.hidden_boms_in_production = q.getColumn(i++).getInt() != 0;
  a.intended_for_sale = q.getColumn(i++).getInt() != 0;
}

// `sql` needs exactly one placeholder, for the id. The value selected doesn't matter:
// executeStep() returns true as soon as there is a row.
bool exists(Database& db, const char* sql, std::uint32_t id) {
  Statement q(db.sql(), sql);
  ids::bind(q, 1, id);
  return q.executeStep();
}

// `sql` must be an aggregate such as count(*), which gives one row even when nothing matches; that
// is why the result of executeStep() isn't looked at.
std::uint64_t count_of(Database& db, const char* sql, std::uint32_t id) {
  Statement q(db.sql(), sql);
  ids::bind(q, 1, id);
  q.executeStep();
  return static_cast<std::uint64_t>(q.getColumn(0).getInt64());
}

// Unique across the process's life, so that a store reset to its seed never repeats a version that
// answers were kept for.
std::int64_t next_version() {
  // The start value is taken from the clock once, on the first call, and each call then adds one:
  // from 1000 the versions are 1001, 1002 and so on. A restarted process begins above the old
  // numbers as long as the clock has moved on by more microseconds than there were changes.
  static std::atomic<std::int64_t> counter{std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count()};
  return ++counter;
}

// Called at the end of each write, within the same callback as the changes. The number moves on
// even if the values saved equal the stored ones. Row 1 has to be there already: the UPDATE would
// otherwise match nothing and report no error.
void touch(Database& db) {
  Statement q(db.sql(), "UPDATE article_store_version SET version = ? WHERE id = 1");
  q.bind(1, next_version());
  q.exec();
}

// Being noreturn, it lets the checks read as plain guards: the code after a call can rely on the
// condition having been ruled out.
[[noreturn]] void refuse(const std::string& message) { throw Refusal{message}; }

void check_article(Database& db, const Article& a, const ArticleReferences& refs) {
  if (blank(a.code)) refuse("Il codice non può essere vuoto");
  {
    // IS NOT rather than <> because the parameter can be NULL: `id <> NULL` is never true and
    // would let a new article reuse a code. On an update it leaves out the article's own row, so
    // that saving with an unchanged code is accepted.
    Statement q(db.sql(), "SELECT id, description FROM articles WHERE code = ? AND id IS NOT ?");
    q.bind(1, a.code);
    ids::bind(q, 2, a.id);
    if (q.executeStep()) {
      // Names the other article by its description, or by its id when the description is blank.
      const std::string other = q.getColumn(1).getString();
      refuse("Il codice " + a.code + " è già usato dall'articolo " +
             (blank(other) ? std::to_string(ids::of(q.getColumn(0))) : other));
    }
  }
  // Zero means that no unit was chosen, and gets its own message ahead of the lookup, which would
  // report unit 0 as not found.
  if (a.unit_of_measure_id == 0) refuse("Scegliere l'unità di misura");
  if (!exists(db, "SELECT 1 FROM units_of_measure WHERE id = ?", a.unit_of_measure_id))
    refuse("Unità di misura " + std::to_string(a.unit_of_measure_id) + " non trovata");
  if (!exists(db, "SELECT 1 FROM article_classifications WHERE id = ?", a.classification_id))
    refuse("Classificazione " + std::to_string(a.classification_id) + " non trovata");
  if (a.article_category_id &&
      !exists(db, "SELECT 1 FROM article_categories WHERE id = ?", *a.article_category_id))
    refuse("Categoria " + std::to_string(*a.article_category_id) + " non trovata");
  if (a.article_line_id && !exists(db, "SELECT 1 FROM article_lines WHERE id = ?", *a.article_line_id))
    refuse("Linea " + std::to_string(*a.article_line_id) + " non trovata");
  // The commercial categories and subcategories are looked up in the lists the caller passes, not
  // in the database. Zero stands for none and is accepted.
  if (a.commercial_category_id != 0 &&
      std::find(refs.commercial_categories.begin(), refs.commercial_categories.end(),
                a.commercial_category_id) == refs.commercial_categories.end())
    refuse("Categoria commerciale " + std::to_string(a.commercial_category_id) + " non trovata");
  if (a.commercial_subcategory_id != 0) {
    const auto it = std::find_if(refs.commercial_subcategories.begin(), refs.commercial_subcategories.end(),
                                 [&](const auto& s) { return s.first == a.commercial_subcategory_id; });
    // Each entry pairs a subcategory with its category. With the entry (7, 2), subcategory 7 is
    // accepted under category 2 and refused under 3, and also under 0: a subcategory can't be
    // chosen without its category.
    if (it == refs.commercial_subcategories.end() || it->second != a.commercial_category_id)
      refuse("La linea commerciale non appartiene alla categoria scelta");
  }
  if (a.ordering_supplier_id) {
    // The ordering supplier must already have a link to the article. IS lets the comparison take
    // an unset id, for which no link is found, so a new article is to be saved without one and
    // given it by a later update.
    Statement q(db.sql(), "SELECT 1 FROM article_suppliers WHERE article_id IS ? AND supplier_id = ?");
    ids::bind(q, 1, a.id);
    ids::bind(q, 2, *a.ordering_supplier_id);
    if (!q.executeStep())
      refuse("Il fornitore " + std::to_string(*a.ordering_supplier_id) + " non fornisce questo articolo");
  }
  if (a.quality_control_type < 0 || a.quality_control_type > 2)
    refuse("Tipo controllo qualità " + std::to_string(a.quality_control_type) + " non valido");
  // Covers the eleven fields of quantity_fields(), so one added there is checked here as well.
  // Zero is accepted.
  const auto quantities = quantity_fields();
  if (std::any_of(quantities.begin(), quantities.end(), [&](auto f) { return a.*f < 0; }))
    refuse("Le quantità non possono essere negative");
  if (!quality_control_pairs(a.quality_control_parameters))
    refuse("I parametri di controllo qualità non sono una lista di coppie di testi");
}

// Run before write_bills(), so that a bad line is reported with its component and bill before any
// row of the bills is touched. Whether the components lead back to the article is left to
// write_bills(), which needs the rows in place.
void check_bills(Database& db, const std::vector<Bom>& bills) {
  for (const Bom& b : bills) {
    for (const BomLine& l : b.lines) {
      if (l.quantity < 0) refuse("Le quantità non possono essere negative");
      if (!exists(db, "SELECT 1 FROM articles WHERE id = ?", l.article_id))
        refuse("Componente " + std::to_string(l.article_id) + " della distinta " + b.description +
               " non trovato");
    }
  }
}

// Writes the article's bills: stored ids are kept (they must be this article's, and each line its
// bill's), new ones are added, and those the record no longer lists go.
void write_bills(Database& db, std::uint32_t article_id, const std::vector<Bom>& bills) {
  std::set<std::uint32_t> kept_bills;
  // What the database held before this call; both the ownership checks and the deletions below are
  // decided against it. The LEFT JOIN gives a bill without lines an entry too, with an empty set,
  // so it can still be updated or removed.
  std::map<std::uint32_t, std::set<std::uint32_t>> stored_lines;  // bill -> lines
  {
    Statement q(db.sql(),
                "SELECT b.id, l.id FROM article_boms b LEFT JOIN article_bom_lines l ON l.bom_id = b.id "
                "WHERE b.article_id = ?");
    ids::bind(q, 1, article_id);
    while (q.executeStep()) {
      auto& lines = stored_lines[ids::of(q.getColumn(0))];
      if (!q.getColumn(1).isNull()) lines.insert(ids::of(q.getColumn(1)));
    }
  }
  // Positions are renumbered from 0 in the order of the record, for bills and for the lines in
  // each, so reordering the vectors is enough to reorder what is stored.
  std::int64_t position = 0;
  for (const Bom& b : bills) {
    std::uint32_t bom_id = 0;
    if (b.id) {
      const auto stored = stored_lines.find(*b.id);
      // An id is refused if it belongs to another article's bill or was already used earlier in
      // the list; the second use would overwrite the first. For an article just inserted nothing
      // is stored, so its bills must come without ids.
      if (stored == stored_lines.end() || kept_bills.count(*b.id) != 0)
        refuse("Distinta base " + std::to_string(*b.id) + " non trovata");
      bom_id = *b.id;
      Statement q(db.sql(), "UPDATE article_boms SET position = ?, description = ? WHERE id = ?");
      q.bind(1, position);
      q.bind(2, b.description);
      ids::bind(q, 3, bom_id);
      q.exec();
    } else {
      Statement q(db.sql(), "INSERT INTO article_boms (article_id, position, description) VALUES (?, ?, ?)");
      ids::bind(q, 1, article_id);
      q.bind(2, position);
      q.bind(3, b.description);
      q.exec();
      // Has to be read right after the insert, before the lines are added, since each inserted
      // line changes the last row id.
      bom_id = static_cast<std::uint32_t>(db.sql().getLastInsertRowid());
    }
    ++position;
    kept_bills.insert(bom_id);
    // A new bill has no stored lines, so a line that carries an id is refused in it. The same
    // holds for a line moved from another bill: it has to be added without its id.
    std::set<std::uint32_t> available = b.id ? stored_lines[bom_id] : std::set<std::uint32_t>{};
    std::set<std::uint32_t> kept_lines;
    std::int64_t line_position = 0;
    for (const BomLine& l : b.lines) {
      if (l.id) {
        if (available.count(*l.id) == 0 || kept_lines.count(*l.id) != 0)
          refuse("Riga " + std::to_string(*l.id) + " della distinta " + b.description + " non trovata");
        Statement q(db.sql(),
                    "UPDATE article_bom_lines SET position = ?, component_id = ?, unit_of_measure_id = ?, "
                    "quantity = ? WHERE id = ?");
        q.bind(1, line_position);
        ids::bind(q, 2, l.article_id);
        ids::bind(q, 3, l.unit_of_measure_id);
        q.bind(4, l.quantity);
        ids::bind(q, 5, *l.id);
        q.exec();
        kept_lines.insert(*l.id);
      } else {
        Statement q(
            db.sql(),
            "INSERT INTO article_bom_lines (bom_id, position, component_id, unit_of_measure_id, quantity) "
            "VALUES (?, ?, ?, ?, ?)");
        ids::bind(q, 1, bom_id);
        q.bind(2, line_position);
        ids::bind(q, 3, l.article_id);
        ids::bind(q, 4, l.unit_of_measure_id);
        q.bind(5, l.quantity);
        q.exec();
      }
      ++line_position;
    }
    for (const std::uint32_t gone : available) {
      if (kept_lines.count(gone) != 0) continue;
      Statement q(db.sql(), "DELETE FROM article_bom_lines WHERE id = ?");
      ids::bind(q, 1, gone);
      q.exec();
    }
  }
  // Bills whose id didn't appear in the record; an empty `bills` vector therefore removes them
  // all.
  for (const auto& [stored, lines] : stored_lines) {
    if (kept_bills.count(stored) != 0) continue;
    Statement q(db.sql(), "DELETE FROM article_boms WHERE id = ?");
    ids::bind(q, 1, stored);
    q.exec();
  }
  // No article may reach itself through the bills of its components, at any depth.
  Statement cycle(db.sql(),
                  "WITH RECURSIVE reach (id) AS ("
                  " SELECT l.component_id FROM article_bom_lines l JOIN article_boms b ON b.id = l.bom_id"
                  " WHERE b.article_id = ?1"
                  " UNION"
                  " SELECT l.component_id FROM reach r JOIN article_boms b ON b.article_id = r.id"
                  " JOIN article_bom_lines l ON l.bom_id = b.id)"
                  " SELECT 1 FROM reach WHERE id = ?1");
  // The query reads the tables, so it can run only after the writes above. One bind serves both
  // uses of ?1. If article 1 contains 2 and the bill of 2 contains 1, the reach is 2, then 1, and
  // the save is refused. UNION drops ids already reached, which ends the recursion even on a loop
  // elsewhere. Checking this one article is enough, as only its bills have changed.
  ids::bind(cycle, 1, article_id);
  if (cycle.executeStep()) refuse("L'articolo non può far parte della propria distinta base");
}

// `where` is pasted into the SQL, so it must be a fixed condition with one placeholder, for `id`.
std::vector<Bom> read_bills(Database& db, const char* where, std::uint32_t id) {
  Statement q(db.sql(), std::string("SELECT b.id, b.article_id, b.description, l.id, l.component_id, "
                                    "l.unit_of_measure_id, l.quantity FROM article_boms b "
                                    "LEFT JOIN article_bom_lines l ON l.bom_id = b.id WHERE ") +
                            where + " ORDER BY b.position, b.id, l.position, l.id");
  ids::bind(q, 1, id);
  std::vector<Bom> out;
  while (q.executeStep()) {
    const std::uint32_t bom_id = ids::of(q.getColumn(0));
    // A bill with three lines comes back as three rows. The ordering by bill position and id keeps
    // them together, so a change of id marks the next bill; with another order one bill could be
    // split into several.
    if (out.empty() || out.back().id != bom_id) {
      Bom b;
      b.id = bom_id;
      b.article_id = ids::of(q.getColumn(1));
      b.description = q.getColumn(2).getString();
      out.push_back(std::move(b));
    }
    // A bill without lines still gives one row, with NULL line columns, and is returned with an
    // empty list.
    if (!q.getColumn(3).isNull()) {
      out.back().lines.push_back({ids::of(q.getColumn(3)), ids::of(q.getColumn(4)), ids::of(q.getColumn(5)),
                                  q.getColumn(6).getInt64()});
    }
  }
  return out;
}

}  // namespace

// Accepts a JSON array whose items are each an array of exactly two strings: [["pH","7"]] passes,
// [["pH",7]] doesn't. An empty array passes too.
bool quality_control_pairs(const std::string& text) {
  // The last argument turns off exceptions: malformed text gives a discarded value, which is
  // tested next.
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return false;
  return std::all_of(parsed.begin(), parsed.end(), [](const nlohmann::json& pair) {
    return pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string();
  });
}

// Reads one joined row rather than the full record. The LEFT JOINs keep an article whose unit or
// classification path isn't found, with an empty label in its place, and EXISTS tells whether it
// has a bill without loading any.
std::optional<ArticleSummary> ArticleStore::summary(std::uint32_t id) const {
  Statement q(db_.sql(),
              "SELECT a.id, a.code, a.description, a.unit_of_measure_id, coalesce(u.label, ''), a.unit_cost, "
              "a.classification_id, coalesce(p.label_path, ''), a.minimum_stock, a.bottle_size, "
              "a.pieces_per_blister, EXISTS (SELECT 1 FROM article_boms b WHERE b.article_id = a.id) "
              "FROM articles a LEFT JOIN units_of_measure u ON u.id = a.unit_of_measure_id "
              "LEFT JOIN article_classification_paths p ON p.id = a.classification_id WHERE a.id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  ArticleSummary s;
  s.id = ids::of(q.getColumn(0));
  s.code = q.getColumn(1).getString();
  s.description = q.getColumn(2).getString();
  s.unit_of_measure_id = ids::of(q.getColumn(3));
  s.unit = q.getColumn(4).getString();
  s.unit_cost = q.getColumn(5).getDouble();
  s.classification_id = ids::of(q.getColumn(6));
  s.classification = q.getColumn(7).getString();
  s.minimum_stock = q.getColumn(8).getInt64();
  s.bottle_size = q.getColumn(9).getInt64();
  s.pieces_per_blister = q.getColumn(10).getInt64();
  s.has_bom = q.getColumn(11).getInt() != 0;
  return s;
}

std::vector<SaleArticle> ArticleStore::sale_articles(const std::vector<std::uint32_t>& also) const {
  // Articles to return even when they aren't intended for sale. Ids that match no article have no
  // effect, and duplicates don't repeat an article, since the loop goes through the table and not
  // through this set.
  const std::set<std::uint32_t> extra(also.begin(), also.end());
  Statement q(
      db_.sql(),
      "SELECT id, code, description, taxable_list_price, pieces_per_blister, commercial_subcategory_id, "
      "intended_for_sale FROM articles ORDER BY code, id");
  std::vector<SaleArticle> out;
  while (q.executeStep()) {
    SaleArticle a;
    a.id = ids::of(q.getColumn(0));
    a.intended_for_sale = q.getColumn(6).getInt() != 0;
    // Decided before the texts are read, so that skipped rows cost no string copies.
    if (!a.intended_for_sale && extra.count(a.id) == 0) continue;
    a.code = q.getColumn(1).getString();
    a.description = q.getColumn(2).getString();
    a.taxable_list_price = q.getColumn(3).getDouble();
    a.pieces_per_blister = q.getColumn(4).getInt64();
    a.commercial_subcategory_id = ids::of(q.getColumn(5));
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<ArticleSearchRow> ArticleStore::search_rows() const {
  Statement q(db_.sql(),
              "SELECT id, code, description, unit_of_measure_id, unit_cost FROM articles ORDER BY id");
  std::vector<ArticleSearchRow> out;
  while (q.executeStep()) {
    out.push_back({ids::of(q.getColumn(0)), q.getColumn(1).getString(), q.getColumn(2).getString(),
                   ids::of(q.getColumn(3)), q.getColumn(4).getDouble()});
  }
  return out;
}

std::optional<Article> ArticleStore::article(std::uint32_t id) const {
  Statement q(db_.sql(), std::string("SELECT id, unit_cost, ") + kColumns + " FROM articles WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  Article a;
  a.id = ids::of(q.getColumn(0));
  a.unit_cost = q.getColumn(1).getDouble();
  // Starts at 2 because id and unit_cost are selected ahead of kColumns; selecting another column
  // in front means moving this number too.
  read_article(q, 2, a);
  a.bills = bills(id);
  return a;
}

std::vector<Bom> ArticleStore::bills(std::uint32_t article_id) const {
  return read_bills(db_, "b.article_id = ?", article_id);
}

// The filter is on the bill's own id, so at most one bill comes back.
std::optional<Bom> ArticleStore::bill(std::uint32_t bom_id) const {
  auto found = read_bills(db_, "b.id = ?", bom_id);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

// Gives one entry per line: a component listed twice in a bill appears twice, each with its own
// quantity. It looks one level up and doesn't follow bills that contain those bills.
std::vector<BomUse> ArticleStore::where_used(std::uint32_t article_id) const {
  Statement q(
      db_.sql(),
      "SELECT b.article_id, b.id, l.quantity FROM article_bom_lines l JOIN article_boms b ON b.id = l.bom_id "
      "WHERE l.component_id = ? ORDER BY b.article_id, b.position, l.position");
  ids::bind(q, 1, article_id);
  std::vector<BomUse> out;
  while (q.executeStep())
    out.push_back({ids::of(q.getColumn(0)), ids::of(q.getColumn(1)), q.getColumn(2).getInt64()});
  return out;
}

std::vector<SupplierLink> ArticleStore::suppliers(std::uint32_t article_id) const {
  Statement q(
      db_.sql(),
      "SELECT supplier_id, supplier_code FROM article_suppliers WHERE article_id = ? ORDER BY position");
  ids::bind(q, 1, article_id);
  std::vector<SupplierLink> out;
  while (q.executeStep()) out.push_back({ids::of(q.getColumn(0)), q.getColumn(1).getString()});
  return out;
}

std::vector<SuppliedArticle> ArticleStore::supplied_by(std::uint32_t supplier_id) const {
  Statement q(db_.sql(),
              "SELECT a.id, a.code, a.description, s.supplier_code, a.unit_cost FROM article_suppliers s "
              "JOIN articles a ON a.id = s.article_id WHERE s.supplier_id = ? ORDER BY a.id");
  ids::bind(q, 1, supplier_id);
  std::vector<SuppliedArticle> out;
  while (q.executeStep()) {
    out.push_back({ids::of(q.getColumn(0)), q.getColumn(1).getString(), q.getColumn(2).getString(),
                   q.getColumn(3).getString(), q.getColumn(4).getDouble()});
  }
  return out;
}

// Makes `articles` the supplier's complete list: links in it are updated or added, the others are
// removed, so an empty list removes them all. An article listed twice keeps one link, with the
// code given last.
void ArticleStore::replace_supplier_links(std::uint32_t supplier_id,
                                          const std::vector<SuppliedArticle>& articles) {
  db_.write([&] {
    std::set<std::uint32_t> listed;
    for (const SuppliedArticle& a : articles) {
      if (!exists(db_, "SELECT 1 FROM articles WHERE id = ?", a.article_id))
        refuse("Articolo " + std::to_string(a.article_id) + " non trovato");
      listed.insert(a.article_id);
      Statement update(
          db_.sql(),
          "UPDATE article_suppliers SET supplier_code = ? WHERE article_id = ? AND supplier_id = ?");
      update.bind(1, a.supplier_code);
      ids::bind(update, 2, a.article_id);
      ids::bind(update, 3, supplier_id);
      // exec() returns the number of rows matched, which SQLite counts even when the code is
      // unchanged, so zero means that there is no link yet. An existing link keeps its position.
      if (update.exec() != 0) continue;
      Statement insert(
          db_.sql(),
          "INSERT INTO article_suppliers (article_id, supplier_id, supplier_code, position) "
          "SELECT ?1, ?2, ?3, coalesce(max(position) + 1, 0) FROM article_suppliers WHERE article_id = ?1");
      // The new supplier goes after the article's existing ones: positions 0 and 1 give 2. With no
      // links max() is NULL and coalesce turns it into 0; the aggregate still returns a row, so
      // the insert takes place.
      ids::bind(insert, 1, a.article_id);
      ids::bind(insert, 2, supplier_id);
      insert.bind(3, a.supplier_code);
      insert.exec();
    }
    Statement stored(db_.sql(), "SELECT article_id FROM article_suppliers WHERE supplier_id = ?");
    ids::bind(stored, 1, supplier_id);
    // Collected first and deleted afterwards, so that rows aren't removed from the table while the
    // query is still walking it.
    std::vector<std::uint32_t> gone;
    while (stored.executeStep()) {
      if (listed.count(ids::of(stored.getColumn(0))) == 0) gone.push_back(ids::of(stored.getColumn(0)));
    }
    for (const std::uint32_t article_id : gone) {
      Statement drop(db_.sql(), "DELETE FROM article_suppliers WHERE article_id = ? AND supplier_id = ?");
      ids::bind(drop, 1, article_id);
      ids::bind(drop, 2, supplier_id);
      drop.exec();
      // An ordering supplier must be one of the article's suppliers. Left in place after its link
      // is gone, it would make check_article() refuse the next save of the article. The second
      // condition spares an article that orders from someone else.
      Statement unset(
          db_.sql(),
          "UPDATE articles SET ordering_supplier_id = NULL WHERE id = ? AND ordering_supplier_id = ?");
      ids::bind(unset, 1, article_id);
      ids::bind(unset, 2, supplier_id);
      unset.exec();
    }
    touch(db_);
  });
}

std::uint64_t ArticleStore::count_by_classification(std::uint32_t id) const {
  return count_of(db_, "SELECT count(*) FROM articles WHERE classification_id = ?", id);
}
std::uint64_t ArticleStore::count_by_category(std::uint32_t id) const {
  return count_of(db_, "SELECT count(*) FROM articles WHERE article_category_id = ?", id);
}
std::uint64_t ArticleStore::count_by_line(std::uint32_t id) const {
  return count_of(db_, "SELECT count(*) FROM articles WHERE article_line_id = ?", id);
}
std::uint64_t ArticleStore::count_by_unit(std::uint32_t id) const {
  return count_of(db_, "SELECT count(*) FROM articles WHERE unit_of_measure_id = ?", id);
}

std::uint64_t ArticleStore::count_by_commercial_category(std::uint32_t id) const {
  return count_of(db_, "SELECT count(*) FROM articles WHERE commercial_category_id = ?", id);
}
std::uint64_t ArticleStore::count_by_commercial_subcategory(std::uint32_t id) const {
  return count_of(db_, "SELECT count(*) FROM articles WHERE commercial_subcategory_id = ?", id);
}

std::int64_t ArticleStore::version() const {
  // execAndGet() throws if the row is missing, so a store without its version row fails here
  // rather than giving a default.
  return db_.sql().execAndGet("SELECT version FROM article_store_version WHERE id = 1").getInt64();
}

// An unknown unit gives nullopt, which differs from a unit whose label is empty.
std::optional<std::string> ArticleStore::unit_label(std::uint32_t unit_id) const {
  Statement q(db_.sql(), "SELECT label FROM units_of_measure WHERE id = ?");
  ids::bind(q, 1, unit_id);
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn(0).getString();
}

std::uint32_t ArticleStore::insert(const Article& article, const ArticleReferences& references) {
  return db_.write([&] {
    // Works on a copy so that an id passed in can be dropped: the checks then treat the article as
    // new, and the database assigns the id that is returned.
    Article a = article;
    a.id.reset();
    check_article(db_, a, references);
    check_bills(db_, a.bills);
    std::string placeholders;
    // Gives 35 question marks separated by commas; the one for unit_cost stands ahead of them in
    // the statement, which is why bind_article() starts at 2.
    for (int i = 0; i < kColumnCount; ++i) placeholders += i == 0 ? "?" : ", ?";
    Statement q(db_.sql(), std::string("INSERT INTO articles (unit_cost, ") + kColumns + ") VALUES (?, " +
                               placeholders + ")");
    q.bind(1, a.unit_cost);
    bind_article(q, 2, a);
    q.exec();
    // Taken before write_bills(), whose own inserts would replace the last row id.
    const auto id = static_cast<std::uint32_t>(db_.sql().getLastInsertRowid());
    write_bills(db_, id, a.bills);
    touch(db_);
    return id;
  });
}

void ArticleStore::update(const Article& a, const ArticleReferences& references, bool keep_bills) {
  if (!a.id) refuse("L'articolo da modificare non ha un id");
  db_.write([&] {
    // An UPDATE for an id that isn't stored would change no row and raise no error, so the missing
    // article is refused here.
    if (!exists(db_, "SELECT 1 FROM articles WHERE id = ?", *a.id))
      refuse("Articolo " + std::to_string(*a.id) + " non trovato");
    check_article(db_, a, references);
    // The unit cost is the ledger's and the purchases' to change, not the form's.
    std::string assignments = kColumns;
    std::string set;
    std::size_t start = 0;
    // Turns the column list into assignments: "code, ean_code" becomes "code = ?, ean_code = ?".
    // The split is at each comma, so kColumns must stay a list of bare names. Order is kept, which
    // lets bind_article() fill the placeholders.
    while (start < assignments.size()) {
      std::size_t end = assignments.find(',', start);
      if (end == std::string::npos) end = assignments.size();
      std::string name = assignments.substr(start, end - start);
      name.erase(0, name.find_first_not_of(' '));
      set += (set.empty() ? "" : ", ") + name + " = ?";
      start = end + 1;
    }
    Statement q(db_.sql(), "UPDATE articles SET " + set + " WHERE id = ?");
    // The index after the last column, 36 here, is that of the id in the WHERE clause.
    const int next = bind_article(q, 1, a);
    ids::bind(q, next, *a.id);
    q.exec();
    // With keep_bills set, the bills in the record are ignored, neither checked nor written.
    // Otherwise they replace the stored ones, so a record with none deletes them.
    if (!keep_bills) {
      check_bills(db_, a.bills);
      write_bills(db_, *a.id, a.bills);
    }
    touch(db_);
  });
}

// `stock` is asked for the article's quantity, movements and orders, which aren't read from the
// tables here. The first obstacle found decides the message.
void ArticleStore::remove(std::uint32_t id, const std::function<ArticleStockCheck(std::uint32_t)>& stock) {
  db_.write([&] {
    if (!exists(db_, "SELECT 1 FROM articles WHERE id = ?", id))
      refuse("Articolo " + std::to_string(id) + " non trovato");
    const ArticleStockCheck check = stock(id);
    // A negative quantity blocks the removal as well as a positive one.
    if (check.quantity != 0) refuse("L'articolo ha ancora una giacenza e non può essere eliminato");
    const std::uint64_t bills_using =
        count_of(db_, "SELECT count(DISTINCT bom_id) FROM article_bom_lines WHERE component_id = ?", id);
    if (bills_using > 0) refuse("L'articolo è usato in " + std::to_string(bills_using) + " distinte base");
    if (check.has_movements) refuse("L'articolo ha movimenti di magazzino e non può essere eliminato");
    if (check.ordered_quantity != 0)
      refuse("L'articolo ha una quantità in ordine e non può essere eliminato");
    Statement q(db_.sql(), "DELETE FROM articles WHERE id = ?");
    ids::bind(q, 1, id);
    q.exec();
    touch(db_);
  });
}

}  // namespace peer::store
