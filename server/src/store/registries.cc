/*
 * Reads and changes the registry tables: simple values, trees, municipalities, agents, payment
 * methods, commercial categories, named lists and canvases. Reads build a statement, step it and
 * turn each row into a struct through a row function that relies on the order of the selected
 * columns. Saves check their texts and numbers first, then enter db.write, where the lookups of
 * stored rows and the changes run together. A missing id gives an empty optional on a read and a
 * thrown Refusal on a change. Whether a row is in use elsewhere is mostly asked of a callback from
 * the caller, which can stop a deletion only by throwing.
 */
#include "store/registries.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "store/ids.h"

namespace peer::store {

namespace {

using SQLite::Statement;

// Table names come from these fixed lists, never from a caller.
const char* table_of(SimpleRegistry kind) {
  // No default case, so a compiler can warn when an enumerator is added without its table. The
  // return after the switch is reached only by a value outside the enumeration.
  switch (kind) {
    case SimpleRegistry::locations:
      return "locations";
    case SimpleRegistry::article_categories:
      return "article_categories";
    case SimpleRegistry::article_lines:
      return "article_lines";
  }
  return "locations";
}

const char* table_of(TreeRegistry kind) {
  switch (kind) {
    case TreeRegistry::customer_groups:
      return "customer_groups";
    case TreeRegistry::customer_classifications:
      return "customer_classifications";
    case TreeRegistry::article_classifications:
      return "article_classifications";
  }
  return "customer_groups";
}

// SQLite's lower() folds ASCII letters only, as the search promises; instr() takes the text as it is,
// so quotes, "%" and "_" are plain characters.
constexpr const char* kContains = "instr(lower(%), lower(?)) > 0";

// Puts the column in place of the "%": "name" gives "instr(lower(name), lower(?)) > 0". The column
// becomes part of the SQL and so must be a fixed name; the searched text is bound to the "?" by
// the caller. An empty search matches each row whose column is not NULL.
std::string contains(const std::string& column) {
  std::string out = kContains;
  out.replace(out.find('%'), 1, column);
  return out;
}

[[noreturn]] void entry_not_found(std::uint32_t id) {
  throw Refusal{"Voce " + std::to_string(id) + " non trovata"};
}

[[noreturn]] void not_found(const std::string& what, std::uint32_t id) {
  throw Refusal{what + " " + std::to_string(id) + " non trovato"};
}

// The table is joined into the SQL and must be one of the fixed names used here; only the id is
// bound.
bool exists(Database& db, const std::string& table, std::uint32_t id) {
  Statement q(db.sql(), "SELECT 1 FROM " + table + " WHERE id = ?");
  q.bind(1, static_cast<std::int64_t>(id));
  return q.executeStep();
}

// Runs a change to one row; a row that is not there is refused by the caller's message.
void change(Statement& q) {
  // exec returns the number of rows changed. Callers look the row up first to refuse a missing one
  // with a proper message, so any count but 1 here means the row was not there as the lookup found
  // it.
  if (q.exec() != 1) throw Refusal{"the record changed meanwhile"};
}

// The paths are kept on each node (migration 0014): the ancestors' ids are its filter path less its own.
std::string tree_query(TreeRegistry kind, const std::string& where) {
  // The last column cuts the node's own ">id" off the end of its filter path: for id 12 the last
  // three characters go, leaving the ancestors. A root's NULL parent is read as 0, the same value
  // insert_tree takes for "no parent". The order of the columns is the one tree_row reads.
  return std::string(
             "SELECT id, coalesce(parent_id, 0), name, label_path, "
             "substr(filter_path, 1, length(filter_path) - length('>' || id)) FROM ") +
         table_of(kind) + " " + where + " ORDER BY id";
}

// Every text of a registry is refused beyond what its input takes, before anything is written.
void check_length(const std::string& text) {
  std::size_t characters = 0;
  // Counts UTF-8 characters rather than bytes by skipping continuation bytes, which have the form
  // 10xxxxxx. "è" is stored as C3 A8: C3 is counted, A8 is not, so it makes one character.
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  if (characters > kMaximumTextCharacters) {
    throw Refusal{"Il testo non può superare " + std::to_string(kMaximumTextCharacters) + " caratteri"};
  }
}

TreeNode tree_row(Statement& q) {
  return {ids::of(q.getColumn(0)), ids::of(q.getColumn(1)), q.getColumn(2).getString(),
          q.getColumn(3).getString(), q.getColumn(4).getString()};
}

// municipality_row reads these by index, so a column added or moved here must be moved there too.
constexpr const char* kMunicipalityColumns =
    "id, comune, provincia, regione, cap, istat, prefisso, nazione, cod_fisco, provincia_e, editable";

Municipality municipality_row(Statement& q) {
  Municipality m;
  m.id = ids::of(q.getColumn(0));
  m.comune = q.getColumn(1).getString();
  m.provincia = q.getColumn(2).getString();
  m.regione = q.getColumn(3).getString();
  m.cap = q.getColumn(4).getString();
  m.istat = q.getColumn(5).getInt64();
  m.prefisso = q.getColumn(6).getInt64();
  m.nazione = q.getColumn(7).getInt64();
  m.cod_fisco = q.getColumn(8).getString();
  m.provincia_e = q.getColumn(9).getString();
  m.editable = q.getColumn(10).getInt() != 0;
  return m;
}

// Shared by the list and the single read, and read by index in agent_row: the eight texts from
// partita_iva on must stay last and in this order.
constexpr const char* kAgentColumns =
    "id, ragione_sociale, codice, sede, reverse_charge, partita_iva, codice_fiscale, codice_sdi, indirizzo, "
    "email, pec, tel1, tel2";

Agent agent_row(Statement& q) {
  Agent a;
  a.id = ids::of(q.getColumn(0));
  a.ragione_sociale = q.getColumn(1).getString();
  a.codice = q.getColumn(2).getInt64();
  // A NULL seat leaves the optional empty, so that "no seat" stays distinct from an id.
  if (!q.getColumn(3).isNull()) a.sede = ids::of(q.getColumn(3));
  a.reverse_charge = q.getColumn(4).getInt() != 0;
  // The pointers follow the order of columns 5 to 12, and the loop moves both along together;
  // save_agent binds the same list in the same order.
  std::string* texts[] = {&a.partita_iva, &a.codice_fiscale, &a.codice_sdi, &a.indirizzo, &a.email,
                          &a.pec,         &a.tel1,           &a.tel2};
  int column = 5;
  for (std::string* t : texts) *t = q.getColumn(column++).getString();
  return a;
}

PaymentMethod payment_method_row(Statement& q) {
  return {ids::of(q.getColumn(0)), q.getColumn(1).getString(), q.getColumn(2).getInt64(),
          q.getColumn(3).getString()};
}

}  // namespace

// Accepts whole numbers from 0 to 100: 22 passes, 22.5 fails as its floor is 22. NaN fails too,
// since each comparison with it is false.
bool percentage(double value) { return value >= 0 && value <= 100 && std::floor(value) == value; }

// True for an empty text as well, since all_of holds over an empty range. The unsigned char
// parameter matters: isspace is undefined for negative values, which the bytes of accented letters
// can be where char is signed.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isspace(ch) != 0; });
}

