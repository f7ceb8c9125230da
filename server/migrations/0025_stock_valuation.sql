-- What the ledger's costing made of every movement: its values in cents (base and processed, signed like
-- the quantity), the article's unit costs in cents right after it, the weighted-average basis it was
-- valued on, and the lots (earlier incoming movements) it drew on.
CREATE TABLE stock_movement_values (
  movement_id INTEGER PRIMARY KEY REFERENCES stock_movements (id) ON DELETE CASCADE,
  value_1 INTEGER NOT NULL,
  value_2 INTEGER NOT NULL,
  unit_cost_1_after INTEGER NOT NULL,
  unit_cost_2_after INTEGER NOT NULL,
  basis_quantity INTEGER,
  basis_value_1 INTEGER,
  basis_value_2 INTEGER
);

CREATE TABLE stock_lot_allocations (
  movement_id INTEGER NOT NULL REFERENCES stock_movements (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  lot_movement_id INTEGER NOT NULL REFERENCES stock_movements (id) ON DELETE CASCADE,
  quantity INTEGER NOT NULL,
  value_1 INTEGER NOT NULL,
  value_2 INTEGER NOT NULL,
  PRIMARY KEY (movement_id, position)
) WITHOUT ROWID;
CREATE INDEX stock_lot_allocations_lot ON stock_lot_allocations (lot_movement_id);

-- A production's own processing cost in cents, added to its products' processed value.
CREATE TABLE stock_processing_costs (
  kind INTEGER NOT NULL,
  id INTEGER NOT NULL,
  cost INTEGER NOT NULL,
  PRIMARY KEY (kind, id),
  FOREIGN KEY (kind, id) REFERENCES stock_operations (kind, id) ON DELETE CASCADE
) WITHOUT ROWID;

-- The moment from which the values no longer follow the movements (NULL: they all do). Every change
-- of a movement moves it back, however the movement was written, and the next costing starts there.
-- `units` is one whole unit of an article in the ledger's quantities (10^quantity_scale).
CREATE TABLE stock_valuation_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  stale_from INTEGER,
  units INTEGER NOT NULL DEFAULT 1000 CHECK (units > 0)
);
INSERT INTO stock_valuation_state (id, stale_from) SELECT 1, min(effective_at) FROM stock_movements;

CREATE TRIGGER stock_movements_valued_insert AFTER INSERT ON stock_movements BEGIN
  UPDATE stock_valuation_state SET stale_from = min(coalesce(stale_from, NEW.effective_at), NEW.effective_at);
END;
CREATE TRIGGER stock_movements_valued_delete AFTER DELETE ON stock_movements BEGIN
  UPDATE stock_valuation_state SET stale_from = min(coalesce(stale_from, OLD.effective_at), OLD.effective_at);
END;
CREATE TRIGGER stock_movements_valued_update AFTER UPDATE ON stock_movements BEGIN
  UPDATE stock_valuation_state
  SET stale_from = min(coalesce(stale_from, OLD.effective_at), OLD.effective_at, NEW.effective_at);
END;
CREATE TRIGGER stock_processing_costs_valued AFTER INSERT ON stock_processing_costs BEGIN
  UPDATE stock_valuation_state SET stale_from = min(coalesce(stale_from, (SELECT effective_at FROM
    stock_operations WHERE kind = NEW.kind AND id = NEW.id)), (SELECT effective_at FROM stock_operations
    WHERE kind = NEW.kind AND id = NEW.id));
END;
