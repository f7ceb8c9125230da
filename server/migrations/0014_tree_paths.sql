-- Tree nodes keep their paths: the labels from the root joined by " / ", the ids from the root each after
-- ">" (">1>2>3") and the depth (1 at the root), so that reading a tree walks nothing and renaming a node
-- rewrites its own subtree only. A node is placed under its parent when inserted; nodes inserted before
-- their parent (a seed in any order) are grafted under it when it arrives.

ALTER TABLE customer_groups ADD COLUMN label_path TEXT NOT NULL DEFAULT '';
ALTER TABLE customer_groups ADD COLUMN filter_path TEXT NOT NULL DEFAULT '';
ALTER TABLE customer_groups ADD COLUMN depth INTEGER NOT NULL DEFAULT 1;
WITH RECURSIVE path (id, label_path, filter_path, depth) AS (
  SELECT id, name, '>' || id, 1 FROM customer_groups WHERE parent_id IS NULL
  UNION ALL
  SELECT c.id, p.label_path || ' / ' || c.name, p.filter_path || '>' || c.id, p.depth + 1
  FROM customer_groups AS c JOIN path AS p ON c.parent_id = p.id)
UPDATE customer_groups SET label_path = path.label_path, filter_path = path.filter_path, depth = path.depth
FROM path WHERE path.id = customer_groups.id;
CREATE INDEX customer_groups_filter_path ON customer_groups (filter_path);

CREATE TRIGGER customer_groups_placed AFTER INSERT ON customer_groups BEGIN
  UPDATE customer_groups SET
    label_path = coalesce((SELECT p.label_path || ' / ' FROM customer_groups AS p WHERE p.id = NEW.parent_id), '') || NEW.name,
    filter_path = coalesce((SELECT p.filter_path FROM customer_groups AS p WHERE p.id = NEW.parent_id), '') || '>' || NEW.id,
    depth = coalesce((SELECT p.depth + 1 FROM customer_groups AS p WHERE p.id = NEW.parent_id), 1)
  WHERE id = NEW.id;
  -- Children that came first were placed as roots: their subtrees move under the new node.
  UPDATE customer_groups SET
    label_path = (SELECT n.label_path FROM customer_groups AS n WHERE n.id = NEW.id) || ' / ' || label_path,
    filter_path = (SELECT n.filter_path FROM customer_groups AS n WHERE n.id = NEW.id) || filter_path,
    depth = depth + (SELECT n.depth FROM customer_groups AS n WHERE n.id = NEW.id)
  WHERE EXISTS (SELECT 1 FROM customer_groups AS c WHERE c.parent_id = NEW.id)
    AND EXISTS (SELECT 1 FROM customer_groups AS c WHERE c.parent_id = NEW.id
                AND (customer_groups.filter_path = '>' || c.id OR substr(customer_groups.filter_path, 1, length(c.id) + 2) = '>' || c.id || '>'));
END;

CREATE TRIGGER customer_groups_renamed AFTER UPDATE OF name ON customer_groups BEGIN
  UPDATE customer_groups SET label_path =
    coalesce((SELECT p.label_path || ' / ' FROM customer_groups AS p WHERE p.id = NEW.parent_id), '') || NEW.name ||
    substr(label_path, length(OLD.label_path) + 1)
  WHERE filter_path = OLD.filter_path
     OR (filter_path > OLD.filter_path || '>' AND filter_path < OLD.filter_path || '?');
END;

ALTER TABLE customer_classifications ADD COLUMN label_path TEXT NOT NULL DEFAULT '';
ALTER TABLE customer_classifications ADD COLUMN filter_path TEXT NOT NULL DEFAULT '';
ALTER TABLE customer_classifications ADD COLUMN depth INTEGER NOT NULL DEFAULT 1;
WITH RECURSIVE path (id, label_path, filter_path, depth) AS (
  SELECT id, name, '>' || id, 1 FROM customer_classifications WHERE parent_id IS NULL
  UNION ALL
  SELECT c.id, p.label_path || ' / ' || c.name, p.filter_path || '>' || c.id, p.depth + 1
  FROM customer_classifications AS c JOIN path AS p ON c.parent_id = p.id)
UPDATE customer_classifications SET label_path = path.label_path, filter_path = path.filter_path, depth = path.depth
FROM path WHERE path.id = customer_classifications.id;
CREATE INDEX customer_classifications_filter_path ON customer_classifications (filter_path);

