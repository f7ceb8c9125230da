-- The movements list reads every value it shows of a movement from one text kept in the list's index:
-- one column read a movement instead of ten. The text follows the movement's own columns (the costing's
-- copies among them) as SQLite writes them, with nothing else to keep it current.
--
-- Its parts, in hexadecimal: quantity, stock over all locations after it, base and processed values
-- (16 digits each), date, low and high 32 bits of the operation id, kind (8 digits each), then the type
-- label's key (kind and direction) and the location (16 digits each). A NULL (a movement not valued
-- yet) reads as 0.
ALTER TABLE stock_movements ADD COLUMN list_row TEXT GENERATED ALWAYS AS (printf(
  '%016x%016x%016x%016x%08x%08x%08x%08x%016x%016x', quantity, quantity_after, value_1, value_2,
  effective_date & 4294967295, operation_id & 4294967295, (operation_id >> 32) & 4294967295,
  operation_kind & 4294967295, operation_kind * 2 + (quantity < 0), location_id)) VIRTUAL;

-- The text right after the key, so that a row's read parses no other column first; the filters' and
-- the sorts' columns after it. The costing's copies are in the text: only the list read them.
DROP INDEX stock_movements_article_list;
CREATE INDEX stock_movements_article_list ON stock_movements (article_id, effective_at, id, list_row,
  quantity, effective_date, operation_id, operation_kind, location_id);
