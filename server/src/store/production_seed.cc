/*
 * Reads the "production" part of the seed document and fills the productions and
 * production_bom_rows tables from it. seed_productions adds the optional long bill first, then
 * loads the finished goods and the plants, and then hands one Row at a time to a Writer:
 * completed, in progress, final control, queued. The Writer owns the prepared statements and the
 * one random generator, which products, quantities, durations and check marks share. Adding,
 * dropping or moving a draw therefore changes the values of the rows written after it.
 */
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "store/production.h"
#include "store/stock_ledger.h"

// The demo productions, written straight into the area's tables of a fresh seed. The finished goods
// and their bills come from the generated articles, which the seed has written just before; a seeded
// completion records no stock operation (the stock history is the ledger's own seed).
namespace peer::store {

namespace {

using nlohmann::json;
using SQLite::Statement;

constexpr std::int64_t kDayMs = 86'400'000;
// Quantities are whole thousandths, so 100 units are stored as 100000, and the product of two
// quantities has to be divided by 1000 once.
constexpr std::int64_t kQuantityUnit = 1000;

struct Product {
  std::uint32_t article_id = 0, bom_id = 0;
  std::string code, description, unit, parameters;
  std::int32_t quality_control_type = 0;
};

struct PlantRow {
  std::uint32_t id = 0;
  std::string name;
};

// The inner join leaves out articles with no bill at position 0; the left join keeps those with no
// unit and gives them an empty label. The order by id settles which article is goods[0], the one
// seed_productions gives to the first completed and the first queued production.
std::vector<Product> products(SQLite::Database& db, const std::string& prefixes) {
  // The first bill of each finished article whose code starts with one of the prefixes.
  Statement q(
      db,
      "SELECT a.id, b.id, a.code, a.description, coalesce(u.label, ''), a.quality_control_parameters, "
      "a.quality_control_type FROM articles a JOIN article_boms b ON b.article_id = a.id AND b.position = 0 "
      "LEFT JOIN units_of_measure u ON u.id = a.unit_of_measure_id "
      "WHERE instr(?, ',' || substr(a.code, 1, 3) || ',') > 0 ORDER BY a.id");
  // The commas around both sides make the match one of whole entries: a code starting with PFV
  // looks for ",PFV," in ",PFV,". The query compares a code's first three characters, so a longer
  // entry matches nothing.
  q.bind(1, "," + prefixes + ",");
  std::vector<Product> out;
  while (q.executeStep()) {
    out.push_back({static_cast<std::uint32_t>(q.getColumn(0).getInt64()),
                   static_cast<std::uint32_t>(q.getColumn(1).getInt64()), q.getColumn(2).getString(),
                   q.getColumn(3).getString(), q.getColumn(4).getString(), q.getColumn(5).getString(),
                   q.getColumn(6).getInt()});
  }
  return out;
}

class Writer {
 public:
  // The seed defaults to 1, so a recipe without one still draws the same sequence on each run. In
  // the second statement both factors are in thousandths, and the 500 rounds to the nearest: a
  // line of 333 for a quantity of 1500 gives (499500 + 500) / 1000 = 500, where plain integer
  // division would give 499.
  Writer(SQLite::Database& db, const json& recipe)
      : db_(db),
        random_(recipe.value("seed", 1U)),
        production_(
            db,
            "INSERT INTO productions (state, plant_id, plant, article_id, bom_id, code, description, "
            "unit, quality_control_type, quality_parameters, quantity, lot, notes, position, started_at, "
            "completed_at, completed_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        lines_(db,
               "INSERT INTO production_bom_rows (production_id, position, component_id, code, description, "
               "quantity, checked) SELECT ?, l.position, l.component_id, a.code, a.description, "
               "(l.quantity * ? + 500) / 1000, ? FROM article_bom_lines l JOIN articles a ON a.id = "
               "l.component_id "
               "WHERE l.bom_id = ?") {}

  // The values of one production before it has an id. The pointers are borrowed from the vectors
  // of seed_productions, which must stay unchanged until write returns, and both must be set, as
  // write dereferences them without a test.
  struct Row {
    ProductionState state = ProductionState::queued;
    const PlantRow* plant = nullptr;
    const Product* product = nullptr;
    std::int32_t quality_control_type = 0;
    std::string parameters;
    std::int64_t quantity = 0;
    std::string notes;
    std::int64_t position = 0;
    std::optional<std::int64_t> started_at, completed_at;
  };

