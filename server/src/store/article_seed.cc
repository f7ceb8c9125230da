/*
 * Fills the database with demo articles, their bills of materials and their stock, from the
 * document's "article_catalog" recipe. seed_articles generates the catalog, drops the secondary
 * indexes, runs one Seeder and builds the indexes again. The Seeder's steps have a fixed order:
 * named articles are picked first, article rows store the minimums that the stock step reads, and
 * receipts look at the totals the opening count left. Its random choices share one generator, so
 * adding, removing or moving a draw changes what comes after it. Stock movements go through
 * LedgerWriter.
 */
#include "store/article_seed.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/demo_catalog.h"
#include "store/database.h"
#include "store/stock_ledger.h"

namespace peer::store {

namespace {

using nlohmann::json;
using SQLite::Statement;

// Quantities count thousandths (the data set's quantity scale).
constexpr std::int64_t kUnit = 1000;
// Location ids in the opening count run from 1 up to this number.
constexpr std::uint32_t kLocations = 6;
// The opening count: 2 January 2026, 08:00 UTC.
constexpr std::int64_t kOpeningMs = 1767340800000;
constexpr std::int64_t kDayMs = 86400000;

// Classification leaves by what the articles on them are.
enum class Kind { raw, packaging, semi, cosmetic, supplement, household, spare };

// The first three tests check only an upper bound and so depend on their order: 20 fails the first
// and is packaging by the second. Ids in the gaps, such as 31, 37 or 42, and those above 44 end up
// as household.
Kind kind_of(const app::DemoArticle& a) {
  const std::uint32_t c = a.classification_id;
  if (c <= 12) return Kind::raw;
  if (c <= 25) return Kind::packaging;
  if (c <= 30) return Kind::semi;
  if (c >= 33 && c <= 36) return Kind::supplement;
  if (c >= 38 && c <= 40) return Kind::cosmetic;
  if (c == 41) return Kind::supplement;
  if (c >= 43 && c <= 44) return Kind::spare;
  return Kind::household;
}

// Draws use the engine's raw numbers and not the standard distributions, whose results are left to
// each library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // Gives 0 to n - 1. For n = 0 it returns 0 and takes no number from the engine, so later draws
  // do not move.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(engine_() % n); }
  // The top 53 bits are what a double holds exactly; divided by 2 to the 53rd they give a value
  // from 0 up to, but not including, 1.
  double unit() { return static_cast<double>(engine_() >> 11) / 9007199254740992.0; }
  double between(double low, double high) { return low + (high - low) * unit(); }

 private:
  std::mt19937_64 engine_;
};

double cents(double euro) { return std::round(euro * 100.0) / 100.0; }

// The number before `unit` in a text ("Flacone airless 50 ml" -> 50), 0 when there is none.
std::int64_t number_before(const std::string& text, const std::string& unit) {
  const std::size_t at = text.find(" " + unit);
  if (at == std::string::npos || at == 0) return 0;
  std::size_t start = at;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])) != 0) --start;
  // Without digits before the unit the text would be empty, and stoll throws on that.
  if (start == at) return 0;
  return std::stoll(text.substr(start, at - start));
}

// A search backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

const json& response_rows(const json& document, const char* path) {
  // The function returns a reference, so the empty result has to outlive the call. Callers can
  // loop over it without checking for a missing path.
  static const json none = json::array();
  const auto responses = document.find("responses");
  if (responses == document.end() || !responses->is_object()) return none;
  const auto rows = responses->find(path);
  return rows == responses->end() || !rows->is_array() ? none : *rows;
}

