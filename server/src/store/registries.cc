#include "store/registries.h"

#include <algorithm>
#include <cctype>

namespace peer::store {

namespace {

using SQLite::Statement;

// Table names come from these fixed lists, never from a caller.
const char* table_of(SimpleRegistry kind) {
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

bool exists(Database& db, const std::string& table, std::uint32_t id) {
  Statement q(db.sql(), "SELECT 1 FROM " + table + " WHERE id = ?");
  q.bind(1, static_cast<std::int64_t>(id));
  return q.executeStep();
}

// Runs a change to one row; a row that is not there is refused by the caller's message.
void change(Statement& q) {
  if (q.exec() != 1) throw Refusal{"the record changed meanwhile"};
}

std::uint32_t id_of(const SQLite::Column& c) { return static_cast<std::uint32_t>(c.getInt64()); }

// The paths are kept on each node (migration 0014): the ancestors' ids are its filter path less its own.
std::string tree_query(TreeRegistry kind, const std::string& where) {
  return std::string(
             "SELECT id, coalesce(parent_id, 0), name, label_path, "
             "substr(filter_path, 1, length(filter_path) - length('>' || id)) FROM ") +
         table_of(kind) + " " + where + " ORDER BY id";
}

// Every text of a registry is refused beyond what its input takes, before anything is written.
void check_length(const std::string& text) {
  std::size_t characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  if (characters > kMaximumTextCharacters) {
    throw Refusal{"Il testo non può superare " + std::to_string(kMaximumTextCharacters) + " caratteri"};
  }
}

TreeNode tree_row(Statement& q) {
  return {id_of(q.getColumn(0)), id_of(q.getColumn(1)), q.getColumn(2).getString(),
          q.getColumn(3).getString(), q.getColumn(4).getString()};
}

constexpr const char* kMunicipalityColumns =
    "id, comune, provincia, regione, cap, istat, prefisso, nazione, cod_fisco, provincia_e, editable";

Municipality municipality_row(Statement& q) {
  Municipality m;
  m.id = id_of(q.getColumn(0));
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

constexpr const char* kAgentColumns =
    "id, ragione_sociale, codice, sede, reverse_charge, partita_iva, codice_fiscale, codice_sdi, indirizzo, "
    "email, pec, tel1, tel2";

Agent agent_row(Statement& q) {
  Agent a;
  a.id = id_of(q.getColumn(0));
  a.ragione_sociale = q.getColumn(1).getString();
  a.codice = q.getColumn(2).getInt64();
  if (!q.getColumn(3).isNull()) a.sede = id_of(q.getColumn(3));
  a.reverse_charge = q.getColumn(4).getInt() != 0;
  std::string* texts[] = {&a.partita_iva, &a.codice_fiscale, &a.codice_sdi, &a.indirizzo, &a.email,
                          &a.pec,         &a.tel1,           &a.tel2};
  int column = 5;
  for (std::string* t : texts) *t = q.getColumn(column++).getString();
  return a;
}

PaymentMethod payment_method_row(Statement& q) {
  return {id_of(q.getColumn(0)), q.getColumn(1).getString(), q.getColumn(2).getInt64(),
          q.getColumn(3).getString()};
}

void bind_id(Statement& q, int index, std::uint32_t id) { q.bind(index, static_cast<std::int64_t>(id)); }

}  // namespace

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
  while (q.executeStep()) out.push_back({id_of(q.getColumn(0)), q.getColumn(1).getString()});
  return out;
}

std::optional<std::string> simple_entry(Database& db, SimpleRegistry kind, std::uint32_t id) {
  Statement q(db.sql(), std::string("SELECT value FROM ") + table_of(kind) + " WHERE id = ?");
  bind_id(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn(0).getString();
}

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
      bind_id(q, 2, *id);
      change(q);
    } else {
      Statement q(db.sql(), "INSERT INTO " + t + " (value) VALUES (?)");
      q.bind(1, value);
      q.exec();
    }
  });
}

void delete_simple(Database& db, SimpleRegistry kind, std::uint32_t id) {
  db.write([&] {
    Statement q(db.sql(), std::string("DELETE FROM ") + table_of(kind) + " WHERE id = ?");
    bind_id(q, 1, id);
    if (q.exec() == 0) entry_not_found(id);
  });
}

// --- tree registries ---

std::vector<TreeNode> tree(Database& db, TreeRegistry kind, const std::string& search) {
  Statement q(db.sql(), tree_query(kind, "WHERE " + contains("name")));
  q.bind(1, search);
  std::vector<TreeNode> out;
  while (q.executeStep()) out.push_back(tree_row(q));
  return out;
}

