-- What an operation's details show beyond its movements: the operation an automatic adjustment was
-- caused by, and the physical quantities a manual adjustment counted per location.
CREATE TABLE stock_operation_causes (
  kind INTEGER NOT NULL,
  id INTEGER NOT NULL,
  cause_kind INTEGER NOT NULL CHECK (cause_kind BETWEEN 1 AND 6),
  cause_id INTEGER NOT NULL,
  PRIMARY KEY (kind, id),
  FOREIGN KEY (kind, id) REFERENCES stock_operations (kind, id) ON DELETE CASCADE
) WITHOUT ROWID;

CREATE TABLE stock_stocktake_counts (
  kind INTEGER NOT NULL,
  id INTEGER NOT NULL,
  location_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL,
  PRIMARY KEY (kind, id, location_id),
  FOREIGN KEY (kind, id) REFERENCES stock_operations (kind, id) ON DELETE CASCADE
) WITHOUT ROWID;

-- The movements list reads one article's movements in time order.
CREATE INDEX stock_movements_article_time ON stock_movements (article_id, effective_at, id);