// The quality-control pairs of an article of each kind.
std::string quality_parameters(Kind kind, Random& random) {
  std::vector<std::pair<const char*, const char*>> pairs;
  switch (kind) {
    case Kind::cosmetic:
      pairs = {{"pH", "5,0 - 6,5"},
               {"Viscosità", "8.000 - 14.000 mPa·s"},
               {"Aspetto", "omogeneo, senza grumi"},
               {"Carica microbica", "< 100 UFC/g"}};
      break;
    case Kind::supplement:
      pairs = {{"Peso medio", "± 5%"},
               {"Disgregazione", "< 30 minuti"},
               {"Umidità", "< 5%"},
               {"Titolo principio attivo", "95 - 105%"}};
      break;
    case Kind::household:
      pairs = {{"pH", "7,0 - 9,5"}, {"Densità", "1,00 - 1,05 g/ml"}, {"Colore", "conforme allo standard"}};
      break;
    case Kind::semi:
      pairs = {
          {"Aspetto", "conforme allo standard"}, {"Umidità", "< 3%"}, {"Carica microbica", "< 1.000 UFC/g"}};
      break;
    case Kind::raw:
      pairs = {{"Identificazione", "conforme al certificato"}, {"Titolo", "≥ 98%"}};
      break;
    default:
      // Packaging and spare parts leave before the draw below, so they use up no random number.
      return "[]";
  }
  // Takes at least two pairs and at most the whole list: four pairs give 2, 3 or 4, and two pairs
  // give 2.
  const std::size_t n = 2 + random.below(pairs.size() - 1);
  // The JSON text is put together by hand without escaping, so the texts above must hold no quotes
  // or backslashes. One pair looks like ["pH", "5,0 - 6,5"].
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i)
    out.append(i == 0 ? "[\"" : ", [\"")
        .append(pairs[i].first)
        .append("\", \"")
        .append(pairs[i].second)
        .append("\"]");
  return out + "]";
}

// Looks up articles by the letters that open their code. An unknown prefix gives a shared empty
// list, so the returned reference stays valid.
struct Families {
  std::map<std::string, std::vector<std::uint32_t>> by_prefix;  // article ids by code prefix
  const std::vector<std::uint32_t>& of(const std::string& prefix) const {
    static const std::vector<std::uint32_t> none;
    const auto it = by_prefix.find(prefix);
    return it == by_prefix.end() ? none : it->second;
  }
};

// Cuts the code at its first digit, so "PFV001" gives "PFV"; a code without digits comes back
// whole.
std::string prefix_of(const std::string& code) {
  std::size_t end = 0;
  while (end < code.size() && std::isdigit(static_cast<unsigned char>(code[end])) == 0) ++end;
  return code.substr(0, end);
}

// One component of a bill, its quantity in thousandths of the component's unit. An article id of 0
// stands for a component that was not found, and add_bill leaves it out.
struct Line {
  std::uint32_t article_id;
  std::int64_t quantity;
};

// Meant for one run over one database: bill positions and the random state carry on from step to
// step. It keeps references to the database and the catalog, which have to outlive it.
class Seeder {
 public:
  Seeder(SQLite::Database& db, const app::DemoCatalog& catalog, std::uint64_t seed)
      : db_(db), catalog_(catalog), random_(seed ^ 0x5eed'a27c'1e5ull) {
    // Ids are added in catalog order, which is why first() finds the earliest matching article.
    for (const app::DemoArticle& a : catalog.articles())
      families_.by_prefix[prefix_of(a.code)].push_back(a.id);
  }

  void run(const json& document) {
    // Rows are objects keyed by column number as text: "0" is the id and "1" the name. A row
    // lacking either makes at() throw.
    for (const json& row : response_rows(document, "fornitori_select::get_fornitori"))
      supplier_names_[row.at("0").get<std::uint32_t>()] = row.at("1").get<std::string>();
    for (const json& row : response_rows(document, "articoli_select::get_sottocategorie_commerciali"))
      subcategory_parent_[row.at("0").get<std::uint32_t>()] = row.at("1").get<std::uint32_t>();
    // This comes first because the later steps read the ids and descriptions it sets.
    showcase();
    articles();
    bills();
    stock();
  }

 private:
  // The id has to be in the catalog, as the pointer is followed unchecked. Ids come from the
  // catalog's own lists, and callers sort out 0 beforehand.
  const app::DemoArticle& article(std::uint32_t id) const { return *catalog_.find(id); }

