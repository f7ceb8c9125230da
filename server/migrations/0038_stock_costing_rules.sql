-- An article's costing rule where it is not the default (first in, first out without a bill of
-- materials, the weighted average with one): a produced article whose lots are traced leaves first in,
-- first out. A change values the article's movements again.
CREATE TABLE stock_costing_rules (
  article_id INTEGER PRIMARY KEY REFERENCES articles (id) ON DELETE CASCADE,
  first_in_first_out INTEGER NOT NULL CHECK (first_in_first_out IN (0, 1))
);

CREATE TRIGGER stock_costing_rules_valued_insert AFTER INSERT ON stock_costing_rules BEGIN
  UPDATE stock_valuation_state SET stale_from = coalesce(min(coalesce(stale_from, (SELECT min(effective_at)
    FROM stock_movements WHERE article_id = NEW.article_id)), (SELECT min(effective_at) FROM stock_movements
    WHERE article_id = NEW.article_id)), stale_from);
END;
CREATE TRIGGER stock_costing_rules_valued_update AFTER UPDATE ON stock_costing_rules BEGIN
  UPDATE stock_valuation_state SET stale_from = coalesce(min(coalesce(stale_from, (SELECT min(effective_at)
    FROM stock_movements WHERE article_id = NEW.article_id)), (SELECT min(effective_at) FROM stock_movements
    WHERE article_id = NEW.article_id)), stale_from);
END;
CREATE TRIGGER stock_costing_rules_valued_delete AFTER DELETE ON stock_costing_rules BEGIN
  UPDATE stock_valuation_state SET stale_from = coalesce(min(coalesce(stale_from, (SELECT min(effective_at)
    FROM stock_movements WHERE article_id = OLD.article_id)), (SELECT min(effective_at) FROM stock_movements
    WHERE article_id = OLD.article_id)), stale_from);
END;