  // Inserts the production, gives it a lot made from its new id, then copies the lines of its bill
  // scaled to the quantity. The two member statements are reused for each row, so each is reset
  // after it runs; a reset keeps the old bindings, which is why every parameter is bound again,
  // nulls included.
  std::uint32_t write(const Row& r) {
    production_.bind(1, static_cast<int>(r.state));
    production_.bind(2, static_cast<std::int64_t>(r.plant->id));
    production_.bind(3, r.plant->name);
    production_.bind(4, static_cast<std::int64_t>(r.product->article_id));
    production_.bind(5, static_cast<std::int64_t>(r.product->bom_id));
    production_.bind(6, r.product->code);
    production_.bind(7, r.product->description);
    production_.bind(8, r.product->unit);
    production_.bind(9, r.quality_control_type);
    production_.bind(10, r.parameters);
    production_.bind(11, r.quantity);
    production_.bind(12, "");
    production_.bind(13, r.notes);
    production_.bind(14, r.position);
    bind_optional(15, r.started_at);
    bind_optional(16, r.completed_at);
    if (r.completed_at) {
      production_.bind(17, static_cast<std::int64_t>(packed_date_of(*r.completed_at)));
    } else {
      production_.bind(17);
    }
    production_.exec();
    production_.reset();
    // Read before any other insert on this connection, since the component rows inserted below
    // would replace the last row id.
    const auto id = static_cast<std::uint32_t>(db_.getLastInsertRowid());
    Statement lot(db_, "UPDATE productions SET lot = ? WHERE id = ?");
    // The lot needs the id, which exists only after the insert, hence the empty lot bound above
    // and this update: id 7 becomes "L100007".
    lot.bind(1, "L" + std::to_string(100000 + id));
    lot.bind(2, static_cast<std::int64_t>(id));
    lot.exec();
    lines_.bind(1, static_cast<std::int64_t>(id));
    lines_.bind(2, r.quantity);
    // One value is bound for the whole insert, so all component rows of a production are checked
    // or none is. A queued production is unchecked and takes no draw from the generator.
    lines_.bind(3, r.state == ProductionState::queued ? 0 : (random_() % 2 == 0 ? 1 : 0));
    lines_.bind(4, static_cast<std::int64_t>(r.product->bom_id));
    lines_.exec();
    lines_.reset();
    return id;
  }

  // Gives a number from 0 to bound - 1. A bound of 0 gives 0 without a draw, which also keeps the
  // modulo from dividing by zero.
  std::uint32_t next(std::uint32_t bound) {
    return bound == 0 ? 0 : static_cast<std::uint32_t>(random_() % bound);
  }

 private:
  // Binding with the index alone sets NULL; skipping the call would leave the previous
  // production's time in place.
  void bind_optional(int index, const std::optional<std::int64_t>& v) {
    if (v) {
      production_.bind(index, *v);
    } else {
      production_.bind(index);
    }
  }