  // Returns 0 when no article has the prefix, without taking a random number.
  std::uint32_t any(const std::string& prefix) {
    const auto& ids = families_.of(prefix);
    return ids.empty() ? 0 : ids[random_.below(ids.size())];
  }

  // Returns the earliest article whose description starts and continues as asked, or 0. An empty
  // `contains` is found in any text, so leaving it out adds no condition.
  std::uint32_t first(const std::string& prefix, const std::string& start,
                      const std::string& contains = "") const {
    for (const std::uint32_t id : families_.of(prefix)) {
      const std::string& d = article(id).description;
      if (starts_with(d, start) && d.find(contains) != std::string::npos) return id;
    }
    return 0;
  }

  // The articles the screens and their tests name.
  void showcase() {
    // The space before 50 matters: without it "150 ml" would match as well.
    cream_ = first("PFV", "Crema viso idratante", " 50 ml");
    glycerin_ = first("BCO", "Glicerina vegetale");
    // Only the stored description changes. The catalog keeps its text, which first() and the
    // extended description go on using.
    if (cream_ != 0) descriptions_[cream_] = "Crema viso idratante 50 ml";
    if (glycerin_ != 0) descriptions_[glycerin_] = "Glicerina vegetale";
    // One stored parameter text that is not JSON: the form shows an empty grid for it.
    malformed_ = first("PFO", "Crema corpo nutriente");
  }

