-- The counts behind a manual stock adjustment: what was found at each location, with the location's name
-- as it was when counted, so that the operation's details show the count even after a rename.
CREATE TABLE stock_adjustment_counts (
  operation_id INTEGER NOT NULL,
  -- Always 2 (a manual adjustment); kept so that the operation's key can be referenced.
  operation_kind INTEGER NOT NULL DEFAULT 2 CHECK (operation_kind = 2),
  position INTEGER NOT NULL,
  location_id INTEGER NOT NULL,
  location_name TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  PRIMARY KEY (operation_id, position),
  FOREIGN KEY (operation_kind, operation_id) REFERENCES stock_operations (kind, id) ON DELETE CASCADE
) WITHOUT ROWID;
