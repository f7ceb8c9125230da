-- The articles area: units of measure, articles with their registry, packaging, price and quality-control
-- data, their bills of materials (ids kept across edits) and the suppliers that deliver them.
CREATE TABLE units_of_measure (id INTEGER PRIMARY KEY, label TEXT NOT NULL);

CREATE TABLE articles (
  id INTEGER PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  ean_code TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  extended_description TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  commercial_name TEXT NOT NULL DEFAULT '',
  -- JSON text of [name, reference values] pairs; kept as given by the seed, checked on every save.
  quality_control_parameters TEXT NOT NULL DEFAULT '[]',
  image TEXT NOT NULL DEFAULT '',
  -- Quantities count units of 10^-quantity_scale; prices and the unit cost are euro.
  minimum_stock INTEGER NOT NULL DEFAULT 0,
  minimum_order_quantity INTEGER NOT NULL DEFAULT 0,
  target_quantity INTEGER NOT NULL DEFAULT 0,
  height INTEGER NOT NULL DEFAULT 0,
  width INTEGER NOT NULL DEFAULT 0,
  depth INTEGER NOT NULL DEFAULT 0,
  blister_net_weight INTEGER NOT NULL DEFAULT 0,
  blister_gross_weight INTEGER NOT NULL DEFAULT 0,
  bottle_size INTEGER NOT NULL DEFAULT 0,
  packages_per_pallet INTEGER NOT NULL DEFAULT 0,
  pieces_per_blister INTEGER NOT NULL DEFAULT 0,
  taxable_list_price REAL NOT NULL DEFAULT 0,
  minimum_taxable_sale_price REAL NOT NULL DEFAULT 0,
  minimum_taxable_transfer_price REAL NOT NULL DEFAULT 0,
  minimum_promotional_taxable_transfer_price REAL NOT NULL DEFAULT 0,
  unit_cost REAL NOT NULL DEFAULT 0,
  -- A category or line that goes leaves its articles without one.
  article_category_id INTEGER REFERENCES article_categories (id) ON DELETE SET NULL,
  article_line_id INTEGER REFERENCES article_lines (id) ON DELETE SET NULL,
  -- One of the article's suppliers (article_suppliers); the suppliers themselves are another area's.
  ordering_supplier_id INTEGER,
  unit_of_measure_id INTEGER NOT NULL REFERENCES units_of_measure (id),
  classification_id INTEGER NOT NULL REFERENCES article_classifications (id),
  -- 0: none.
  commercial_category_id INTEGER NOT NULL DEFAULT 0,
  commercial_subcategory_id INTEGER NOT NULL DEFAULT 0,
  reorder_days INTEGER NOT NULL DEFAULT 0,
  quality_control_type INTEGER NOT NULL DEFAULT 0 CHECK (quality_control_type IN (0, 1, 2)),
  private_label INTEGER NOT NULL DEFAULT 0 CHECK (private_label IN (0, 1)),
  hidden_boms_in_production INTEGER NOT NULL DEFAULT 0 CHECK (hidden_boms_in_production IN (0, 1)),
  intended_for_sale INTEGER NOT NULL DEFAULT 0 CHECK (intended_for_sale IN (0, 1))
);
CREATE INDEX articles_description ON articles (description);
CREATE INDEX articles_classification ON articles (classification_id);
CREATE INDEX articles_category ON articles (article_category_id);
CREATE INDEX articles_line ON articles (article_line_id);
CREATE INDEX articles_unit ON articles (unit_of_measure_id);

CREATE TABLE article_boms (
  id INTEGER PRIMARY KEY,
  article_id INTEGER NOT NULL REFERENCES articles (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT ''
);
CREATE INDEX article_boms_article ON article_boms (article_id, position);

CREATE TABLE article_bom_lines (
  id INTEGER PRIMARY KEY,
  bom_id INTEGER NOT NULL REFERENCES article_boms (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  component_id INTEGER NOT NULL REFERENCES articles (id),
  unit_of_measure_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity >= 0)
);
CREATE INDEX article_bom_lines_bom ON article_bom_lines (bom_id, position);
CREATE INDEX article_bom_lines_component ON article_bom_lines (component_id);

-- Who delivers an article, under which code, in the article's order (position 0 first).
CREATE TABLE article_suppliers (
  article_id INTEGER NOT NULL REFERENCES articles (id) ON DELETE CASCADE,
  supplier_id INTEGER NOT NULL,
  supplier_code TEXT NOT NULL DEFAULT '',
  position INTEGER NOT NULL,
  PRIMARY KEY (article_id, supplier_id)
) WITHOUT ROWID;
CREATE INDEX article_suppliers_supplier ON article_suppliers (supplier_id, article_id);

-- Each classification's label path (field 3 of the lookup rows) and filter path (">1>2>3").
CREATE VIEW article_classification_paths AS
WITH RECURSIVE path (id, label_path, filter_path) AS (
  SELECT id, name, '>' || id FROM article_classifications WHERE parent_id IS NULL
  UNION ALL
  SELECT c.id, p.label_path || ' / ' || c.name, p.filter_path || '>' || c.id
  FROM article_classifications AS c JOIN path AS p ON c.parent_id = p.id)
SELECT id, label_path, filter_path FROM path;

-- Changes on every write, so that answers made from the articles can be kept until then.
CREATE TABLE article_store_version (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version INTEGER NOT NULL
);
INSERT INTO article_store_version (id, version) VALUES (1, 0);
