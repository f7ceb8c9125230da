-- The runtime-agents area: the script views each plant's script offers, and the script-form sessions
-- opened on them (or on a flow another area starts), with the inputs decoded from the last submit.
CREATE TABLE script_views (
  plant_id INTEGER NOT NULL,
  id TEXT NOT NULL,
  title TEXT NOT NULL,
  flow TEXT NOT NULL,
  position INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (plant_id, id)
) WITHOUT ROWID;

CREATE TABLE script_form_sessions (
  id TEXT PRIMARY KEY,
  plant_id INTEGER NOT NULL,
  view_id TEXT NOT NULL,
  flow TEXT NOT NULL,
  title TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  step INTEGER NOT NULL DEFAULT 0,
  -- Unsigned 64-bit, stored as its bits: versions run above 2^53 so that clients carry them exactly.
  version INTEGER NOT NULL,
  phase TEXT NOT NULL CHECK (phase IN ('pending', 'form', 'complete', 'cancelled', 'failed')),
  inputs TEXT NOT NULL DEFAULT '{}'
) WITHOUT ROWID;
