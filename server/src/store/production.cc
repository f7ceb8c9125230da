/*
 * Carries a production from queued order to completed record, using SQLite rows as the only state.
 * Creation copies plant, article and bill data into the order, so later steps work from that copy
 * rather than the catalog. Every change re-reads the row inside its write and refuses if the state
 * is no longer the expected one, so a stale request alters nothing. Quantities are integer
 * thousandths, and the bill rows are rescaled or split by the same rounding helpers whenever the
 * production's quantity changes. Stock moves only on completion, or when a completed quantity is
 * corrected. Public methods call one another inside an open write, such as order calling create.
 */
#include "store/production.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "store/articles.h"
#include "store/ids.h"
#include "store/machines.h"
#include "store/stock_ledger.h"

namespace peer::store {

namespace {

using SQLite::Statement;
// Products of two 64-bit quantities need up to 127 bits, so the arithmetic runs in this type and
// narrows only through quantity_of. The __extension__ mark keeps pedantic builds from warning
// about the non-standard type.
__extension__ typedef __int128 Wide;

// One unit of a product in quantity units (three decimals): bill lines count per unit made.
constexpr std::int64_t kQuantityUnit = 1000;

// Leaves by exception, so code after a failed check may dereference the optional it tested. Thrown
// inside a write, it also abandons the steps before it.
[[noreturn]] void refuse(const std::string& message) { throw Refusal{message}; }

// production_of reads these by index, so a column added or moved here must be matched there.
constexpr const char* kColumns =
    "id, state, plant_id, plant, article_id, bom_id, code, description, unit, quality_control_type, "
    "quality_parameters, quantity, lot, notes, started_at, completed_at, operation_id";

// SQLite reads a NULL integer as 0, so the null test is what keeps "not started" apart from time
// zero.
std::optional<std::int64_t> optional_int(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return c.getInt64();
}

// Expects a statement already standing on a row selected with kColumns. The state number is cast
// unchecked, so the table must hold only the enum's values.
Production production_of(Statement& q) {
  Production p;
  p.id = ids::of(q.getColumn(0));
  p.state = static_cast<ProductionState>(q.getColumn(1).getInt());
  p.plant_id = ids::of(q.getColumn(2));
  p.plant = q.getColumn(3).getString();
  p.article_id = ids::of(q.getColumn(4));
  p.bom_id = ids::of(q.getColumn(5));
  p.code = q.getColumn(6).getString();
  p.description = q.getColumn(7).getString();
  p.unit = q.getColumn(8).getString();
  p.quality_control_type = q.getColumn(9).getInt();
  p.quality_parameters = q.getColumn(10).getString();
  p.quantity = q.getColumn(11).getInt64();
  p.lot = q.getColumn(12).getString();
  p.notes = q.getColumn(13).getString();
  p.started_at_ms = optional_int(q.getColumn(14));
  p.completed_at_ms = optional_int(q.getColumn(15));
  if (const auto op = optional_int(q.getColumn(16))) p.operation_id = static_cast<std::uint64_t>(*op);
  return p;
}

// A bill row is a quantity too: one beyond 64 bits refuses the change that asks for it.
std::int64_t quantity_of(Wide q) {
  // Both ends are tested before the cast, which would otherwise silently drop the high bits.
  if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
    refuse("La quantità è troppo grande per la distinta base.");
  return static_cast<std::int64_t>(q);
}

// A quantity in proportion: part of whole, rounded half away from zero.
std::int64_t scaled(std::int64_t value, std::int64_t part, std::int64_t whole) {
  // Avoids a division by zero. The rounding below also assumes a positive whole, which holds
  // because stored quantities are refused unless above zero.
  if (whole == 0) return 0;
  const Wide n = static_cast<Wide>(value) * part;
  // Adding half of whole with the sign of n makes the truncating division round half away from
  // zero. For value 5, part 1, whole 2: (5 + 1) / 2 = 3, and for -5: (-5 - 1) / 2 = -3.
  const Wide q = (n + (n >= 0 ? whole / 2 : -(whole / 2))) / whole;
  return quantity_of(q);
}

// A bill line for a quantity of the product, rounded half to even.
std::int64_t line_for(std::int64_t per_unit, std::int64_t quantity) {
  const Wide n = static_cast<Wide>(per_unit) * quantity;
  // Both operands are in thousandths, so the product carries the factor twice and one is divided
  // out: 1500 per unit (1.5) times 2000 (2 units) is 3000000, giving 3000 (3.0).
  Wide q = n / kQuantityUnit;
  const Wide r = n % kQuantityUnit;
  const Wide twice = (r < 0 ? -r : r) * 2;
  // Doubling the remainder finds the exact half without fractions. Product 500 gives q 0 and r
  // 500, a tie on an even q, so it stays 0; product 1500 gives q 1, odd, so it becomes 2. The step
  // follows the sign of n because q may be 0 and have none.
  if (twice > kQuantityUnit || (twice == kQuantityUnit && q % 2 != 0)) q += n < 0 ? -1 : 1;
  return quantity_of(q);
}

// "L" + yymmdd + "-" + the day's number from 001: the lots of the orders made that day.
std::string daily_lot(Database& db, std::int64_t now_ms) {
  // The date is packed as day in the low 5 bits, month in the next 4 and year above them, as the
  // shifts below undo.
  const std::uint32_t date = packed_date_of(now_ms);
  std::array<char, 16> day{};
  // The masks and the modulo hold each part to two digits, so the text is always 8 characters and
  // fits the buffer. 7 March 2025 gives "L250307-".
  std::snprintf(day.data(), day.size(), "L%02u%02u%02u-", (date >> 9) % 100, (date >> 5) & 15u, date & 31u);
  const std::string prefix = day.data();
  // Takes the highest number among the day's lots, whoever typed them. The first GLOB demands a
  // digit after the prefix and the second rejects any non-digit, so a split lot such as
  // "L250307-001/57" is not counted. Comparing as integers keeps 1000 above 999.
  Statement q(
      db.sql(),
      "SELECT coalesce(max(CAST(substr(lot, ?) AS INTEGER)), 0) FROM productions "
      "WHERE substr(lot, 1, ?) = ? AND substr(lot, ?) GLOB '[0-9]*' AND substr(lot, ?) NOT GLOB '*[^0-9]*'");
  // SQL substr counts from 1, so with an 8-character prefix the number begins at 9.
  const auto start = static_cast<int>(prefix.size()) + 1;
  q.bind(1, start);
  q.bind(2, static_cast<int>(prefix.size()));
  q.bind(3, prefix);
  q.bind(4, start);
  q.bind(5, start);
  q.executeStep();
  // With "L250307-012" as the highest this gives 13, then "013" after padding. A day without lots
  // starts from 0 and yields "001", and from 1000 on the number simply grows longer. Removing the
  // order with the highest number frees that number again.
  std::string number = std::to_string(q.getColumn(0).getInt64() + 1);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return prefix + number;
}

// The aggregate returns a row even for an empty queue, where the result is 1. Positions only need
// to ascend: started or removed orders leave gaps that nobody closes.
std::int64_t next_position(Database& db, std::uint32_t plant_id) {
  Statement q(db.sql(),
              "SELECT coalesce(max(position), 0) + 1 FROM productions WHERE state = 1 AND plant_id = ?");
  ids::bind(q, 1, plant_id);
  q.executeStep();
  return q.getColumn(0).getInt64();
}

// Rows keep the vector's order through position, which bom_rows sorts by. The id in each row is
// ignored and a new one is given by the table, so split can pass rows it read from another order.
void insert_bom_rows(Database& db, std::uint32_t production_id, const std::vector<ProductionBomRow>& rows) {
  Statement q(db.sql(),
              "INSERT INTO production_bom_rows (production_id, position, component_id, code, description, "
              "quantity, checked) VALUES (?, ?, ?, ?, ?, ?, ?)");
  int position = 0;
  for (const ProductionBomRow& r : rows) {
    ids::bind(q, 1, production_id);
    q.bind(2, position++);
    ids::bind(q, 3, r.component_id);
    q.bind(4, r.code);
    q.bind(5, r.description);
    q.bind(6, r.quantity);
    q.bind(7, r.checked ? 1 : 0);
    q.exec();
    // The statement must be reset before SQLite accepts new bindings for the next row.
    q.reset();
  }
}

}  // namespace

// Called inside a write, it sees that transaction's own earlier changes, which the state checks in
// the other methods depend on.
std::optional<Production> ProductionStore::find(std::uint32_t id) const {
  Statement q(db_.sql(), std::string("SELECT ") + kColumns + " FROM productions WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return production_of(q);
}

std::vector<ProductionBomRow> ProductionStore::bom_rows(std::uint32_t production_id) const {
  Statement q(db_.sql(),
              "SELECT id, component_id, code, description, quantity, checked FROM production_bom_rows "
              "WHERE production_id = ? ORDER BY position, id");
  ids::bind(q, 1, production_id);
  std::vector<ProductionBomRow> out;
  while (q.executeStep()) {
    out.push_back({ids::of(q.getColumn(0)), ids::of(q.getColumn(1)), q.getColumn(2).getString(),
                   q.getColumn(3).getString(), q.getColumn(4).getInt64(), q.getColumn(5).getInt() != 0});
  }
  return out;
}

// The checks run from quantity to plant, bill and article, so the first one that fails decides the
// message. Code, description, unit and control type are copied from the catalog, so a later edit
// there leaves this order as it was.
std::uint32_t ProductionStore::create(const ProductionDraft& draft, const ProductionActor& actor) {
  return db_.write([&] {
    if (draft.quantity <= 0) refuse(kQuantityNotPositive);
    const auto plant = MachineStore(db_).plant(draft.plant_id);
    if (!plant) refuse("Impianto " + std::to_string(draft.plant_id) + " non trovato");
    ArticleStore articles(db_);
    const auto bill = articles.bill(draft.bom_id);
    if (!bill) refuse("Distinta base " + std::to_string(draft.bom_id) + " non trovata");
    const auto article = articles.article(bill->article_id);
    const auto summary = articles.summary(bill->article_id);
    if (!article || !summary) refuse("Articolo " + std::to_string(bill->article_id) + " non trovato");
    Statement q(
        db_.sql(),
        "INSERT INTO productions (state, plant_id, plant, article_id, bom_id, code, description, unit, "
        "quality_control_type, quality_parameters, quantity, lot, notes, position) "
        "VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ids::bind(q, 1, plant->id);
    q.bind(2, plant->name);
    ids::bind(q, 3, bill->article_id);
    ids::bind(q, 4, draft.bom_id);
    q.bind(5, summary->code);
    q.bind(6, summary->description);
    q.bind(7, summary->unit);
    q.bind(8, article->quality_control_type);
    q.bind(9, article->quality_control_parameters);
    q.bind(10, draft.quantity);
    // The lot is drawn within the same write as the insert, so the number is taken from the table
    // as it stands when the order is added. A lot given by the caller is stored as it is, without
    // a check for duplicates.
    q.bind(11, draft.lot.empty() ? daily_lot(db_, actor.now_ms) : draft.lot);
    q.bind(12, draft.notes);
    q.bind(13, next_position(db_, plant->id));
    q.exec();
    // Must be read before insert_bom_rows, whose own inserts replace the last row id.
    const auto id = static_cast<std::uint32_t>(db_.sql().getLastInsertRowid());
    // Bill lines count per unit of the product: the order needs them times its quantity.
    std::vector<ProductionBomRow> rows;
    for (const BomLine& line : bill->lines) {
      // A component no longer in the catalog still gets its row, with empty code and description,
      // so its consumption is not lost.
      const auto component = articles.summary(line.article_id);
      rows.push_back({0, line.article_id, component ? component->code : "",
                      component ? component->description : "", line_for(line.quantity, draft.quantity),
                      false});
    }
    insert_bom_rows(db_, id, rows);
    return id;
  });
}

// Position 0 takes the order out of the numbering; the queue queries look only at state 1, so the
// orders behind it need no renumbering.
void ProductionStore::start(std::uint32_t id, const ProductionActor& actor) {
  db_.write([&] {
    const auto p = find(id);
    if (!p || p->state != ProductionState::queued) refuse(kStateChanged);
    Statement q(db_.sql(), "UPDATE productions SET state = 2, started_at = ?, position = 0 WHERE id = ?");
    q.bind(1, actor.now_ms);
    ids::bind(q, 2, id);
    q.exec();
  });
}

// Looks like a read but writes: a pair offered for the first time gets a row, whose id the client
// later hands to order. The same pair keeps its id on later calls.
std::vector<PlantChoice> ProductionStore::plant_choices(std::uint32_t bom_id) {
  return db_.write([&] {
    const MachineStore machines(db_);
    Statement give(db_.sql(),
                   "INSERT OR IGNORE INTO production_plant_choices (bom_id, plant_id) VALUES (?, ?)");
    Statement id(db_.sql(), "SELECT id FROM production_plant_choices WHERE bom_id = ? AND plant_id = ?");
    std::vector<PlantChoice> out;
    for (const BomPlant& entry : machines.bom_plants(bom_id)) {
      // A plant removed from the catalog since the bill was configured cannot produce it.
      const auto plant = machines.plant(entry.plant_id);
      if (!plant) continue;
      ids::bind(give, 1, bom_id);
      ids::bind(give, 2, entry.plant_id);
      give.exec();
      give.reset();
      ids::bind(id, 1, bom_id);
      ids::bind(id, 2, entry.plant_id);
      // The id is looked up by pair, not taken from the last insert, because an ignored insert
      // creates no row.
      id.executeStep();
      out.push_back({ids::of(id.getColumn(0)), bom_id, entry.plant_id, plant->name});
      // Only after the row's column has been read, since a reset leaves no current row.
      id.reset();
    }
    return out;
  });
}

// A choice id can outlive the configuration it was given for, so the pair is checked again against
// the bill's plants and the catalog before create runs. Shortages are only reported: the order is
// queued all the same.
NewOrder ProductionStore::order(std::uint32_t choice_id, std::int64_t quantity, const std::string& notes,
                                const ProductionActor& actor) {
  return db_.write([&] {
    if (quantity <= 0) refuse(kQuantityNotPositive);
    Statement q(db_.sql(), "SELECT bom_id, plant_id FROM production_plant_choices WHERE id = ?");
    ids::bind(q, 1, choice_id);
    if (!q.executeStep()) refuse(kPlantNoLongerConfigured);
    const std::uint32_t bom_id = ids::of(q.getColumn(0));
    const std::uint32_t plant_id = ids::of(q.getColumn(1));
    const MachineStore machines(db_);
    const auto configured = machines.bom_plants(bom_id);
    if (std::none_of(configured.begin(), configured.end(),
                     [&](const BomPlant& p) { return p.plant_id == plant_id; }) ||
        !machines.plant(plant_id))
      refuse(kPlantNoLongerConfigured);
    NewOrder out;
    out.id = create({plant_id, bom_id, quantity, notes, ""}, actor);
    // A plant without a location falls back to 0, and the stock comparison is then made against
    // that id.
    const std::uint32_t location = machines.plant_location(plant_id).value_or(0);
    const StockLedger ledger(db_);
    // Reads back the rows create has just stored, so the comparison uses the quantities already
    // multiplied and rounded for this order. Holding exactly the needed amount is not a shortage.
    for (const ProductionBomRow& r : bom_rows(out.id)) {
      if (ledger.quantity_at_location(r.component_id, location) < r.quantity)
        out.short_of.push_back(r.code + " " + r.description);
    }
    return out;
  });
}

std::optional<std::string> ProductionStore::start_flow(std::uint32_t plant_id) const {
  Statement q(db_.sql(), "SELECT flow FROM production_start_flows WHERE plant_id = ?");
  ids::bind(q, 1, plant_id);
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn(0).getString();
}

// Only links the session to the order; the order's state is not examined until start_moved sees
// the session complete.
void ProductionStore::record_start(const std::string& session_id, std::uint32_t production_id,
                                   const ProductionActor& actor) {
  db_.write([&] {
    Statement q(
        db_.sql(),
        "INSERT INTO production_starts (session_id, production_id, user_id, opened_at) VALUES (?, ?, ?, ?)");
    q.bind(1, session_id);
    ids::bind(q, 2, production_id);
    ids::bind(q, 3, actor.user_id);
    q.bind(4, actor.now_ms);
    q.exec();
  });
}

void ProductionStore::start_moved(const std::string& session_id, const std::string& phase,
                                  const std::string& inputs, const ProductionActor& actor) {
  db_.write([&] {
    Statement find_start(db_.sql(), "SELECT production_id FROM production_starts WHERE session_id = ?");
    find_start.bind(1, session_id);
    // Sessions that did not come from a production start have no row here and are ignored, not
    // refused.
    if (!find_start.executeStep()) return;
    const std::uint32_t production_id = ids::of(find_start.getColumn(0));
    const bool ended = phase == "complete" || phase == "cancelled" || phase == "failed";
    Statement q(db_.sql(),
                "UPDATE production_starts SET outcome = ?, ended_at = ?, inputs = ? WHERE session_id = ?");
    // Any phase other than the three final ones is stored as "open" with a null end time, so the
    // row can be rewritten each time the session moves.
    q.bind(1, ended ? phase : std::string("open"));
    if (ended) {
      q.bind(2, actor.now_ms);
    } else {
      q.bind(2);
    }
    q.bind(3, inputs);
    q.bind(4, session_id);
    q.exec();
    // The order may have been started or removed meanwhile: then the session does not complete.
    if (phase == "complete") {
      // start would refuse too, but with the general message; testing first gives the one that
      // fits a form just completed. The refusal leaves through the enclosing write, after the
      // outcome was updated above.
      const auto p = find(production_id);
      if (!p || p->state != ProductionState::queued) refuse(kAlreadyStarted);
      start(production_id, actor);
    }
  });
}

// Rows can be ticked while the order is queued or in progress. The state is reached through the
// row's production because the caller knows only the row id.
void ProductionStore::tick(std::uint32_t bom_row_id, bool checked) {
  db_.write([&] {
    Statement state(db_.sql(),
                    "SELECT p.state FROM production_bom_rows r JOIN productions p ON p.id = r.production_id "
                    "WHERE r.id = ?");
    ids::bind(state, 1, bom_row_id);
    if (!state.executeStep()) refuse("Riga di distinta " + std::to_string(bom_row_id) + " non trovata");
    const auto production_state = static_cast<ProductionState>(state.getColumn(0).getInt());
    if (production_state == ProductionState::completed || production_state == ProductionState::final_control)
      refuse(kProductionClosed);
    Statement q(db_.sql(), "UPDATE production_bom_rows SET checked = ? WHERE id = ?");
    q.bind(1, checked ? 1 : 0);
    ids::bind(q, 2, bom_row_id);
    if (q.exec() == 0) refuse("Riga di distinta " + std::to_string(bom_row_id) + " non trovata");
  });
}

void ProductionStore::set_notes(std::uint32_t id, const std::string& notes) {
  db_.write([&] {
    Statement q(db_.sql(), "UPDATE productions SET notes = ? WHERE id = ?");
    q.bind(1, notes);
    ids::bind(q, 2, id);
    // SQLite counts matched rows even when the text is unchanged, so zero means the id does not
    // exist. Notes may be edited in every state.
    if (q.exec() == 0) refuse("Produzione " + std::to_string(id) + " non trovata");
  });
}

// Exchanges positions with the nearest queued order of the plant, so gaps do not matter: with
// positions 1, 3 and 4, moving the order at 3 up gives it 1 and leaves the other at 3.
void ProductionStore::move(std::uint32_t id, bool up) {
  db_.write([&] {
    const auto p = find(id);
    if (!p || p->state != ProductionState::queued) refuse(kStateChanged);
    Statement here(db_.sql(), "SELECT position FROM productions WHERE id = ?");
    ids::bind(here, 1, id);
    here.executeStep();
    const std::int64_t position = here.getColumn(0).getInt64();
    // Ties on position are ordered by id in both directions. With ids 10 and 12 both at 5, moving
    // 12 up finds 10; the adjustment below turns its position into 4, so 12 takes 4 and 10 stays
    // at 5.
    Statement next(db_.sql(),
                   up ? "SELECT id, position FROM productions WHERE state = 1 AND plant_id = ? AND "
                        "(position < ? OR (position = ? AND id < ?)) ORDER BY position DESC, id DESC "
                        "LIMIT 1"
                      : "SELECT id, position FROM productions WHERE state = 1 AND plant_id = ? AND "
                        "(position > ? OR (position = ? AND id > ?)) ORDER BY position, id LIMIT 1");
    ids::bind(next, 1, p->plant_id);
    next.bind(2, position);
    next.bind(3, position);
    ids::bind(next, 4, id);
    if (!next.executeStep()) refuse(up ? kAlreadyFirst : kAlreadyLast);
    const std::uint32_t other = ids::of(next.getColumn(0));
    std::int64_t other_position = next.getColumn(1).getInt64();
    // Equal positions (never written by this store) still swap places.
    if (other_position == position) other_position += up ? -1 : 1;
    Statement swap(db_.sql(), "UPDATE productions SET position = ? WHERE id = ?");
    for (const auto& [row, value] : {std::pair{id, other_position}, std::pair{other, position}}) {
      swap.bind(1, value);
      ids::bind(swap, 2, row);
      swap.exec();
      swap.reset();
    }
  });
}

// Only a queued order can go; once started, a production stays on record.
void ProductionStore::remove(std::uint32_t id) {
  db_.write([&] {
    const auto p = find(id);
    if (!p || p->state != ProductionState::queued) refuse(kStateChanged);
    Statement q(db_.sql(), "DELETE FROM productions WHERE id = ?");
    ids::bind(q, 1, id);
    q.exec();
  });
}

// Divides one order in two without changing the totals of product or components. The copy takes
// the catalog data from the original row, not from the catalog.
std::uint32_t ProductionStore::split(std::uint32_t id, std::int64_t quantity) {
  return db_.write([&] {
    const auto p = find(id);
    if (!p || p->state != ProductionState::queued) refuse(kStateChanged);
    // Strict on both sides, so each part keeps a quantity above zero and the scaling below never
    // divides by zero.
    if (quantity <= 0 || quantity >= p->quantity) refuse(kSplitQuantity);
    Statement here(db_.sql(), "SELECT position FROM productions WHERE id = ?");
    ids::bind(here, 1, id);
    here.executeStep();
    const std::int64_t position = here.getColumn(0).getInt64();
    // Room right after the order: the later ones of its plant step back.
    Statement shift(db_.sql(),
                    "UPDATE productions SET position = position + 1 WHERE state = 1 AND plant_id = ? "
                    "AND position > ?");
    ids::bind(shift, 1, p->plant_id);
    shift.bind(2, position);
    shift.exec();
    Statement copy(
        db_.sql(),
        "INSERT INTO productions (state, plant_id, plant, article_id, bom_id, code, description, unit, "
        "quality_control_type, quality_parameters, quantity, lot, notes, position) "
        "SELECT 1, plant_id, plant, article_id, bom_id, code, description, unit, quality_control_type, "
        "quality_parameters, ?, '', notes, ? FROM productions WHERE id = ?");
    copy.bind(1, quantity);
    copy.bind(2, position + 1);
    ids::bind(copy, 3, id);
    copy.exec();
    // Read at once, before insert_bom_rows adds rows of its own. The lot contains this id, which
    // is why the copy is inserted with an empty lot and completed afterwards.
    const auto added = static_cast<std::uint32_t>(db_.sql().getLastInsertRowid());
    Statement lot(db_.sql(), "UPDATE productions SET lot = ? WHERE id = ?");
    // Splitting "L250307-001" into new order 57 gives "L250307-001/57". The slash keeps it out of
    // the daily count.
    lot.bind(1, p->lot + "/" + std::to_string(added));
    ids::bind(lot, 2, added);
    lot.exec();
    Statement keep(db_.sql(), "UPDATE productions SET quantity = ? WHERE id = ?");
    // p still holds the quantity read at the start, and the loop below needs that old total as its
    // whole.
    keep.bind(1, p->quantity - quantity);
    ids::bind(keep, 2, id);
    keep.exec();
    // Each part consumes its share of the bill; the original keeps the rest, so nothing is lost to rounding.
    std::vector<ProductionBomRow> rows = bom_rows(id);
    Statement rest(db_.sql(), "UPDATE production_bom_rows SET quantity = ? WHERE id = ?");
    for (ProductionBomRow& r : rows) {
      // Splitting 3000 off 10000 with a row of 2500 gives a share of 750 and leaves 1750. With a
      // row of 1 split in half, the share rounds up to 1 and the original keeps 0, so the sum is
      // still 1.
      const std::int64_t share = scaled(r.quantity, quantity, p->quantity);
      rest.bind(1, r.quantity - share);
      ids::bind(rest, 2, r.id);
      rest.exec();
      rest.reset();
      r.quantity = share;
      // The new order starts with nothing ticked, while the original's ticks are left as they are.
      r.checked = false;
    }
    insert_bom_rows(db_, added, rows);
    return added;
  });
}

// Must run inside the caller's write, since it records in the ledger and updates the production
// without opening one. p is the row as read before the change: its quantity is what the bill rows
// stand for, while the parameter is what was made.
ProductionChange ProductionStore::complete(const Production& p, std::int64_t quantity, bool enter_product,
                                           const ProductionActor& actor) {
  StockLedger ledger(db_);
  Operation op;
  op.key = {ledger.next_operation_id(OperationKind::production), OperationKind::production};
  op.effective_at_ms = actor.now_ms;
  op.notes = p.lot;
  op.target_id = p.id;
  op.user_id = actor.user_id;
  const std::uint32_t location = MachineStore(db_).plant_location(p.plant_id).value_or(0);
  if (enter_product) op.movements.push_back({p.article_id, location, quantity, std::nullopt});
  for (const ProductionBomRow& r : bom_rows(p.id)) {
    // With 10000 ordered, 8000 made and a row of 5000, the plant consumes 4000. After a final
    // control both quantities are equal, so the rows are used in full.
    const std::int64_t used = scaled(r.quantity, quantity, p.quantity);
    // Consumption is a negative movement. Rows that come to zero are left out, so an operation may
    // end up with no movements at all.
    if (used != 0) op.movements.push_back({r.component_id, location, -used, std::nullopt});
  }
  const bool moved = !op.movements.empty();
  if (moved) ledger.record_in_transaction(op);
  Statement q(db_.sql(),
              "UPDATE productions SET state = 4, quantity = ?, completed_at = ?, completed_date = ?, "
              "operation_id = ? WHERE id = ?");
  q.bind(1, quantity);
  q.bind(2, actor.now_ms);
  q.bind(3, static_cast<std::int64_t>(packed_date_of(actor.now_ms)));
  // The operation id is stored only if the ledger recorded it; otherwise it stays null, and
  // correct_completed takes that as having no stock to adjust.
  if (moved) {
    q.bind(4, static_cast<std::int64_t>(op.key.id));
  } else {
    q.bind(4);
  }
  ids::bind(q, 5, p.id);
  q.exec();
  return {moved};
}

ProductionChange ProductionStore::finish(std::uint32_t id, std::int64_t quantity,
                                         const ProductionActor& actor) {
  return db_.write([&] {
    const auto p = find(id);
    if (!p || p->state != ProductionState::in_progress) refuse(kStateChanged);
    if (quantity <= 0) refuse(kQuantityNotPositive);
    // Such a production records no stock yet: finish stores the made quantity and end_control
    // later calls complete with it. The completion time also stays unset until then.
    if (p->quality_control_type == kFinalQualityControl) {
      // The made quantity waits for the control; the bill rows stay as ordered until it ends.
      Statement q(db_.sql(), "UPDATE productions SET state = 3, quantity = ? WHERE id = ?");
      q.bind(1, quantity);
      ids::bind(q, 2, id);
      // The bill follows the made quantity, so the completion consumes what was used.
      rescale_bill(id, p->quantity, quantity);
      // The rescaling used the quantity in p, read before this update. A row of 5000 for 10000
      // ordered becomes 4000 for 8000 made, so the rows and the stored quantity agree when the
      // control ends.
      q.exec();
      return ProductionChange{false};
    }
    return complete(*p, quantity, true, actor);
  });
}

ProductionChange ProductionStore::end_control(std::uint32_t id, bool positive, const std::string& results,
                                              const ProductionActor& actor) {
  return db_.write([&] {
    const auto p = find(id);
    if (!p || p->state != ProductionState::final_control) refuse(kStateChanged);
    // Checked before anything is stored, because last_control hands this text back as it was
    // saved.
    if (!quality_control_triples(results))
      refuse("I valori del controllo devono essere un elenco di terne di testi.");
    Statement q(db_.sql(),
                "INSERT INTO production_outcomes (production_id, positive, results, user_id, recorded_at) "
                "VALUES (?, ?, ?, ?, ?)");
    ids::bind(q, 1, id);
    q.bind(2, positive ? 1 : 0);
    q.bind(3, results);
    ids::bind(q, 4, actor.user_id);
    q.bind(5, actor.now_ms);
    q.exec();
    // A negative outcome still consumes the components; only the product's entry is left out.
    const ProductionChange change = complete(*p, p->quantity, positive, actor);
    // The production keeps its start; its completion is the control's end.
    return change;
  });
}

// The production's quantity is corrected even when no stock follows. The result is false if the
// completion recorded no operation, the ledger no longer has it, or it holds no entry of the
// product, as after a negative control.
ProductionChange ProductionStore::correct_completed(std::uint32_t id, std::int64_t quantity) {
  return db_.write([&] {
    const auto p = find(id);
    if (!p || p->state != ProductionState::completed) refuse(kStateChanged);
    if (quantity <= 0) refuse(kQuantityNotPositive);
    Statement q(db_.sql(), "UPDATE productions SET quantity = ? WHERE id = ?");
    q.bind(1, quantity);
    ids::bind(q, 2, id);
    q.exec();
    if (!p->operation_id) return ProductionChange{false};
    StockLedger ledger(db_);
    const OperationKey key{*p->operation_id, OperationKind::production};
    auto op = ledger.operation(key);
    if (!op) return ProductionChange{false};
    // Only the product's own movement is rewritten: what the bill consumed stays as recorded.
    bool found = false;
    for (Movement& m : op->movements) {
      // The sign matters: consumption is negative, so a component that is the same article as the
      // product is not overwritten.
      if (m.article_id == p->article_id && m.quantity > 0) {
        m.quantity = quantity;
        found = true;
      }
    }
    if (!found) return ProductionChange{false};
    ledger.replace(*op);
    return ProductionChange{true};
  });
}

// from must be the quantity the stored rows currently stand for. It works on the order's own rows,
// not the catalog's bill, and needs the caller's write so that rows and quantity change together.
void ProductionStore::rescale_bill(std::uint32_t id, std::int64_t from, std::int64_t to) {
  Statement b(db_.sql(), "UPDATE production_bom_rows SET quantity = ? WHERE id = ?");
  for (const ProductionBomRow& r : bom_rows(id)) {
    b.bind(1, scaled(r.quantity, to, from));
    ids::bind(b, 2, r.id);
    b.exec();
    b.reset();
  }
}

// The caller names the state it believes the production is in, so an order that was started in the
// meantime is refused instead of changed under the wrong assumption.
void ProductionStore::change_quantity(std::uint32_t id, ProductionState state, std::int64_t quantity) {
  db_.write([&] {
    const auto p = find(id);
    if (!p || p->state != state) refuse(kStateChanged);
    if (quantity <= 0) refuse(kQuantityNotPositive);
    rescale_bill(id, p->quantity, quantity);
    Statement q(db_.sql(), "UPDATE productions SET quantity = ? WHERE id = ?");
    q.bind(1, quantity);
    ids::bind(q, 2, id);
    q.exec();
  });
}

// Looks across all productions of the same article, not just this one, and takes the latest by
// time, then by production id. An unknown production is refused, while an article never controlled
// gives none.
std::optional<std::string> ProductionStore::last_control(std::uint32_t id) const {
  const auto p = find(id);
  if (!p) refuse(kStateChanged);
  Statement q(db_.sql(),
              "SELECT o.results FROM production_outcomes o JOIN productions p ON p.id = o.production_id "
              "WHERE p.article_id = ? ORDER BY o.recorded_at DESC, o.production_id DESC LIMIT 1");
  ids::bind(q, 1, p->article_id);
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn(0).getString();
}

bool quality_control_triples(const std::string& text) {
  // With exceptions turned off, malformed text comes back as a discarded value and is answered
  // with false.
  const nlohmann::json v = nlohmann::json::parse(text, nullptr, false);
  if (v.is_discarded() || !v.is_array()) return false;
  // An empty list passes, since there is no entry to reject. [["a","b","c"]] passes too, while
  // [["a","b",3]] fails because numbers are not converted to text.
  for (const auto& entry : v) {
    if (!entry.is_array() || entry.size() != 3) return false;
    for (const auto& t : entry) {
      if (!t.is_string()) return false;
    }
  }
  return true;
}

}  // namespace peer::store