  void articles() {
    Statement insert(
        db_,
        "INSERT INTO articles (id, code, description, extended_description, quality_control_parameters, "
        "minimum_stock, minimum_order_quantity, target_quantity, bottle_size, pieces_per_blister, "
        "packages_per_pallet, taxable_list_price, minimum_taxable_sale_price, "
        "minimum_taxable_transfer_price, "
        "minimum_promotional_taxable_transfer_price, unit_cost, article_category_id, article_line_id, "
        "ordering_supplier_id, unit_of_measure_id, classification_id, commercial_category_id, "
        "commercial_subcategory_id, reorder_days, quality_control_type, intended_for_sale, private_label) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement link(db_,
                   "INSERT INTO article_suppliers (article_id, supplier_id, supplier_code, position) "
                   "VALUES (?, ?, ?, ?)");
    for (const app::DemoArticle& a : catalog_.articles()) {
      const Kind kind = kind_of(a);
      const bool pieces = a.unit_id == 1 || a.unit_id == 7;
      // Pieces get a minimum of 500 to 20,400 in steps of 100, other units 20 to 315 in steps of
      // 5. A draw of 3 for pieces gives 800, stored as 800000 thousandths.
      const std::int64_t minimum = (pieces ? 500 + 100 * static_cast<std::int64_t>(random_.below(200))
                                           : 20 + 5 * static_cast<std::int64_t>(random_.below(60))) *
                                   kUnit;
      const auto description = descriptions_.find(a.id);
      const bool for_sale = kind == Kind::cosmetic || kind == Kind::supplement || kind == Kind::household;
      // Articles not for sale get a price of 0 and take no draw. A cost of 10.00 with a factor of
      // 2.5 lists at 25.00, and the three lower prices bound below become 20.00, 17.50 and 15.00.
      const double list = for_sale ? cents(a.unit_cost * random_.between(2.2, 3.6)) : 0.0;
      // Drawn for the malformed article too and replaced afterwards, so the special case does not
      // shift later draws.
      std::string parameters = quality_parameters(kind, random_);
      if (a.id == malformed_) parameters = "[[\"pH\", \"5,5\"], [\"Viscosità\"";
      // The running index ties the binds to the column list of the INSERT: a new column needs its
      // bind at the same place in this sequence.
      int i = 1;
      insert.bind(i++, static_cast<std::int64_t>(a.id));
      insert.bind(i++, a.code);
      insert.bind(i++, description == descriptions_.end() ? a.description : description->second);
      insert.bind(i++,
                  for_sale ? a.description + ". Prodotto dello stabilimento, confezionato in Italia." : "");
      insert.bind(i++, parameters);
      insert.bind(i++, minimum);
      insert.bind(i++, minimum / 2);
      insert.bind(i++, minimum * 2);
      // A description with "50 ml" is stored as 50000; one without a number before "ml" gives 0.
      insert.bind(i++, (kind == Kind::cosmetic || kind == Kind::household)
                           ? number_before(a.description, "ml") * kUnit
                           : 0);
      insert.bind(i++, kind == Kind::supplement ? 10 * kUnit : 0);
      insert.bind(i++, for_sale ? static_cast<std::int64_t>(40 + 10 * random_.below(8)) * kUnit : 0);
      insert.bind(i++, list);
      insert.bind(i++, cents(list * 0.8));
      insert.bind(i++, cents(list * 0.7));
      insert.bind(i++, cents(list * 0.6));
      insert.bind(i++, a.unit_cost);
      insert.bind(i++, static_cast<std::int64_t>(a.category_id));
      if (a.line_id) {
        insert.bind(i++, static_cast<std::int64_t>(*a.line_id));
      } else {
        // Binding an index without a value stores NULL. The index still has to advance, or the
        // binds after it would land one column early.
        insert.bind(i++);
      }
      if (a.supplier_ids.empty()) {
        insert.bind(i++);
      } else {
        insert.bind(i++, static_cast<std::int64_t>(a.supplier_ids.front()));
      }
      insert.bind(i++, static_cast<std::int64_t>(a.unit_id));
      insert.bind(i++, static_cast<std::int64_t>(a.classification_id));
      // A subcategory whose parent is unknown is stored as 0 together with its category, so the
      // two columns do not disagree.
      const std::uint32_t subcategory = a.commercial_subcategory_id.value_or(0);
      const auto parent = subcategory_parent_.find(subcategory);
      insert.bind(i++, static_cast<std::int64_t>(parent == subcategory_parent_.end() ? 0 : parent->second));
      insert.bind(i++, static_cast<std::int64_t>(parent == subcategory_parent_.end() ? 0 : subcategory));
      // Purchased articles get 7, 14, 21 or 28 days; without a supplier the value is 0 and nothing
      // is drawn.
      insert.bind(i++, static_cast<std::int64_t>(a.supplier_ids.empty() ? 0 : 7 + 7 * random_.below(4)));
      insert.bind(i++, kind == Kind::cosmetic || kind == Kind::supplement || kind == Kind::household ? 2
                       : kind == Kind::semi || kind == Kind::raw                                     ? 1
                                                                                                     : 0);
      insert.bind(i++, for_sale ? 1 : 0);
      insert.bind(i++, a.line_id && *a.line_id == 6 ? 1 : 0);
      insert.exec();
      // A statement that has run must be reset before it can be bound again. Old values survive a
      // reset, which is why the NULL columns are bound explicitly for each article.
      insert.reset();
      for (std::size_t s = 0; s < a.supplier_ids.size(); ++s) {
        const std::uint32_t supplier = a.supplier_ids[s];
        link.bind(1, static_cast<std::int64_t>(a.id));
        link.bind(2, static_cast<std::int64_t>(supplier));
        link.bind(3, "F" + std::to_string(supplier) + "-" + a.code);
        // Keeps the catalog's supplier order; position 0 is the supplier stored above as the
        // ordering supplier.
        link.bind(4, static_cast<std::int64_t>(s));
        link.exec();
        link.reset();
      }
    }
  }