std::optional<TreeNode> tree_node(Database& db, TreeRegistry kind, std::uint32_t id) {
  Statement q(db.sql(), tree_query(kind, "WHERE id = ?"));
  bind_id(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return tree_row(q);
}

void insert_tree(Database& db, TreeRegistry kind, std::uint32_t parent_id, const std::string& name) {
  if (blank(name)) throw Refusal{"Il nome non può essere vuoto"};
  check_length(name);
  const std::string t = table_of(kind);
  db.write([&] {
    if (parent_id != 0) {
      Statement parent(db.sql(), "SELECT depth FROM " + t + " WHERE id = ?");
      bind_id(parent, 1, parent_id);
      if (!parent.executeStep()) entry_not_found(parent_id);
      if (parent.getColumn(0).getInt() >= kMaximumTreeDepth) {
        throw Refusal{"Un albero non può avere più di " + std::to_string(kMaximumTreeDepth) + " livelli"};
      }
    }
    Statement q(db.sql(), "INSERT INTO " + t + " (parent_id, name) VALUES (?, ?)");
    if (parent_id != 0) bind_id(q, 1, parent_id);
    q.bind(2, name);
    q.exec();
  });
}

void rename_tree(Database& db, TreeRegistry kind, std::uint32_t id, const std::string& name) {
  if (blank(name)) throw Refusal{"Il nome non può essere vuoto"};
  check_length(name);
  db.write([&] {
    Statement q(db.sql(), std::string("UPDATE ") + table_of(kind) + " SET name = ? WHERE id = ?");
    q.bind(1, name);
    bind_id(q, 2, id);
    if (q.exec() == 0) entry_not_found(id);
  });
}

void delete_tree(Database& db, TreeRegistry kind, std::uint32_t id, const InUseCheck& check) {
  const std::string t = table_of(kind);
  db.write([&] {
    if (!exists(db, t, id)) entry_not_found(id);
    Statement children(db.sql(), "SELECT 1 FROM " + t + " WHERE parent_id = ? LIMIT 1");
    bind_id(children, 1, id);
    if (children.executeStep()) throw Refusal{"Il nodo ha dei sottonodi: eliminarli prima"};
    if (check) check(id);
    Statement q(db.sql(), "DELETE FROM " + t + " WHERE id = ?");
    bind_id(q, 1, id);
    change(q);
  });
}

// --- municipalities ---

std::vector<Municipality> municipalities(Database& db, const std::string& search) {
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
  bind_id(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return municipality_row(q);
}

namespace {

Municipality locked_or_found(Database& db, std::uint32_t id) {
  const auto m = municipality(db, id);
  if (!m) not_found("Comune", id);
  if (!m->editable) throw Refusal{"Il comune " + m->comune + " non è modificabile"};
  return *m;
}

}  // namespace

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
    q.bind(1, m.comune);
    q.bind(2, m.provincia);
    q.bind(3, m.regione);
    q.bind(4, m.cap);
    q.bind(5, m.istat);
    q.bind(6, m.prefisso);
    q.bind(7, m.nazione);
    q.bind(8, m.cod_fisco);
    q.bind(9, m.provincia_e);
    if (id) bind_id(q, 10, *id);
    change(q);
  });
}

void delete_municipality(Database& db, std::uint32_t id, const InUseCheck& check) {
  db.write([&] {
    locked_or_found(db, id);
    if (check) check(id);
    Statement q(db.sql(), "DELETE FROM municipalities WHERE id = ?");
    bind_id(q, 1, id);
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
  bind_id(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return agent_row(q);
}

void save_agent(Database& db, std::optional<std::uint32_t> id, const Agent& a) {
  if (blank(a.ragione_sociale)) throw Refusal{"La ragione sociale non può essere vuota"};
  for (const std::string* t : {&a.ragione_sociale, &a.partita_iva, &a.codice_fiscale, &a.codice_sdi,
                               &a.indirizzo, &a.email, &a.pec, &a.tel1, &a.tel2})
    check_length(*t);
  db.write([&] {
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
    if (a.sede) bind_id(q, 3, *a.sede);
    q.bind(4, a.reverse_charge ? 1 : 0);
    const std::string* texts[] = {&a.partita_iva, &a.codice_fiscale, &a.codice_sdi, &a.indirizzo, &a.email,
                                  &a.pec,         &a.tel1,           &a.tel2};
    int index = 5;
    for (const std::string* t : texts) q.bind(index++, *t);
    if (id) bind_id(q, 13, *id);
    change(q);
  });
}

void delete_agent(Database& db, std::uint32_t id, const InUseCheck& check) {
  db.write([&] {
    if (!exists(db, "agents", id)) not_found("Agente", id);
    if (check) check(id);
    Statement q(db.sql(), "DELETE FROM agents WHERE id = ?");
    bind_id(q, 1, id);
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
  bind_id(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return payment_method_row(q);
}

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
    if (id) bind_id(q, 4, *id);
    change(q);
  });
}

void delete_payment_method(Database& db, std::uint32_t id) {
  db.write([&] {
    Statement q(db.sql(), "DELETE FROM payment_methods WHERE id = ?");
    bind_id(q, 1, id);
    if (q.exec() == 0) not_found("Metodo di pagamento", id);
  });
}

}  // namespace registries

}  // namespace peer::store
