-- The movements list reads one article's movements newest first, many thousands at a time. The values
-- the costing keeps per movement are copied onto the movement itself, and one index holds every column
-- the list shows, so that the list walks that index alone: no row of the movements or of their values
-- is looked up per movement.
--
-- Writing the copies must not count as a change of the movement: the costing would never be done.
DROP TRIGGER stock_movements_valued_update;
CREATE TRIGGER stock_movements_valued_update AFTER UPDATE OF operation_kind, operation_id, article_id,
  location_id, quantity, unit_cost, effective_at, effective_date ON stock_movements BEGIN
  UPDATE stock_valuation_state
  SET stale_from = min(coalesce(stale_from, OLD.effective_at), OLD.effective_at, NEW.effective_at);
END;

-- NULL until the costing has valued the movement.
ALTER TABLE stock_movements ADD COLUMN quantity_after INTEGER;
ALTER TABLE stock_movements ADD COLUMN value_1 INTEGER;
ALTER TABLE stock_movements ADD COLUMN value_2 INTEGER;
UPDATE stock_movements SET (quantity_after, value_1, value_2) = (SELECT v.quantity_after, v.value_1,
  v.value_2 FROM stock_movement_values v WHERE v.movement_id = stock_movements.id);

-- The costing deletes values only to write them again in the same transaction, and a movement's own
-- delete takes its copies with it, so a delete copies nothing.
CREATE TRIGGER stock_movement_values_listed_insert AFTER INSERT ON stock_movement_values BEGIN
  UPDATE stock_movements SET quantity_after = NEW.quantity_after, value_1 = NEW.value_1, value_2 = NEW.value_2
  WHERE id = NEW.movement_id;
END;
CREATE TRIGGER stock_movement_values_listed_update AFTER UPDATE ON stock_movement_values BEGIN
  UPDATE stock_movements SET quantity_after = NEW.quantity_after, value_1 = NEW.value_1, value_2 = NEW.value_2
  WHERE id = NEW.movement_id;
END;

-- Replaces (article_id, effective_at, id), its first columns.
DROP INDEX stock_movements_article_time;
CREATE INDEX stock_movements_article_list ON stock_movements (article_id, effective_at, id, quantity,
  effective_date, operation_id, operation_kind, location_id, quantity_after, value_1, value_2);