  std::vector<Line> packaging_of(Kind kind) {
    std::vector<Line> out;
    if (kind == Kind::supplement) {
      const std::uint32_t semi = any(random_.below(2) == 0 ? "CPS" : "CPR");
      // Thirty capsules or tablets go into one finished piece.
      out.push_back({semi, 30 * kUnit});
      out.push_back({any(random_.below(2) == 0 ? "FLA" : "BLI"), random_.below(2) == 0 ? kUnit : 12});
      out.push_back({any("TAP"), kUnit});
      out.push_back({any("AST"), kUnit});
      out.push_back({any("FOG"), kUnit});
    } else {
      // The bulk for one piece is 50 to 400 thousandths of its unit, in steps of 50.
      out.push_back({any("BUL"), 50 + 50 * static_cast<std::int64_t>(random_.below(8))});
      out.push_back({any("FLA"), kUnit});
      out.push_back({any("TAP"), kUnit});
      if (kind == Kind::cosmetic) out.push_back({any("AST"), kUnit});
    }
    out.push_back({any("ETI"), kUnit});
    return out;
  }

  std::vector<Line> ingredients_of(const std::string& prefix) {
    // A source listed more than once is drawn anew each time, so a bill may name the same article
    // twice. A prefix not listed here leaves the sources empty, and its bill gets no lines.
    std::vector<std::string> sources;
    if (prefix == "BUL") sources = {"BCO", "BCO", "BCO", "EST", "ARO", "COL"};
    if (prefix == "MSC") sources = {"VIT", "MIN", "EST", "ECC", "ARO", "LUB"};
    if (prefix == "CPS") sources = {"MSC", "ECC", "LUB"};
    if (prefix == "CPR") sources = {"MSC", "CAV"};
    std::vector<Line> out;
    std::int64_t left = kUnit;  // per kilogram or per piece of the semi-finished good
    for (std::size_t k = 0; k < sources.size(); ++k) {
      const bool last = k + 1 == sources.size();
      // Each source but the last takes 20 to 59 percent of what is left, and at least 5; the last
      // takes the remainder, so the shares add up to 1000. Shares of 40 and then 50 percent take
      // 400 and 300 and leave 300 for the rest.
      const std::int64_t share =
          last ? left
               : std::max<std::int64_t>(5, left * static_cast<std::int64_t>(20 + random_.below(40)) / 100);
      left -= share;
      // Capsules take one shell each; tablets and capsules hold a fraction of a gram of mixture.
      std::int64_t quantity = share;
      if (sources[k] == "CAV") quantity = kUnit;
      if (prefix == "CPS" || prefix == "CPR") quantity = std::max<std::int64_t>(1, share / 1000);
      out.push_back({any(sources[k]), quantity});
    }
    return out;
  }

  void add_bill(std::uint32_t article_id, const std::string& name, const std::vector<Line>& lines) {
    bom_.bind(1, static_cast<std::int64_t>(article_id));
    // An article's counter starts at 0 on first use, so its first bill has position 0 and a second
    // one position 1.
    bom_.bind(2, static_cast<std::int64_t>(positions_[article_id]++));
    bom_.bind(3, name);
    bom_.exec();
    bom_.reset();
    // Has to be read before the lines go in, since each insert into a table with row ids replaces
    // the value.
    const std::int64_t bom_id = db_.getLastInsertRowid();
    std::int64_t position = 0;
    for (const Line& l : lines) {
      // Leaves out components that were not found and any line that names the article itself. The
      // position advances only for lines written, so it has no gaps.
      if (l.article_id == 0 || l.article_id == article_id) continue;
      line_.bind(1, bom_id);
      line_.bind(2, position++);
      line_.bind(3, static_cast<std::int64_t>(l.article_id));
      line_.bind(4, static_cast<std::int64_t>(article(l.article_id).unit_id));
      line_.bind(5, l.quantity);
      line_.exec();
      line_.reset();
    }
  }

