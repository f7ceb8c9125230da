-- The list's packed text becomes a column of its own, written where its parts are: SQLite never counts
-- an index as holding a computed column, so with the computed one every listed movement cost a look at
-- its key for a table row the list never reads. Kept so, the list index holds all the list reads.
--
-- The same text as before: the parts in hexadecimal, quantity, stock over all locations after it, base
-- and processed values (16 digits each), date, low and high 32 bits of the operation id, kind (8 digits
-- each), then the type label's key (kind and direction) and the location (16 digits each); a NULL (a
-- movement not valued yet) reads as 0.
DROP INDEX stock_movements_article_list;
ALTER TABLE stock_movements DROP COLUMN list_row;
ALTER TABLE stock_movements ADD COLUMN list_row TEXT;
UPDATE stock_movements SET list_row = printf(
  '%016x%016x%016x%016x%08x%08x%08x%08x%016x%016x', quantity, quantity_after, value_1, value_2,
  effective_date & 4294967295, operation_id & 4294967295, (operation_id >> 32) & 4294967295,
  operation_kind & 4294967295, operation_kind * 2 + (quantity < 0), location_id);

-- A movement written, or a listed column of its own changed.
CREATE TRIGGER stock_movements_list_row_insert AFTER INSERT ON stock_movements BEGIN
  UPDATE stock_movements SET list_row = printf(
    '%016x%016x%016x%016x%08x%08x%08x%08x%016x%016x', quantity, quantity_after, value_1, value_2,
    effective_date & 4294967295, operation_id & 4294967295, (operation_id >> 32) & 4294967295,
    operation_kind & 4294967295, operation_kind * 2 + (quantity < 0), location_id)
  WHERE id = NEW.id;
END;
CREATE TRIGGER stock_movements_list_row_update AFTER UPDATE OF quantity, effective_date, operation_id,
  operation_kind, location_id ON stock_movements BEGIN
  UPDATE stock_movements SET list_row = printf(
    '%016x%016x%016x%016x%08x%08x%08x%08x%016x%016x', quantity, quantity_after, value_1, value_2,
    effective_date & 4294967295, operation_id & 4294967295, (operation_id >> 32) & 4294967295,
    operation_kind & 4294967295, operation_kind * 2 + (quantity < 0), location_id)
  WHERE id = NEW.id;
END;

-- The costing's copies: the text follows them in the same write.
DROP TRIGGER stock_movement_values_listed_insert;
DROP TRIGGER stock_movement_values_listed_update;
CREATE TRIGGER stock_movement_values_listed_insert AFTER INSERT ON stock_movement_values BEGIN
  UPDATE stock_movements SET quantity_after = NEW.quantity_after, value_1 = NEW.value_1, value_2 = NEW.value_2,
    list_row = printf('%016x%016x%016x%016x%08x%08x%08x%08x%016x%016x', quantity, NEW.quantity_after,
      NEW.value_1, NEW.value_2, effective_date & 4294967295, operation_id & 4294967295,
      (operation_id >> 32) & 4294967295, operation_kind & 4294967295, operation_kind * 2 + (quantity < 0),
      location_id)
  WHERE id = NEW.movement_id;
END;
CREATE TRIGGER stock_movement_values_listed_update AFTER UPDATE ON stock_movement_values BEGIN
  UPDATE stock_movements SET quantity_after = NEW.quantity_after, value_1 = NEW.value_1, value_2 = NEW.value_2,
    list_row = printf('%016x%016x%016x%016x%08x%08x%08x%08x%016x%016x', quantity, NEW.quantity_after,
      NEW.value_1, NEW.value_2, effective_date & 4294967295, operation_id & 4294967295,
      (operation_id >> 32) & 4294967295, operation_kind & 4294967295, operation_kind * 2 + (quantity < 0),
      location_id)
  WHERE id = NEW.movement_id;
END;

CREATE INDEX stock_movements_article_list ON stock_movements (article_id, effective_at, id, list_row,
  quantity, effective_date, operation_id, operation_kind, location_id);
