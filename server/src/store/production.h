#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/database.h"

// The production area's records: orders queued per plant, productions in progress, in final quality
// control and completed, with the bill rows they consume and their control's outcome. A completion
// records one production operation through the stock ledger. Mutations run in one transaction each
// and throw Refusal with the client's message. Articles, bills and plants are read through their
// areas' stores.
namespace peer::store {

enum class ProductionState : std::uint8_t { queued = 1, in_progress = 2, final_control = 3, completed = 4 };

// The quality-control type that ends a production in final control instead of completing it.
inline constexpr std::int32_t kFinalQualityControl = 2;

struct ProductionBomRow {
  std::uint32_t id = 0;
  std::uint32_t component_id = 0;
  std::string code, description;
  std::int64_t quantity = 0;  // for the production's whole quantity
  bool checked = false;
};

struct Production {
  std::uint32_t id = 0;
  ProductionState state = ProductionState::queued;
  std::uint32_t plant_id = 0;
  std::string plant;
  std::uint32_t article_id = 0, bom_id = 0;
  std::string code, description, unit;
  std::int32_t quality_control_type = 0;
  std::string quality_parameters;
  std::int64_t quantity = 0;
  std::string lot, notes;
  std::optional<std::int64_t> started_at_ms, completed_at_ms;
  std::optional<std::uint64_t> operation_id;  // the stock operation of its completion
};

struct ProductionDraft {
  std::uint32_t plant_id = 0;
  std::uint32_t bom_id = 0;
  std::int64_t quantity = 0;
  std::string notes;
  std::string lot;  // empty: one is assigned
};

// Who acts and when, for the records a change leaves.
struct ProductionActor {
  std::optional<std::uint32_t> user_id;
  std::int64_t now_ms = 0;
};

// What a change moved: the lists always, stock too when the ledger recorded something.
struct ProductionChange {
  bool stock_moved = false;
};

// A plant a new order may choose for a bill, as the machines area configures it.
struct PlantChoice {
  std::uint32_t id = 0;
  std::uint32_t bom_id = 0;
  std::uint32_t plant_id = 0;
  std::string plant;
};

struct NewOrder {
  std::uint32_t id = 0;
  // "code description" of each component the plant's location holds less of than the order needs.
  std::vector<std::string> short_of;
};

class ProductionStore {
 public:
  explicit ProductionStore(Database& db) : db_(db) {}

  [[nodiscard]] std::optional<Production> find(std::uint32_t id) const;
  [[nodiscard]] std::vector<ProductionBomRow> bom_rows(std::uint32_t production_id) const;

  // Queues an order at the end of its plant's queue with the bill's lines for the quantity; refused
  // for an unknown plant or bill or a quantity not above zero.
  std::uint32_t create(const ProductionDraft& draft, const ProductionActor& actor);
  // A queued order starts.
  void start(std::uint32_t id, const ProductionActor& actor);

  // The plants configured for a bill now, each with its choice id (given on first offer).
  std::vector<PlantChoice> plant_choices(std::uint32_t bom_id);
  // Queues an order for a choice that is still configured, and tells what the plant is short of.
  NewOrder order(std::uint32_t choice_id, std::int64_t quantity, const std::string& notes,
                 const ProductionActor& actor);
  // The form engine's flow that starts productions on the plant, or none (they start at once).
  [[nodiscard]] std::optional<std::string> start_flow(std::uint32_t plant_id) const;
  // A start tried on a queued order: its form session, then how the session moved. A session that
  // completes starts the order in the same transaction; one that is cancelled or fails leaves it queued.
  void record_start(const std::string& session_id, std::uint32_t production_id, const ProductionActor& actor);
  void start_moved(const std::string& session_id, const std::string& phase, const std::string& inputs,
                   const ProductionActor& actor);
  void tick(std::uint32_t bom_row_id, bool checked);
  void set_notes(std::uint32_t id, const std::string& notes);
  // Swaps a queued order with its neighbour in the same plant's queue.
  void move(std::uint32_t id, bool up);
  void remove(std::uint32_t id);
  // Leaves `quantity` on a new order queued right after this one, with its own lot.
  std::uint32_t split(std::uint32_t id, std::int64_t quantity);
  // An order in progress ends with the quantity made: to final control for type 2, else completed.
  ProductionChange finish(std::uint32_t id, std::int64_t quantity, const ProductionActor& actor);
  // Ends a final control; a negative outcome enters no product. `results` are JSON triples of texts.
  ProductionChange end_control(std::uint32_t id, bool positive, const std::string& results,
                               const ProductionActor& actor);
  // Corrects the quantity a completed production made; its product movement follows.
  ProductionChange correct_completed(std::uint32_t id, std::int64_t quantity);
  // A queued order or a production in progress changes its quantity; its bill follows in proportion.
  void change_quantity(std::uint32_t id, ProductionState state, std::int64_t quantity);
  // The outcome texts of the latest control of the production's article, or none.
  [[nodiscard]] std::optional<std::string> last_control(std::uint32_t id) const;

 private:
  ProductionChange complete(const Production& p, std::int64_t quantity, bool enter_product,
                            const ProductionActor& actor);
  void rescale_bill(std::uint32_t id, std::int64_t from, std::int64_t to);
  Database& db_;
};

// Whether a text is a JSON list of [text, text, text] triples.
[[nodiscard]] bool quality_control_triples(const std::string& text);

// The refusals the screens show.
inline constexpr const char* kStateChanged = "La produzione non è più in questo stato.";
inline constexpr const char* kSplitQuantity =
    "La quantità deve essere maggiore di zero e minore di quella dell'ordine.";
inline constexpr const char* kQuantityNotPositive = "La quantità deve essere maggiore di zero.";
inline constexpr const char* kAlreadyFirst = "L'ordine è già il primo della coda dell'impianto.";
inline constexpr const char* kAlreadyLast = "L'ordine è già l'ultimo della coda dell'impianto.";
inline constexpr const char* kPlantNoLongerConfigured =
    "Impianto non più disponibile per questa distinta base.";
inline constexpr const char* kProductionClosed = "La produzione è conclusa: la distinta non si modifica più.";
inline constexpr const char* kAlreadyStarted = "L'ordine non è più in coda: è già stato avviato o rimosso.";

// Writes the data set's "production" recipe into a freshly seeded store (none: nothing).
void seed_productions(SQLite::Database& db, const nlohmann::json& document);

}  // namespace peer::store