  void bills() {
    // Semi-finished goods are made of raw materials and finished goods of semi-finished ones, never the
    // other way, so no bill reaches its own article.
    if (cream_ != 0) {
      // This bill is built from fixed lookups and takes no random draws. The quantity 50 is 0.05
      // of the bulk's unit, in step with the 50 ml bottle.
      add_bill(cream_, "Distinta principale",
               {{first("BUL", "Bulk crema viso idratante"), 50},
                {first("FLA", "Flacone airless", " 50 ml"), kUnit},
                {first("TAP", "Pompa dosatrice"), kUnit},
                {first("AST", "Astuccio"), kUnit},
                {first("ETI", "Etichetta"), kUnit}});
    }
    for (const app::DemoArticle& a : catalog_.articles()) {
      // Its bill is already written; going on would add a second, random one.
      if (a.id == cream_) continue;
      const Kind kind = kind_of(a);
      const std::string prefix = prefix_of(a.code);
      // Raw materials, packaging and spare parts match neither branch and get no bill.
      if (kind == Kind::semi) {
        add_bill(a.id, "Formula", ingredients_of(prefix));
      } else if (kind == Kind::cosmetic || kind == Kind::supplement || kind == Kind::household) {
        add_bill(a.id, "Distinta principale", packaging_of(kind));
        // Some finished goods also have a second packaging, for the display box.
        if (random_.below(5) == 0)
          add_bill(a.id, "Confezione espositore", {{any("CAR"), 25}, {any("ETI"), kUnit}});
      }
    }
  }

  void stock() {
    std::vector<std::uint32_t> ids;
    for (const app::DemoArticle& a : catalog_.articles()) {
      // The named articles stay out of the shuffled sets, so none of the zero, below-minimum or
      // open-order cases can fall on them.
      if (a.id != cream_ && a.id != glycerin_) ids.push_back(a.id);
    }
    // A seeded shuffle picks the articles of each set; the two named articles keep their stock.
    for (std::size_t i = ids.size(); i > 1; --i) std::swap(ids[i - 1], ids[random_.below(i)]);
    // Of ten thousand: 200 at zero without movements, 300 below their minimum, 400 with open orders.
    const std::size_t all = catalog_.articles().size();
    // The sets are ranges of the shuffled list, and the limits keep them inside it in a small
    // catalog. With ten thousand articles, places 0 to 199 are at zero, 200 to 499 below their
    // minimum and 200 to 599 have open orders.
    const std::size_t zero = std::min(ids.size(), all * 2 / 100);
    const std::size_t below = std::min(ids.size() - zero, all * 3 / 100);
    const std::size_t ordered = std::min(ids.size() - zero, all * 4 / 100);

    Statement minimum(db_, "SELECT minimum_stock FROM articles WHERE id = ?");
    Statement no_minimum(db_,
                         "UPDATE articles SET minimum_stock = 0, minimum_order_quantity = 0 WHERE id = ?");
    Statement order(db_, "INSERT INTO stock_totals (article_id, ordered_quantity) VALUES (?, ?)");
    // One operation gathers the opening movements of all stocked articles and is recorded once,
    // after the loop.
    Operation opening;
    opening.key = {1, OperationKind::manual_adjustment};
    opening.effective_at_ms = kOpeningMs;
    opening.notes = "Inventario di apertura";
    for (std::size_t k = 0; k < ids.size(); ++k) {
      const std::uint32_t id = ids[k];
      // Clearing the minimum keeps an article without stock from counting as below its minimum.
      // The article gets no opening movement and no open order.
      if (k < zero) {
        no_minimum.bind(1, static_cast<std::int64_t>(id));
        no_minimum.exec();
        no_minimum.reset();
        continue;
      }
      minimum.bind(1, static_cast<std::int64_t>(id));
      // A row is there for every id, because articles() has stored the whole catalog.
      minimum.executeStep();
      const std::int64_t least = minimum.getColumn(0).getInt64();
      minimum.reset();
      const double factor = k < zero + below ? random_.between(0.1, 0.9) : random_.between(1.2, 4.0);
      // Rounds down to whole units but never below one: 800000 times 0.5555 is 444400 and becomes
      // 444000.
      const std::int64_t quantity = std::max<std::int64_t>(
          kUnit, static_cast<std::int64_t>(static_cast<double>(least) * factor) / kUnit * kUnit);
      // Most stock sits in the first location; some articles are split over up to all six.
      const std::uint32_t parts = 1 + static_cast<std::uint32_t>(random_.below(kLocations));
      std::int64_t left = quantity;
      for (std::uint32_t p = 1; p <= parts; ++p) {
        // Each location but the last takes half of what is left, in whole units, and the last
        // takes the rest. Seven units over three locations split into 3, 2 and 2.
        const std::int64_t share = p == parts ? left : left / 2 / kUnit * kUnit;
        left -= share;
        // Half of a single unit rounds down to 0, and such a location gets no movement; the unit
        // moves on to the last one.
        if (share != 0) opening.movements.push_back({id, p, share, std::nullopt});
      }
      // Open orders: most of the below-minimum articles, then others.
      if (k < zero + ordered) {
        // This row goes in before the opening operation is recorded, so the ledger then meets
        // articles that already have a totals row.
        order.bind(1, static_cast<std::int64_t>(id));
        order.bind(2, std::max<std::int64_t>(kUnit, static_cast<std::int64_t>(static_cast<double>(least) *
                                                                              random_.between(0.5, 2.0)) /
                                                        kUnit * kUnit));
        order.exec();
        order.reset();
      }
    }
    // The named articles get a fixed 800 units in location 1, without a draw.
    for (const std::uint32_t id : {cream_, glycerin_}) {
      if (id != 0) opening.movements.push_back({id, 1, 800 * kUnit, std::nullopt});
    }
    if (!opening.movements.empty()) writer_.record(opening);
    // Receipts follow the opening count because above_minimum reads the totals it produces.
    receipts();
  }

