-- The production area: orders queued per plant, productions in progress, in final quality control and
-- completed, each with the bill rows it consumes and the outcome of its control. The article's code,
-- description, unit, quality-control type and parameters and the plant's name are kept as they were
-- when the order was made, so that the lists read one table. Articles, bills, plants and stock
-- operations belong to other areas: their ids are kept here without references.
CREATE TABLE productions (
  id INTEGER PRIMARY KEY,
  -- 1 queued, 2 in progress, 3 in final quality control, 4 completed
  state INTEGER NOT NULL CHECK (state BETWEEN 1 AND 4),
  plant_id INTEGER NOT NULL,
  plant TEXT NOT NULL,
  article_id INTEGER NOT NULL,
  bom_id INTEGER NOT NULL,
  code TEXT NOT NULL,
  description TEXT NOT NULL,
  unit TEXT NOT NULL,
  quality_control_type INTEGER NOT NULL DEFAULT 0,
  quality_parameters TEXT NOT NULL DEFAULT '[]',
  -- units of 10^-quantity_scale
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  lot TEXT NOT NULL,
  notes TEXT NOT NULL DEFAULT '',
  -- the order's place in its plant's queue (meaningful while queued)
  position INTEGER NOT NULL DEFAULT 0,
  started_at INTEGER,    -- epoch ms
  completed_at INTEGER,  -- epoch ms
  completed_date INTEGER,  -- packed date of completed_at, for the date filter
  -- the stock operation a completion recorded (kind "production")
  operation_id INTEGER
);
CREATE INDEX productions_queue ON productions (state, plant_id, position);
CREATE INDEX productions_completed ON productions (state, completed_at);
CREATE INDEX productions_completed_plant ON productions (state, plant_id, completed_date);
CREATE INDEX productions_article ON productions (article_id);

-- What a production consumes: the bill's lines for its quantity, ticked off while it runs.
CREATE TABLE production_bom_rows (
  id INTEGER PRIMARY KEY,
  production_id INTEGER NOT NULL REFERENCES productions (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  component_id INTEGER NOT NULL,
  code TEXT NOT NULL,
  description TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity >= 0),
  checked INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX production_bom_rows_production ON production_bom_rows (production_id, position);

-- The end of a final quality control: the measured values as JSON triples.
CREATE TABLE production_outcomes (
  production_id INTEGER PRIMARY KEY REFERENCES productions (id) ON DELETE CASCADE,
  positive INTEGER NOT NULL,
  results TEXT NOT NULL,
  user_id INTEGER,
  recorded_at INTEGER NOT NULL
);
