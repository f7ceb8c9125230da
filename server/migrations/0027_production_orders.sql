-- The plants a new order may choose for a bill: one id per bill and plant, given the first time the
-- machines area's configuration offers that plant for the bill. The id stays when the configuration
-- drops the plant, so that an order for it is refused rather than sent to another plant.
CREATE TABLE production_plant_choices (
  id INTEGER PRIMARY KEY,
  bom_id INTEGER NOT NULL,
  plant_id INTEGER NOT NULL,
  UNIQUE (bom_id, plant_id)
);

-- The flow of the form engine that starts a production on a plant; a plant without one starts at once.
CREATE TABLE production_start_flows (
  plant_id INTEGER PRIMARY KEY,
  flow TEXT NOT NULL
);

-- Every start tried: the form session it opened, who opened it, how it ended and what was typed.
CREATE TABLE production_starts (
  session_id TEXT PRIMARY KEY,
  production_id INTEGER NOT NULL REFERENCES productions (id) ON DELETE CASCADE,
  user_id INTEGER,
  opened_at INTEGER NOT NULL,
  -- open, complete, cancelled or failed
  outcome TEXT NOT NULL DEFAULT 'open',
  ended_at INTEGER,
  inputs TEXT NOT NULL DEFAULT '{}'
);
CREATE INDEX production_starts_production ON production_starts (production_id);