  void receipts() {
    // One counter serves both groups of receipts, so their ids do not repeat. The opening
    // operation also has id 1, but its kind sets its key apart.
    std::uint64_t next_id = 1;
    // Records one receipt into location 1 from a supplier picked at random. The article must have
    // a supplier, which both callers check first, and the unit cost varies by up to ten percent
    // around the catalog's.
    auto receive = [&](std::uint32_t article_id, std::int64_t at_ms, std::int64_t quantity) {
      const app::DemoArticle& a = article(article_id);
      Operation op;
      op.key = {next_id++, OperationKind::supplier_receipt};
      op.effective_at_ms = at_ms;
      op.supplier_id = a.supplier_ids[random_.below(a.supplier_ids.size())];
      const auto name = supplier_names_.find(*op.supplier_id);
      // A supplier missing from the document gets a name made from its id, so the receipt is still
      // recorded.
      op.supplier_name =
          name == supplier_names_.end() ? "Fornitore " + std::to_string(*op.supplier_id) : name->second;
      op.target_id = static_cast<std::uint32_t>(op.key.id);
      op.movements.push_back({article_id, 1, quantity, cents(a.unit_cost * random_.between(0.9, 1.1))});
      writer_.record(op);
    };
    // Five thousand receipts of glycerin over five years: the long receipts list.
    if (glycerin_ != 0 && !article(glycerin_).supplier_ids.empty()) {
      const std::int64_t start = kOpeningMs - kDayMs * 5 * 365;
      for (std::int64_t r = 0; r < 5000; ++r) {
        // Receipts are 8.76 hours apart and the random shift is at most 7 hours, so they stay in
        // time order and end before the opening count.
        receive(glycerin_,
                start + r * (kDayMs * 5 * 365 / 5000) + static_cast<std::int64_t>(random_.below(8)) * 3600000,
                (25 + 25 * static_cast<std::int64_t>(random_.below(8))) * kUnit);
      }
    }
    // A few receipts since the opening count for one purchased article in ten.
    for (const app::DemoArticle& a : catalog_.articles()) {
      if (a.supplier_ids.empty() || a.id == glycerin_ || random_.below(10) != 0) continue;
      // Asked before the article's first receipt, so the answer reflects the opening count alone.
      if (!above_minimum(a.id)) continue;
      const std::size_t n = 1 + random_.below(4);
      for (std::size_t r = 0; r < n; ++r) {
        // The day is drawn separately for each receipt, 1 to 300 days after the opening count, so
        // an article's receipts need not be in date order.
        receive(a.id, kOpeningMs + static_cast<std::int64_t>(1 + random_.below(300)) * kDayMs,
                (a.unit_id == 1 ? 1000 * (1 + static_cast<std::int64_t>(random_.below(20)))
                                : 25 * (1 + static_cast<std::int64_t>(random_.below(8)))) *
                    kUnit);
      }
    }
  }

