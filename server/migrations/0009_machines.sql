-- The machines area: plants at stock locations, their machines with ordered variable names, presets
-- (one value per variable), logging settings, the plants and presets chosen for each bill of materials,
-- and what the simulated machines report: connection state, extra signals, alarms and value history.
-- Locations, articles and bills belong to other areas: their ids are kept here without references.
CREATE TABLE plants (
  id INTEGER PRIMARY KEY,
  location_id INTEGER NOT NULL,
  name TEXT NOT NULL
);

CREATE TABLE machines (
  id INTEGER PRIMARY KEY,
  plant_id INTEGER NOT NULL REFERENCES plants (id),
  name TEXT NOT NULL
);
CREATE INDEX machines_plant ON machines (plant_id, id);

CREATE TABLE machine_variables (
  machine_id INTEGER NOT NULL REFERENCES machines (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  PRIMARY KEY (machine_id, position)
) WITHOUT ROWID;

CREATE TABLE machine_presets (
  id INTEGER PRIMARY KEY,
  machine_id INTEGER NOT NULL REFERENCES machines (id) ON DELETE CASCADE,
  name TEXT NOT NULL
);
CREATE INDEX machine_presets_machine ON machine_presets (machine_id, id);

CREATE TABLE machine_preset_values (
  preset_id INTEGER NOT NULL REFERENCES machine_presets (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (preset_id, position)
) WITHOUT ROWID;

CREATE TABLE machine_logging (
  machine_id INTEGER NOT NULL REFERENCES machines (id) ON DELETE CASCADE,
  variable TEXT NOT NULL,
  mode INTEGER NOT NULL CHECK (mode IN (0, 1, 2)),
  interval_seconds INTEGER NOT NULL CHECK (interval_seconds BETWEEN 0 AND 86400),
  PRIMARY KEY (machine_id, variable)
) WITHOUT ROWID;

-- A bill's plants in order; a plant or preset that has gone since stays as it was saved.
CREATE TABLE bom_plants (
  bom_id INTEGER NOT NULL,
  position INTEGER NOT NULL,
  plant_id INTEGER NOT NULL,
  PRIMARY KEY (bom_id, position)
) WITHOUT ROWID;

CREATE TABLE bom_plant_presets (
  bom_id INTEGER NOT NULL,
  plant_position INTEGER NOT NULL,
  position INTEGER NOT NULL,
  preset_id INTEGER NOT NULL,
  PRIMARY KEY (bom_id, plant_position, position),
  FOREIGN KEY (bom_id, plant_position) REFERENCES bom_plants (bom_id, position) ON DELETE CASCADE
) WITHOUT ROWID;

-- The connection state a machine reports (1 online, anything else offline); no row: never heard from.
CREATE TABLE machine_links (
  machine_id INTEGER PRIMARY KEY REFERENCES machines (id) ON DELETE CASCADE,
  status INTEGER NOT NULL
);

-- Signals a machine reports besides its defined variables.
CREATE TABLE machine_signals (
  machine_id INTEGER NOT NULL REFERENCES machines (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  PRIMARY KEY (machine_id, name)
) WITHOUT ROWID;

-- An alarm stands for `period_seconds`, then stays cleared as long, over and over.
CREATE TABLE machine_alarms (
  machine_id INTEGER NOT NULL REFERENCES machines (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  period_seconds INTEGER NOT NULL CHECK (period_seconds > 0),
  PRIMARY KEY (machine_id, name)
) WITHOUT ROWID;

CREATE TABLE machine_history (
  id INTEGER PRIMARY KEY,
  machine_id INTEGER NOT NULL REFERENCES machines (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  value TEXT NOT NULL,
  recorded_at_ms INTEGER NOT NULL,
  elapsed_seconds INTEGER NOT NULL,
  fault INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX machine_history_machine ON machine_history (machine_id, id);
