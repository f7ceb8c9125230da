-- Commercial categories carry an image reference (a file-server id, a path or an address; '' for none).
-- Named lists gather customers or articles (kind 1 and 2) in the order they were chosen; canvases are
-- dated discounts over named lists. Members are ids of the other areas' records, checked when saved.
ALTER TABLE commercial_categories ADD COLUMN image TEXT NOT NULL DEFAULT '';

CREATE TABLE named_lists (
  id INTEGER PRIMARY KEY,
  kind INTEGER NOT NULL CHECK (kind IN (1, 2)),
  name TEXT NOT NULL
);
CREATE INDEX named_lists_kind ON named_lists (kind);
CREATE TABLE named_list_members (
  list_id INTEGER NOT NULL REFERENCES named_lists (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  member_id INTEGER NOT NULL,
  PRIMARY KEY (list_id, member_id)
);

CREATE TABLE canvases (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  start_date INTEGER NOT NULL,
  end_date INTEGER NOT NULL,
  discount REAL NOT NULL DEFAULT 0
);
-- A list a canvas uses stays (the delete is refused before it reaches the key).
CREATE TABLE canvas_lists (
  canvas_id INTEGER NOT NULL REFERENCES canvases (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  list_id INTEGER NOT NULL REFERENCES named_lists (id),
  PRIMARY KEY (canvas_id, list_id)
);
CREATE INDEX canvas_lists_list ON canvas_lists (list_id);