  SQLite::Database& db_;
  std::mt19937 random_;
  Statement production_, lines_;
};

// A finished good's bill of many components (the generated bills hold a few lines each), configured on
// the recipe's plants. Its components are ones the bills of its line (the code's prefix) use, spread
// over their range, each with the least quantity a bill takes of it.
void long_bill(SQLite::Database& db, const json& recipe) {
  const std::string code = recipe.value("article", std::string());
  Statement article(db,
                    "SELECT id, (SELECT count(*) FROM article_boms WHERE article_id = articles.id) FROM "
                    "articles WHERE code = ?");
  article.bind(1, code);
  if (!article.executeStep()) throw StoreError{"the production recipe's long bill names no article " + code};
  const std::int64_t article_id = article.getColumn(0).getInt64();
  // The count of the article's bills becomes the position of the new one, so it goes after bills
  // numbered from 0: with two of them it takes position 2. For an article without bills it takes
  // 0, the position products reads.
  const std::int64_t position = article.getColumn(1).getInt64();
  struct Line {
    std::int64_t component = 0, unit = 0, quantity = 0;
  };
  // One entry for each component used with a quantity above 0 in the bills of articles sharing the
  // code's first three characters. The article itself is excluded, so the bill can't list its own
  // product as a component.
  std::vector<Line> used;
  Statement uses(db,
                 "SELECT l.component_id, min(l.unit_of_measure_id), min(l.quantity) FROM article_bom_lines l "
                 "JOIN article_boms b ON b.id = l.bom_id JOIN articles a ON a.id = b.article_id "
                 "WHERE substr(a.code, 1, 3) = substr(?, 1, 3) AND l.component_id != ? AND l.quantity > 0 "
                 "GROUP BY l.component_id ORDER BY l.component_id");
  uses.bind(1, code);
  uses.bind(2, article_id);
  while (uses.executeStep())
    used.push_back(
        {uses.getColumn(0).getInt64(), uses.getColumn(1).getInt64(), uses.getColumn(2).getInt64()});
  const auto count = recipe.value("components", std::size_t{0});
  // A missing "components" counts as 0 and is refused as well. Having at least as many candidates
  // as lines is what keeps the picks below distinct.
  if (count == 0 || used.size() < count)
    throw StoreError{"the production recipe's long bill wants " + std::to_string(count) + " components of " +
                     std::to_string(used.size())};
  Statement bill(db, "INSERT INTO article_boms (article_id, position, description) VALUES (?, ?, ?)");
  bill.bind(1, article_id);
  bill.bind(2, position);
  bill.bind(3, recipe.value("description", std::string()));
  bill.exec();
  const std::int64_t bom_id = db.getLastInsertRowid();
  Statement line(
      db,
      "INSERT INTO article_bom_lines (bom_id, position, component_id, unit_of_measure_id, quantity) "
      "VALUES (?, ?, ?, ?, ?)");
  for (std::size_t k = 0; k < count; ++k) {
    // Spreads the picks evenly by integer division: 4 lines from 10 candidates take the indexes 0,
    // 2, 5 and 7. The index stays below used.size() because k is below count.
    const Line& l = used[k * used.size() / count];
    line.bind(1, bom_id);
    line.bind(2, static_cast<std::int64_t>(k));
    line.bind(3, l.component);
    line.bind(4, l.unit);
    line.bind(5, l.quantity);
    line.exec();
    line.reset();
  }
  Statement plant(db, "INSERT INTO bom_plants (bom_id, position, plant_id) VALUES (?, ?, ?)");
  std::int64_t at = 0;
  for (const json& id : recipe.value("plants", json::array())) {
    plant.bind(1, bom_id);
    plant.bind(2, at++);
    plant.bind(3, id.get<std::int64_t>());
    plant.exec();
    plant.reset();
  }
}

std::vector<std::string> texts(const json& recipe, const char* key) {
  std::vector<std::string> out;
  for (const json& t : recipe.value(key, json::array())) out.push_back(t.get<std::string>());
  return out;
}

}  // namespace

// Expects the articles, bills and plants to be in the tables already. A document without a
// "production" object leaves the database untouched, while a recipe that matches no goods or no
// plants throws.
void seed_productions(SQLite::Database& db, const json& document) {
  const auto it = document.find("production");
  if (it == document.end() || !it->is_object()) return;
  const json& recipe = *it;
  // Comes before products is called, so that a long bill stored at position 0 is already there to
  // be found.
  if (const auto bill = recipe.find("long_bill"); bill != recipe.end()) long_bill(db, *bill);
  const std::vector<Product> goods = products(db, recipe.value("product_prefixes", std::string("PFV")));
  std::vector<PlantRow> plants;
  for (const json& id : recipe.value("plants", json::array())) {
    Statement q(db, "SELECT id, name FROM plants WHERE id = ?");
    q.bind(1, id.get<std::int64_t>());
    // A plant id that is not in the table is passed over; only a list with no known plant at all
    // is an error, below.
    if (q.executeStep())
      plants.push_back({static_cast<std::uint32_t>(q.getColumn(0).getInt64()), q.getColumn(1).getString()});
  }
  if (goods.empty() || plants.empty())
    throw StoreError{"the production recipe finds no finished goods or plants"};
  const std::vector<std::string> notes = texts(recipe, "notes");
  const std::vector<std::string> parameters = texts(recipe, "quality_parameters");
  const std::int64_t end_ms = recipe.value("end_ms", std::int64_t{0});
  // A month counts as 30 days, so the default of 18 months spans 540 days.
  const std::int64_t span_ms = recipe.value("months", std::int64_t{18}) * 30 * kDayMs;
  Writer w(db, recipe);
  const auto product = [&](std::size_t k) -> const Product* {
    // The first finished good leads, so that the demo's known article is always produced.
    return &goods[k == 0 ? 0 : w.next(static_cast<std::uint32_t>(goods.size()))];
  };
  // Draws one of 40 steps: from 50 to 2000 units, in multiples of 50, turned into thousandths.
  const auto quantity = [&] { return kQuantityUnit * (50 + 50 * static_cast<std::int64_t>(w.next(40))); };
  // Every third row gets a note, taken in turn: rows 0, 3 and 6 take notes 0, 1 and 2, starting
  // over when the list ends. The test for an empty list comes first, as the modulo would otherwise
  // divide by zero.
  const auto note = [&](std::size_t k) {
    return notes.empty() || k % 3 != 0 ? std::string() : notes[k / 3 % notes.size()];
  };

  // Completed first, oldest first, so ids grow with time.
  const std::int64_t completed = recipe.value("completed", 0);
  for (std::int64_t k = 0; k < completed; ++k) {
    Writer::Row r;
    r.state = ProductionState::completed;
    r.plant = &plants[static_cast<std::size_t>(k) % plants.size()];
    r.product = product(static_cast<std::size_t>(k));
    r.quality_control_type = r.product->quality_control_type;
    r.parameters = r.product->parameters;
    r.quantity = quantity();
    r.notes = note(static_cast<std::size_t>(k));
    // Starts are spaced evenly over the span: with 4 completions in 540 days they fall 540, 405,
    // 270 and 135 days before end_ms. The end, when there is one, comes 2 to 7 hours later.
    const std::int64_t start = end_ms - span_ms + span_ms * k / (completed == 0 ? 1 : completed);
    r.started_at = start;
    // One completion was recorded without its time.
    if (k != 1) r.completed_at = start + static_cast<std::int64_t>(2 + w.next(6)) * 3'600'000;
    w.write(r);
  }
  // Writes count started productions of one state. The offset shifts the turn of the plants, and
  // as both calls pass more than 0, the product is drawn rather than fixed to goods[0]. The
  // recipe's quality parameters, if given, replace the product's own.
  const auto in_flight = [&](ProductionState state, std::int64_t count, std::int64_t final_control,
                             std::int64_t offset) {
    for (std::int64_t k = 0; k < count; ++k) {
      Writer::Row r;
      r.state = state;
      r.plant = &plants[static_cast<std::size_t>(k + offset) % plants.size()];
      r.product = product(static_cast<std::size_t>(k + offset));
      // The first final_control rows need the final control and the rest have none; the second
      // call passes its count for both, so all its rows need it.
      r.quality_control_type = k < final_control ? kFinalQualityControl : 0;
      r.parameters = parameters.empty() ? r.product->parameters
                                        : parameters[static_cast<std::size_t>(k) % parameters.size()];
      r.quantity = quantity();
      r.notes = note(static_cast<std::size_t>(k));
      // One hour apart and oldest first: three rows start 3, 2 and 1 hours before end_ms.
      r.started_at = end_ms - (count - k) * 3'600'000;
      w.write(r);
    }
  };
  in_flight(ProductionState::in_progress, recipe.value("in_progress", 0),
            recipe.value("in_progress_final_control", 0), 1);
  const std::int64_t controls = recipe.value("final_control", 0);
  in_flight(ProductionState::final_control, controls, controls, 2);
  const std::int64_t queued = recipe.value("queued", 0);
  for (std::int64_t k = 0; k < queued; ++k) {
    Writer::Row r;
    r.state = ProductionState::queued;
    r.plant = &plants[static_cast<std::size_t>(k) % plants.size()];
    r.product = product(static_cast<std::size_t>(k));
    r.quality_control_type = r.product->quality_control_type;
    r.parameters = r.product->parameters;
    // The first order of the first plant makes 100, the demo's order to split.
    r.quantity = k == 0 ? 100 * kQuantityUnit : quantity();
    r.notes = note(static_cast<std::size_t>(k));
    // Plants take turns, so the position grows by one after each full round and each plant's queue
    // runs from 1 without gaps: with 3 plants, rows 0 to 2 get position 1 and rows 3 to 5 get
    // position 2.
    r.position = 1 + k / static_cast<std::int64_t>(plants.size());
    w.write(r);
  }
}

}  // namespace peer::store