  // Receipts leave the articles at zero and those below their minimum as they are.
  bool above_minimum(std::uint32_t id) {
    // An article with no totals row finds nothing in the join and counts as not above its minimum.
    Statement q(
        db_,
        "SELECT 1 FROM stock_totals t JOIN articles a ON a.id = t.article_id WHERE t.article_id = ? AND "
        "t.quantity > 0 AND t.quantity >= a.minimum_stock");
    q.bind(1, static_cast<std::int64_t>(id));
    return q.executeStep();
  }

  SQLite::Database& db_;
  const app::DemoCatalog& catalog_;
  Random random_;
  Families families_;
  std::map<std::uint32_t, std::string> supplier_names_;
  std::map<std::uint32_t, std::uint32_t> subcategory_parent_;
  std::map<std::uint32_t, std::string> descriptions_;
  std::map<std::uint32_t, int> positions_;
  std::uint32_t cream_ = 0, glycerin_ = 0, malformed_ = 0;
  // The writer and the statements below are built from db_, which therefore has to be declared
  // before them. Statements are compiled when the Seeder is made, so their tables must exist by
  // then.
  LedgerWriter writer_{db_};
  Statement bom_{db_, "INSERT INTO article_boms (article_id, position, description) VALUES (?, ?, ?)"};
  Statement line_{
      db_,
      "INSERT INTO article_bom_lines (bom_id, position, component_id, unit_of_measure_id, quantity) "
      "VALUES (?, ?, ?, ?, ?)"};
};

}  // namespace

void seed_articles(SQLite::Database& db, const json& document, std::optional<std::size_t> article_count) {
  const auto section = document.find("article_catalog");
  // A document without the section is no error: the database is left untouched.
  if (section == document.end()) return;
  // Works on a copy, so overriding the count does not change the caller's document.
  json recipe = *section;
  if (article_count && recipe.is_object()) recipe["count"] = *article_count;
  app::DemoCatalog catalog;
  try {
    // The catalog is made before the database is touched, so a bad recipe leaves the indexes and
    // rows as they were.
    catalog = app::DemoCatalog::generate(recipe);
  } catch (const app::DemoCatalogError& e) {
    throw StoreError{e.what()};
  }
  // The area's secondary indexes are built once the rows are in, which is several times quicker than
  // keeping them up to date row by row.
  std::vector<std::string> indexes;
  {
    // Indexes that SQLite makes itself for primary keys and UNIQUE constraints have no SQL text
    // and cannot be dropped, so the query passes over them.
    Statement q(
        db,
        "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL AND tbl_name IN "
        "('articles', 'article_boms', 'article_bom_lines', 'article_suppliers', 'stock_operations', "
        "'stock_movements', 'stock_balances', 'stock_totals')");
    std::vector<std::string> names;
    while (q.executeStep()) {
      names.push_back(q.getColumn(0).getString());
      indexes.push_back(q.getColumn(1).getString());
    }
    // The query has to be finished first, because SQLite refuses to drop an index while a
    // statement is still reading.
    q.reset();
    for (const std::string& name : names) db.exec("DROP INDEX \"" + name + "\"");
  }
  try {
    // The Seeder is a temporary, so its prepared statements are gone before the indexes are built
    // again.
    Seeder(db, catalog, recipe.value("seed", std::uint64_t{0})).run(document);
  } catch (const Refusal& r) {
    throw StoreError{"the demo articles cannot be seeded: " + r.message};
  }
  // The schema keeps the text of each CREATE INDEX, so running it again restores the index with
  // its name, columns and uniqueness.
  for (const std::string& sql : indexes) db.exec(sql);
}

}  // namespace peer::store
