-- How many movements each article has, kept by the movements' own writes: the movements list's total
-- for an article and no other filter, without counting its movements again at every call.
CREATE TABLE stock_movement_counts (
  article_id INTEGER PRIMARY KEY,
  movements INTEGER NOT NULL
);
INSERT INTO stock_movement_counts (article_id, movements)
  SELECT article_id, count(*) FROM stock_movements GROUP BY article_id;

CREATE TRIGGER stock_movement_counts_insert AFTER INSERT ON stock_movements BEGIN
  INSERT INTO stock_movement_counts (article_id, movements) VALUES (NEW.article_id, 1)
  ON CONFLICT (article_id) DO UPDATE SET movements = movements + 1;
END;
CREATE TRIGGER stock_movement_counts_delete AFTER DELETE ON stock_movements BEGIN
  UPDATE stock_movement_counts SET movements = movements - 1 WHERE article_id = OLD.article_id;
END;
CREATE TRIGGER stock_movement_counts_update AFTER UPDATE OF article_id ON stock_movements BEGIN
  UPDATE stock_movement_counts SET movements = movements - 1 WHERE article_id = OLD.article_id;
  INSERT INTO stock_movement_counts (article_id, movements) VALUES (NEW.article_id, 1)
  ON CONFLICT (article_id) DO UPDATE SET movements = movements + 1;
END;
