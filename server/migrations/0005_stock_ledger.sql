-- The stock ledger: operations (a receipt, an adjustment, a production, a shipment, a transfer), their
-- signed movements per article and location, and the balances they leave, written together.
CREATE TABLE stock_operations (
  kind INTEGER NOT NULL CHECK (kind BETWEEN 1 AND 6),
  -- Unique per kind; a u64 kept in its 64 bits.
  id INTEGER NOT NULL,
  -- Milliseconds since 1970 (UTC) and the same moment's packed date (year << 9 | month << 5 | day).
  effective_at INTEGER NOT NULL,
  effective_date INTEGER NOT NULL,
  notes TEXT NOT NULL DEFAULT '',
  target_id INTEGER,
  user_id INTEGER REFERENCES users (id) ON DELETE SET NULL,
  -- A receipt's supplier, and its business name as the receipt gives it.
  supplier_id INTEGER,
  supplier_name TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (kind, id)
);
CREATE INDEX stock_operations_date ON stock_operations (effective_date);

CREATE TABLE stock_movements (
  id INTEGER PRIMARY KEY,
  operation_kind INTEGER NOT NULL,
  operation_id INTEGER NOT NULL,
  article_id INTEGER NOT NULL REFERENCES articles (id),
  location_id INTEGER NOT NULL DEFAULT 0,
  quantity INTEGER NOT NULL,
  -- Euro per unit, for receipts.
  unit_cost REAL,
  effective_at INTEGER NOT NULL,
  effective_date INTEGER NOT NULL,
  FOREIGN KEY (operation_kind, operation_id) REFERENCES stock_operations (kind, id) ON DELETE CASCADE
);
CREATE INDEX stock_movements_article ON stock_movements (article_id, effective_date);
CREATE INDEX stock_movements_operation ON stock_movements (operation_kind, operation_id);

CREATE TABLE stock_balances (
  article_id INTEGER NOT NULL REFERENCES articles (id) ON DELETE CASCADE,
  location_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL,
  PRIMARY KEY (article_id, location_id)
) WITHOUT ROWID;
CREATE INDEX stock_balances_location ON stock_balances (location_id, quantity);

-- Per article: the stock over all locations and the quantity on open supplier orders.
CREATE TABLE stock_totals (
  article_id INTEGER PRIMARY KEY REFERENCES articles (id) ON DELETE CASCADE,
  quantity INTEGER NOT NULL DEFAULT 0,
  ordered_quantity INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX stock_totals_quantity ON stock_totals (quantity);