CREATE TRIGGER customer_classifications_placed AFTER INSERT ON customer_classifications BEGIN
  UPDATE customer_classifications SET
    label_path = coalesce((SELECT p.label_path || ' / ' FROM customer_classifications AS p WHERE p.id = NEW.parent_id), '') || NEW.name,
    filter_path = coalesce((SELECT p.filter_path FROM customer_classifications AS p WHERE p.id = NEW.parent_id), '') || '>' || NEW.id,
    depth = coalesce((SELECT p.depth + 1 FROM customer_classifications AS p WHERE p.id = NEW.parent_id), 1)
  WHERE id = NEW.id;
  -- Children that came first were placed as roots: their subtrees move under the new node.
  UPDATE customer_classifications SET
    label_path = (SELECT n.label_path FROM customer_classifications AS n WHERE n.id = NEW.id) || ' / ' || label_path,
    filter_path = (SELECT n.filter_path FROM customer_classifications AS n WHERE n.id = NEW.id) || filter_path,
    depth = depth + (SELECT n.depth FROM customer_classifications AS n WHERE n.id = NEW.id)
  WHERE EXISTS (SELECT 1 FROM customer_classifications AS c WHERE c.parent_id = NEW.id)
    AND EXISTS (SELECT 1 FROM customer_classifications AS c WHERE c.parent_id = NEW.id
                AND (customer_classifications.filter_path = '>' || c.id OR substr(customer_classifications.filter_path, 1, length(c.id) + 2) = '>' || c.id || '>'));
END;

CREATE TRIGGER customer_classifications_renamed AFTER UPDATE OF name ON customer_classifications BEGIN
  UPDATE customer_classifications SET label_path =
    coalesce((SELECT p.label_path || ' / ' FROM customer_classifications AS p WHERE p.id = NEW.parent_id), '') || NEW.name ||
    substr(label_path, length(OLD.label_path) + 1)
  WHERE filter_path = OLD.filter_path
     OR (filter_path > OLD.filter_path || '>' AND filter_path < OLD.filter_path || '?');
END;

ALTER TABLE article_classifications ADD COLUMN label_path TEXT NOT NULL DEFAULT '';
ALTER TABLE article_classifications ADD COLUMN filter_path TEXT NOT NULL DEFAULT '';
ALTER TABLE article_classifications ADD COLUMN depth INTEGER NOT NULL DEFAULT 1;
WITH RECURSIVE path (id, label_path, filter_path, depth) AS (
  SELECT id, name, '>' || id, 1 FROM article_classifications WHERE parent_id IS NULL
  UNION ALL
  SELECT c.id, p.label_path || ' / ' || c.name, p.filter_path || '>' || c.id, p.depth + 1
  FROM article_classifications AS c JOIN path AS p ON c.parent_id = p.id)
UPDATE article_classifications SET label_path = path.label_path, filter_path = path.filter_path, depth = path.depth
FROM path WHERE path.id = article_classifications.id;
CREATE INDEX article_classifications_filter_path ON article_classifications (filter_path);

CREATE TRIGGER article_classifications_placed AFTER INSERT ON article_classifications BEGIN
  UPDATE article_classifications SET
    label_path = coalesce((SELECT p.label_path || ' / ' FROM article_classifications AS p WHERE p.id = NEW.parent_id), '') || NEW.name,
    filter_path = coalesce((SELECT p.filter_path FROM article_classifications AS p WHERE p.id = NEW.parent_id), '') || '>' || NEW.id,
    depth = coalesce((SELECT p.depth + 1 FROM article_classifications AS p WHERE p.id = NEW.parent_id), 1)
  WHERE id = NEW.id;
  -- Children that came first were placed as roots: their subtrees move under the new node.
  UPDATE article_classifications SET
    label_path = (SELECT n.label_path FROM article_classifications AS n WHERE n.id = NEW.id) || ' / ' || label_path,
    filter_path = (SELECT n.filter_path FROM article_classifications AS n WHERE n.id = NEW.id) || filter_path,
    depth = depth + (SELECT n.depth FROM article_classifications AS n WHERE n.id = NEW.id)
  WHERE EXISTS (SELECT 1 FROM article_classifications AS c WHERE c.parent_id = NEW.id)
    AND EXISTS (SELECT 1 FROM article_classifications AS c WHERE c.parent_id = NEW.id
                AND (article_classifications.filter_path = '>' || c.id OR substr(article_classifications.filter_path, 1, length(c.id) + 2) = '>' || c.id || '>'));
END;

CREATE TRIGGER article_classifications_renamed AFTER UPDATE OF name ON article_classifications BEGIN
  UPDATE article_classifications SET label_path =
    coalesce((SELECT p.label_path || ' / ' FROM article_classifications AS p WHERE p.id = NEW.parent_id), '') || NEW.name ||
    substr(label_path, length(OLD.label_path) + 1)
  WHERE filter_path = OLD.filter_path
     OR (filter_path > OLD.filter_path || '>' AND filter_path < OLD.filter_path || '?');
END;

DROP VIEW article_classification_paths;
CREATE VIEW article_classification_paths AS
SELECT id, label_path, filter_path FROM article_classifications;
