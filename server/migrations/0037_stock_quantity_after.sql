-- The article's stock over all locations right after each movement, kept by the costing as it walks the
-- movements in time order, so that a list of movements reads it instead of summing the whole history
-- again. Stored values are made again from the first movement.
ALTER TABLE stock_movement_values ADD COLUMN quantity_after INTEGER NOT NULL DEFAULT 0;
UPDATE stock_valuation_state SET stale_from = (SELECT min(effective_at) FROM stock_movements) WHERE id = 1;