namespace registries {

// --- simple registries ---

std::vector<LabelRow> simple(Database& db, SimpleRegistry kind, const std::string& search) {
  Statement q(db.sql(), std::string("SELECT id, value FROM ") + table_of(kind) + " WHERE " +
                            contains("value") + " ORDER BY id");
  q.bind(1, search);
  std::vector<LabelRow> out;
  while (q.executeStep()) out.push_back({ids::of(q.getColumn(0)), q.getColumn(1).getString()});
  return out;
}

// An empty optional means that there is no such row, which a caller can tell from a row holding an
// empty value.
std::optional<std::string> simple_entry(Database& db, SimpleRegistry kind, std::uint32_t id) {
  Statement q(db.sql(), std::string("SELECT value FROM ") + table_of(kind) + " WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn(0).getString();
}

// With an id it replaces the value of that entry, without one it adds an entry. The text is
// checked before db.write, so a bad value is refused without touching the database.
void save_simple(Database& db, SimpleRegistry kind, std::optional<std::uint32_t> id,
                 const std::string& value) {
  if (blank(value)) throw Refusal{"Il valore non può essere vuoto"};
  check_length(value);
  const std::string t = table_of(kind);
  db.write([&] {
    if (id) {
      if (!exists(db, t, *id)) entry_not_found(*id);
      Statement q(db.sql(), "UPDATE " + t + " SET value = ? WHERE id = ?");
      q.bind(1, value);
      ids::bind(q, 2, *id);
      change(q);
    } else {
      Statement q(db.sql(), "INSERT INTO " + t + " (value) VALUES (?)");
      q.bind(1, value);
      q.exec();
    }
  });
}

void delete_simple(Database& db, SimpleRegistry kind, std::uint32_t id, const InUseCheck& check) {
  db.write([&] {
    // The callback is asked only about an entry that exists. For a missing one it is skipped, the
    // DELETE changes no row, and the refusal says that the entry was not found rather than
    // something about its use.
    if (check && exists(db, table_of(kind), id)) check(id);
    Statement q(db.sql(), std::string("DELETE FROM ") + table_of(kind) + " WHERE id = ?");
    ids::bind(q, 1, id);
    if (q.exec() == 0) entry_not_found(id);
  });
}

// --- tree registries ---

std::vector<TreeNode> tree(Database& db, TreeRegistry kind, const std::string& search) {
  // Returns just the nodes whose own name matches, without adding their ancestors; each row still
  // carries its label path and its ancestors' ids, so a caller can place it in the tree.
  Statement q(db.sql(), tree_query(kind, "WHERE " + contains("name")));
  q.bind(1, search);
  std::vector<TreeNode> out;
  while (q.executeStep()) out.push_back(tree_row(q));
  return out;
}

std::optional<TreeNode> tree_node(Database& db, TreeRegistry kind, std::uint32_t id) {
  Statement q(db.sql(), tree_query(kind, "WHERE id = ?"));
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return tree_row(q);
}

// Adds a node below parent_id, or a root when that is 0. Only the parent and the name are written
// here; the depth and the paths that other functions read are not set by this statement.
void insert_tree(Database& db, TreeRegistry kind, std::uint32_t parent_id, const std::string& name) {
  if (blank(name)) throw Refusal{"Il nome non può essere vuoto"};
  check_length(name);
  const std::string t = table_of(kind);
  db.write([&] {
    if (parent_id != 0) {
      Statement parent(db.sql(), "SELECT depth FROM " + t + " WHERE id = ?");
      ids::bind(parent, 1, parent_id);
      if (!parent.executeStep()) entry_not_found(parent_id);
      // The child would sit one level below its parent, so a parent already at the maximum depth
      // can't take one. A root skips this check, having no parent to measure.
      if (parent.getColumn(0).getInt() >= kMaximumTreeDepth) {
        throw Refusal{"Un albero non può avere più di " + std::to_string(kMaximumTreeDepth) + " livelli"};
      }
    }
    Statement q(db.sql(), "INSERT INTO " + t + " (parent_id, name) VALUES (?, ?)");
    // Left unbound for a root: a parameter of a fresh statement is NULL until bound, and NULL is
    // how a root's parent is stored.
    if (parent_id != 0) ids::bind(q, 1, parent_id);
    q.bind(2, name);
    q.exec();
  });
}

// Changes the name alone, so the node keeps its parent. No lookup comes first: an UPDATE that
// changes no row is itself the sign that the id is missing.
void rename_tree(Database& db, TreeRegistry kind, std::uint32_t id, const std::string& name) {
  if (blank(name)) throw Refusal{"Il nome non può essere vuoto"};
  check_length(name);
  db.write([&] {
    Statement q(db.sql(), std::string("UPDATE ") + table_of(kind) + " SET name = ? WHERE id = ?");
    q.bind(1, name);
    ids::bind(q, 2, id);
    if (q.exec() == 0) entry_not_found(id);
  });
}

// Refuses in a fixed order: a missing node, then one with children, then one the callback finds in
// use. A branch is therefore removed from its leaves up, and no child is left pointing to a
// deleted parent.
void delete_tree(Database& db, TreeRegistry kind, std::uint32_t id, const InUseCheck& check) {
  const std::string t = table_of(kind);
  db.write([&] {
    if (!exists(db, t, id)) entry_not_found(id);
    Statement children(db.sql(), "SELECT 1 FROM " + t + " WHERE parent_id = ? LIMIT 1");
    ids::bind(children, 1, id);
    if (children.executeStep()) throw Refusal{"Il nodo ha dei sottonodi: eliminarli prima"};
    if (check) check(id);
    Statement q(db.sql(), "DELETE FROM " + t + " WHERE id = ?");
    ids::bind(q, 1, id);
    change(q);
  });
}

// --- municipalities ---

std::vector<Municipality> municipalities(Database& db, const std::string& search) {
  // The four conditions are joined with OR, so the text may be found in any one of the columns.
  // Each has its own "?", hence the same search bound four times below.
  Statement q(db.sql(), std::string("SELECT ") + kMunicipalityColumns + " FROM municipalities WHERE " +
                            contains("comune") + " OR " + contains("provincia") + " OR " +
                            contains("regione") + " OR " + contains("cap") + " ORDER BY id");
  for (int i = 1; i <= 4; ++i) q.bind(i, search);
  std::vector<Municipality> out;
  while (q.executeStep()) out.push_back(municipality_row(q));
  return out;
}

std::optional<Municipality> municipality(Database& db, std::uint32_t id) {
  Statement q(db.sql(), std::string("SELECT ") + kMunicipalityColumns + " FROM municipalities WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return municipality_row(q);
}

namespace {

// Despite its name it takes no lock: it returns the municipality if it exists and is editable, and
// throws otherwise. Both callers use it as a guard and ignore the returned row.
Municipality locked_or_found(Database& db, std::uint32_t id) {
  const auto m = municipality(db, id);
  if (!m) not_found("Comune", id);
  if (!m->editable) throw Refusal{"Il comune " + m->comune + " non è modificabile"};
  return *m;
}

}  // namespace

// The id argument alone decides between update and insert; m.id and m.editable are not read. A
// stored municipality must pass locked_or_found, so one marked as not editable can't be changed
// through here.
void save_municipality(Database& db, std::optional<std::uint32_t> id, const Municipality& m) {
  if (blank(m.comune)) throw Refusal{"Il nome del comune non può essere vuoto"};
  for (const std::string* t : {&m.comune, &m.provincia, &m.regione, &m.cap, &m.cod_fisco, &m.provincia_e})
    check_length(*t);
  db.write([&] {
    if (id) locked_or_found(db, *id);
    // New municipalities are the users' own, so they stay editable.
    Statement q(db.sql(),
                id ? "UPDATE municipalities SET comune = ?, provincia = ?, regione = ?, cap = ?, "
                     "istat = ?, prefisso = ?, nazione = ?, cod_fisco = ?, provincia_e = ? WHERE id = ?"
                   : "INSERT INTO municipalities (comune, provincia, regione, cap, istat, prefisso, "
                     "nazione, cod_fisco, provincia_e, editable) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)");
    // Both statements take the same nine values in the same order, which lets these binds serve
    // either; the id is a tenth parameter that only the UPDATE has.
    q.bind(1, m.comune);
    q.bind(2, m.provincia);
    q.bind(3, m.regione);
    q.bind(4, m.cap);
    q.bind(5, m.istat);
    q.bind(6, m.prefisso);
    q.bind(7, m.nazione);
    q.bind(8, m.cod_fisco);
    q.bind(9, m.provincia_e);
    if (id) ids::bind(q, 10, *id);
    // Serves both cases, as a successful INSERT also reports one changed row.
    change(q);
  });
}

void delete_municipality(Database& db, std::uint32_t id, const InUseCheck& check) {
  db.write([&] {
    // Runs before the callback, so a missing or locked municipality is refused for that reason
    // whatever its use.
    locked_or_found(db, id);
    if (check) check(id);
    Statement q(db.sql(), "DELETE FROM municipalities WHERE id = ?");
    ids::bind(q, 1, id);
    change(q);
  });
}

// --- agents ---

std::vector<Agent> agents(Database& db, const std::string& search) {
  Statement q(db.sql(), std::string("SELECT ") + kAgentColumns + " FROM agents WHERE " +
                            contains("ragione_sociale") + " ORDER BY id");
  q.bind(1, search);
  std::vector<Agent> out;
  while (q.executeStep()) out.push_back(agent_row(q));
  return out;
}

std::optional<Agent> agent(Database& db, std::uint32_t id) {
  Statement q(db.sql(), std::string("SELECT ") + kAgentColumns + " FROM agents WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return agent_row(q);
}

// Replaces all fields of the agent at once: whatever the given struct leaves empty is stored
// empty, so a caller changing one field has to pass the others as they were read.
void save_agent(Database& db, std::optional<std::uint32_t> id, const Agent& a) {
  if (blank(a.ragione_sociale)) throw Refusal{"La ragione sociale non può essere vuota"};
  for (const std::string* t : {&a.ragione_sociale, &a.partita_iva, &a.codice_fiscale, &a.codice_sdi,
                               &a.indirizzo, &a.email, &a.pec, &a.tel1, &a.tel2})
    check_length(*t);
  db.write([&] {
    // The seat is optional, but one that is given must name a stored municipality. The test sits
    // inside db.write, next to the statement that stores the reference.
    if (a.sede && !exists(db, "municipalities", *a.sede)) not_found("Comune", *a.sede);
    if (id && !exists(db, "agents", *id)) not_found("Agente", *id);
    Statement q(db.sql(),
                id ? "UPDATE agents SET ragione_sociale = ?, codice = ?, sede = ?, reverse_charge = ?, "
                     "partita_iva = ?, codice_fiscale = ?, codice_sdi = ?, indirizzo = ?, email = ?, "
                     "pec = ?, tel1 = ?, tel2 = ? WHERE id = ?"
                   : "INSERT INTO agents (ragione_sociale, codice, sede, reverse_charge, partita_iva, "
                     "codice_fiscale, codice_sdi, indirizzo, email, pec, tel1, tel2) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    q.bind(1, a.ragione_sociale);
    q.bind(2, a.codice);
    // Without a seat, parameter 3 stays unbound and is stored as NULL; on an update this clears
    // the seat the agent had.
    if (a.sede) ids::bind(q, 3, *a.sede);
    q.bind(4, a.reverse_charge ? 1 : 0);
    const std::string* texts[] = {&a.partita_iva, &a.codice_fiscale, &a.codice_sdi, &a.indirizzo, &a.email,
                                  &a.pec,         &a.tel1,           &a.tel2};
    // The eight texts take parameters 5 to 12 in both statements, which leaves 13 for the id of
    // the UPDATE. A text added to the list shifts that number too.
    int index = 5;
    for (const std::string* t : texts) q.bind(index++, *t);
    if (id) ids::bind(q, 13, *id);
    change(q);
  });
}

// The lookup comes first so that the callback is asked only about an agent that exists.
void delete_agent(Database& db, std::uint32_t id, const InUseCheck& check) {
  db.write([&] {
    if (!exists(db, "agents", id)) not_found("Agente", id);
    if (check) check(id);
    Statement q(db.sql(), "DELETE FROM agents WHERE id = ?");
    ids::bind(q, 1, id);
    change(q);
  });
}

// --- payment methods ---

std::vector<PaymentMethod> payment_methods(Database& db) {
  Statement q(db.sql(), "SELECT id, metodo, codice, sigla FROM payment_methods ORDER BY id");
  std::vector<PaymentMethod> out;
  while (q.executeStep()) out.push_back(payment_method_row(q));
  return out;
}

std::optional<PaymentMethod> payment_method(Database& db, std::uint32_t id) {
  Statement q(db.sql(), "SELECT id, metodo, codice, sigla FROM payment_methods WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return payment_method_row(q);
}

// Only the method's name is required; the short code may be empty but has the same length limit.
// The three values share their places in both statements, and the id comes fourth in the update.
void save_payment_method(Database& db, std::optional<std::uint32_t> id, const PaymentMethod& m) {
  if (blank(m.metodo)) throw Refusal{"Il metodo non può essere vuoto"};
  check_length(m.metodo);
  check_length(m.sigla);
  db.write([&] {
    if (id && !exists(db, "payment_methods", *id)) not_found("Metodo di pagamento", *id);
    Statement q(db.sql(), id ? "UPDATE payment_methods SET metodo = ?, codice = ?, sigla = ? WHERE id = ?"
                             : "INSERT INTO payment_methods (metodo, codice, sigla) VALUES (?, ?, ?)");
    q.bind(1, m.metodo);
    q.bind(2, m.codice);
    q.bind(3, m.sigla);
    if (id) ids::bind(q, 4, *id);
    change(q);
  });
}

// Takes no in-use callback, unlike most deletions here, so a caller that has to keep a method in
// use must check before calling.
void delete_payment_method(Database& db, std::uint32_t id) {
  db.write([&] {
    Statement q(db.sql(), "DELETE FROM payment_methods WHERE id = ?");
    ids::bind(q, 1, id);
    if (q.exec() == 0) not_found("Metodo di pagamento", id);
  });
}

// --- commercial categories and subcategories ---

namespace {

CommercialSubcategoryRecord subcategory_row(Statement& q) {
  CommercialSubcategoryRecord s;
  s.id = ids::of(q.getColumn(0));
  s.category_id = ids::of(q.getColumn(1));
  s.name = q.getColumn(2).getString();
  s.discount_1 = q.getColumn(3).getDouble();
  s.discount_2 = q.getColumn(4).getDouble();
  s.discount_3 = q.getColumn(5).getDouble();
  s.agent_commission = q.getColumn(6).getDouble();
  return s;
}

std::vector<CommercialSubcategoryRecord> subcategory_rows(Statement& q) {
  std::vector<CommercialSubcategoryRecord> out;
  while (q.executeStep()) out.push_back(subcategory_row(q));
  return out;
}

// Holds the start of the query up to and including FROM, with a space at the end, so that each
// reader can append its own WHERE or ORDER BY. subcategory_row reads the columns by index.
constexpr const char* kSubcategoryColumns =
    "SELECT id, category_id, name, discount_1, discount_2, discount_3, agent_commission "
    "FROM commercial_subcategories ";

// The refusal for a blank name is the caller's, since it names the kind of record; the one for a
// long name is common to all.
void check_name(const std::string& name, const char* refusal) {
  if (blank(name)) throw Refusal{refusal};
  check_length(name);
}

// Inserts with `insert` or updates the row `id` with `update` (both bind their values from 1, the
// update its id last); returns the row's id.
template <typename Bind>
std::uint32_t upsert(Database& db, const std::string& table, std::optional<std::uint32_t> id,
                     const std::string& insert, const std::string& update, int value_count, Bind&& bind) {
  // Calls bind for either statement and then puts the id right after the values: with value_count
  // 2 it is parameter 3. value_count must be the number of values in the update; the insert may
  // take more, as save_named_list does.
  if (id) {
    if (!exists(db, table, *id)) entry_not_found(*id);
    Statement q(db.sql(), update);
    bind(q);
    ids::bind(q, value_count + 1, *id);
    change(q);
    return *id;
  }
  Statement q(db.sql(), insert);
  bind(q);
  q.exec();
  // The new id is read straight after the insert, before the caller runs further inserts on the
  // connection, which would replace it.
  return static_cast<std::uint32_t>(db.sql().getLastInsertRowid());
}

}  // namespace

std::vector<CommercialCategory> commercial_categories(Database& db) {
  Statement q(db.sql(), "SELECT id, name, image FROM commercial_categories ORDER BY id");
  std::vector<CommercialCategory> out;
  while (q.executeStep())
    out.push_back({ids::of(q.getColumn(0)), q.getColumn(1).getString(), q.getColumn(2).getString()});
  return out;
}

std::optional<CommercialCategory> commercial_category(Database& db, std::uint32_t id) {
  Statement q(db.sql(), "SELECT id, name, image FROM commercial_categories WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return CommercialCategory{ids::of(q.getColumn(0)), q.getColumn(1).getString(), q.getColumn(2).getString()};
}

std::uint32_t save_commercial_category(Database& db, std::optional<std::uint32_t> id,
                                       const CommercialCategory& category) {
  check_name(category.name, "Il nome della categoria non può essere vuoto");
  // Limits the image reference by its bytes, as size() counts them, and not by characters like
  // check_length.
  if (category.image.size() > 4096) throw Refusal{"Il riferimento dell'immagine è troppo lungo"};
  return db.write([&] {
    return upsert(db, "commercial_categories", id,
                  "INSERT INTO commercial_categories (name, image) VALUES (?, ?)",
                  "UPDATE commercial_categories SET name = ?, image = ? WHERE id = ?", 2, [&](Statement& q) {
                    q.bind(1, category.name);
                    q.bind(2, category.image);
                  });
  });
}

// Deletes a category together with its subcategories.
void delete_commercial_category(Database& db, std::uint32_t id, const InUseCheck& category_check,
                                const InUseCheck& subcategory_check) {
  db.write([&] {
    if (!exists(db, "commercial_categories", id)) entry_not_found(id);
    if (category_check) category_check(id);
    // All subcategories are asked about before the first DELETE, so one in use stops the whole
    // operation while the rows are still there.
    for (const CommercialSubcategoryRecord& s : commercial_subcategories(db, id))
      if (subcategory_check) subcategory_check(s.id);
    // The subcategories go before the category they refer to, so none is ever left with a category
    // that no longer exists.
    Statement subcategories(db.sql(), "DELETE FROM commercial_subcategories WHERE category_id = ?");
    ids::bind(subcategories, 1, id);
    subcategories.exec();
    Statement q(db.sql(), "DELETE FROM commercial_categories WHERE id = ?");
    ids::bind(q, 1, id);
    change(q);
  });
}

// An unknown category gives an empty list, the same as a category without subcategories.
std::vector<CommercialSubcategoryRecord> commercial_subcategories(Database& db, std::uint32_t category_id) {
  Statement q(db.sql(), std::string(kSubcategoryColumns) + "WHERE category_id = ? ORDER BY id");
  ids::bind(q, 1, category_id);
  return subcategory_rows(q);
}

std::vector<CommercialSubcategoryRecord> all_commercial_subcategories(Database& db) {
  // Ordering by category first keeps the rows of one category next to each other, so a caller can
  // group them in a single pass.
  Statement q(db.sql(), std::string(kSubcategoryColumns) + "ORDER BY category_id, id");
  return subcategory_rows(q);
}

std::optional<CommercialSubcategoryRecord> commercial_subcategory(Database& db, std::uint32_t id) {
  Statement q(db.sql(), std::string(kSubcategoryColumns) + "WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return subcategory_row(q);
}

// Checks in this order: the name, the four percentages, the category, and then for an update that
// the subcategory belongs to that category. Returns the id of the stored row, new or old.
std::uint32_t save_commercial_subcategory(Database& db, std::optional<std::uint32_t> id,
                                          const CommercialSubcategoryRecord& s) {
  check_name(s.name, "Il nome della sottocategoria non può essere vuoto");
  for (const double value : {s.discount_1, s.discount_2, s.discount_3, s.agent_commission}) {
    if (!percentage(value)) throw Refusal{"Sconti e provvigione devono essere numeri interi da 0 a 100"};
  }
  return db.write([&] {
    if (!exists(db, "commercial_categories", s.category_id)) not_found("Categoria", s.category_id);
    if (id) {
      // A subcategory stays in its category.
      const auto stored = commercial_subcategory(db, *id);
      // Only a stored row in another category is refused here. An id with no row passes this test
      // and is refused by upsert as not found.
      if (stored && stored->category_id != s.category_id)
        throw Refusal{"La sottocategoria " + std::to_string(*id) + " non appartiene alla categoria"};
    }
    return upsert(
        db, "commercial_subcategories", id,
        "INSERT INTO commercial_subcategories (category_id, name, discount_1, discount_2, discount_3, "
        "agent_commission) VALUES (?, ?, ?, ?, ?, ?)",
        "UPDATE commercial_subcategories SET category_id = ?, name = ?, discount_1 = ?, "
        "discount_2 = ?, discount_3 = ?, agent_commission = ? WHERE id = ?",
        6, [&](Statement& q) {
          ids::bind(q, 1, s.category_id);
          q.bind(2, s.name);
          q.bind(3, s.discount_1);
          q.bind(4, s.discount_2);
          q.bind(5, s.discount_3);
          q.bind(6, s.agent_commission);
        });
  });
}

void delete_commercial_subcategory(Database& db, std::uint32_t id, const InUseCheck& check) {
  db.write([&] {
    if (!exists(db, "commercial_subcategories", id)) entry_not_found(id);
    if (check) check(id);
    Statement q(db.sql(), "DELETE FROM commercial_subcategories WHERE id = ?");
    ids::bind(q, 1, id);
    change(q);
  });
}

// --- named lists ---

namespace {

int kind_number(NamedListKind kind) { return static_cast<int>(kind); }

// A list is known by its id and kind together: the id of an article list asked for as a customer
// list counts as missing. The functions on named lists and save_canvas rely on this to keep the
// kinds apart.
bool list_of_kind(Database& db, NamedListKind kind, std::uint32_t id) {
  Statement q(db.sql(), "SELECT 1 FROM named_lists WHERE id = ? AND kind = ?");
  ids::bind(q, 1, id);
  q.bind(2, kind_number(kind));
  return q.executeStep();
}

[[noreturn]] void list_not_found(std::uint32_t id) { not_found("Lista", id); }

}  // namespace

std::vector<LabelRow> named_lists(Database& db, NamedListKind kind) {
  Statement q(db.sql(), "SELECT id, name FROM named_lists WHERE kind = ? ORDER BY id");
  q.bind(1, kind_number(kind));
  std::vector<LabelRow> out;
  while (q.executeStep()) out.push_back({ids::of(q.getColumn(0)), q.getColumn(1).getString()});
  return out;
}

// Reads the name first and the members with a second statement, in the order of their stored
// positions, which is the order they were saved in.
std::optional<NamedList> named_list(Database& db, NamedListKind kind, std::uint32_t id) {
  Statement q(db.sql(), "SELECT name FROM named_lists WHERE id = ? AND kind = ?");
  ids::bind(q, 1, id);
  q.bind(2, kind_number(kind));
  if (!q.executeStep()) return std::nullopt;
  NamedList list{id, q.getColumn(0).getString(), {}};
  Statement members(db.sql(), "SELECT member_id FROM named_list_members WHERE list_id = ? ORDER BY position");
  ids::bind(members, 1, id);
  while (members.executeStep()) list.member_ids.push_back(ids::of(members.getColumn(0)));
  return list;
}

// Saves a list with its full set of members. They replace the stored ones, so leaving a member out
// removes it and an empty vector empties the list.
std::uint32_t save_named_list(Database& db, NamedListKind kind, std::optional<std::uint32_t> id,
                              const std::string& name, const std::vector<std::uint32_t>& member_ids,
                              const MemberCheck& known) {
  check_name(name, "Il nome della lista non può essere vuoto");
  std::set<std::uint32_t> seen;
  for (const std::uint32_t member : member_ids) {
    // insert reports false for an id already in the set, so the second occurrence is refused: 7,
    // 3, 7 stops at the last 7. The known callback must be given whenever there are members, as it
    // is called without a test.
    if (!seen.insert(member).second) throw Refusal{"Il membro " + std::to_string(member) + " è ripetuto"};
    if (!known(member)) throw Refusal{"Membro " + std::to_string(member) + " non trovato"};
  }
  return db.write([&] {
    if (id && !list_of_kind(db, kind, *id)) list_not_found(*id);
    const std::uint32_t list =
        upsert(db, "named_lists", id, "INSERT INTO named_lists (name, kind) VALUES (?, ?)",
               "UPDATE named_lists SET name = ? WHERE id = ?", 1, [&](Statement& q) {
                 q.bind(1, name);
                 // Only the INSERT has a kind; in the UPDATE the second parameter is the id, which
                 // upsert binds because value_count is 1. The kind of a stored list therefore
                 // never changes here.
                 if (!id) q.bind(2, kind_number(kind));
               });
    // The old members are cleared before the new ones are written, so positions start again from 0
    // without gaps: members 7, 3, 9 get 0, 1, 2. For a new list this deletes nothing.
    Statement clear(db.sql(), "DELETE FROM named_list_members WHERE list_id = ?");
    ids::bind(clear, 1, list);
    clear.exec();
    Statement add(db.sql(), "INSERT INTO named_list_members (list_id, position, member_id) VALUES (?, ?, ?)");
    int position = 0;
    for (const std::uint32_t member : member_ids) {
      ids::bind(add, 1, list);
      add.bind(2, position++);
      ids::bind(add, 3, member);
      add.exec();
      add.reset();
    }
    return list;
  });
}

void delete_named_list(Database& db, NamedListKind kind, std::uint32_t id) {
  db.write([&] {
    if (!list_of_kind(db, kind, id)) list_not_found(id);
    // DISTINCT counts canvases and not links, so the number in the refusal is right even if a
    // canvas were linked to the list more than once.
    Statement used(db.sql(), "SELECT count(DISTINCT canvas_id) FROM canvas_lists WHERE list_id = ?");
    ids::bind(used, 1, id);
    // The result needs no test: a count without GROUP BY gives exactly one row, with 0 when
    // nothing matches.
    used.executeStep();
    if (const auto canvases = used.getColumn(0).getInt64(); canvases > 0)
      throw Refusal{"La lista è usata da " + std::to_string(canvases) + " canvas"};
    Statement q(db.sql(), "DELETE FROM named_lists WHERE id = ?");
    ids::bind(q, 1, id);
    change(q);
  });
}

// --- canvases ---

namespace {

// Needs the database as well as the row, because the lists of each canvas come from a second
// statement; q stays on its row meanwhile, so canvases can go on stepping it.
Canvas canvas_row(Database& db, Statement& q) {
  Canvas c;
  c.id = ids::of(q.getColumn(0));
  c.name = q.getColumn(1).getString();
  c.start_date = static_cast<std::uint32_t>(q.getColumn(2).getInt64());
  c.end_date = static_cast<std::uint32_t>(q.getColumn(3).getInt64());
  c.discount = q.getColumn(4).getDouble();
  Statement lists(db.sql(),
                  "SELECT l.id, l.kind FROM canvas_lists AS c JOIN named_lists AS l ON l.id = c.list_id "
                  "WHERE c.canvas_id = ? ORDER BY c.position");
  ids::bind(lists, 1, c.id);
  while (lists.executeStep()) {
    // A canvas's links are stored in one sequence for both kinds, and the kind of each list
    // decides which vector it joins. Reading by position keeps the saved order within each vector.
    const bool customers = lists.getColumn(1).getInt() == kind_number(NamedListKind::customers);
    (customers ? c.customer_list_ids : c.article_list_ids).push_back(ids::of(lists.getColumn(0)));
  }
  return c;
}

constexpr const char* kCanvasColumns = "SELECT id, name, start_date, end_date, discount FROM canvases ";

}  // namespace

std::vector<Canvas> canvases(Database& db) {
  Statement q(db.sql(), std::string(kCanvasColumns) + "ORDER BY id");
  std::vector<Canvas> out;
  while (q.executeStep()) out.push_back(canvas_row(db, q));
  return out;
}

std::optional<Canvas> canvas(Database& db, std::uint32_t id) {
  Statement q(db.sql(), std::string(kCanvasColumns) + "WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return canvas_row(db, q);
}

// The date 0 stands for a missing date and is refused. Start and end may be the same day, as only
// an end before the start is refused.
std::uint32_t save_canvas(Database& db, std::optional<std::uint32_t> id, const Canvas& c) {
  check_name(c.name, "Il nome del canvas non può essere vuoto");
  if (!percentage(c.discount)) throw Refusal{"Lo sconto deve essere un numero intero da 0 a 100"};
  if (c.start_date == 0 || c.end_date == 0) throw Refusal{"Le date del canvas sono obbligatorie"};
  // Packed dates compare as the days they stand for.
  if (c.end_date < c.start_date) throw Refusal{"La data di fine precede la data di inizio"};
  return db.write([&] {
    std::set<std::uint32_t> seen;
    for (const auto& [lists, kind] : {std::pair{&c.customer_list_ids, NamedListKind::customers},
                                      std::pair{&c.article_list_ids, NamedListKind::articles}}) {
      for (const std::uint32_t list : *lists) {
        // Each list must exist with the kind of the vector it came in, so an article list among
        // the customer lists is refused as not found. A list given twice gets the same refusal,
        // because insert reports false for it.
        if (!list_of_kind(db, kind, list) || !seen.insert(list).second) list_not_found(list);
      }
    }
    const std::uint32_t canvas = upsert(
        db, "canvases", id, "INSERT INTO canvases (name, start_date, end_date, discount) VALUES (?, ?, ?, ?)",
        "UPDATE canvases SET name = ?, start_date = ?, end_date = ?, discount = ? WHERE id = ?", 4,
        [&](Statement& q) {
          q.bind(1, c.name);
          q.bind(2, static_cast<std::int64_t>(c.start_date));
          q.bind(3, static_cast<std::int64_t>(c.end_date));
          q.bind(4, c.discount);
        });
    // The links are replaced as a whole, as for the members of a named list: whatever the given
    // canvas no longer names is dropped.
    Statement clear(db.sql(), "DELETE FROM canvas_lists WHERE canvas_id = ?");
    ids::bind(clear, 1, canvas);
    clear.exec();
    Statement add(db.sql(), "INSERT INTO canvas_lists (canvas_id, position, list_id) VALUES (?, ?, ?)");
    // One counter runs over both vectors: two customer lists and one article list get positions 0,
    // 1 and 2. It must not restart between them if positions are to stay distinct within the
    // canvas.
    int position = 0;
    for (const auto* lists : {&c.customer_list_ids, &c.article_list_ids}) {
      for (const std::uint32_t list : *lists) {
        ids::bind(add, 1, canvas);
        add.bind(2, position++);
        ids::bind(add, 3, list);
        add.exec();
        add.reset();
      }
    }
    return canvas;
  });
}

// Needs no lookup first: a DELETE that changes no row means that the canvas is not there.
void delete_canvas(Database& db, std::uint32_t id) {
  db.write([&] {
    Statement q(db.sql(), "DELETE FROM canvases WHERE id = ?");
    ids::bind(q, 1, id);
    if (q.exec() == 0) entry_not_found(id);
  });
}

}  // namespace registries

}  // namespace peer::store
