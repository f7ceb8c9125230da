-- Orders to suppliers with their lines, and the receipts that fill them. A line keeps what its
-- receipts brought and whether it is closed (ticked on a receipt or fully received), and an order its
-- full arrival date once every line is closed, all written in the transaction of each change.
CREATE TABLE supplier_orders (
  id INTEGER PRIMARY KEY,
  number INTEGER NOT NULL,
  supplier_id INTEGER NOT NULL REFERENCES suppliers (id),
  -- Packed dates (year << 9 | month << 5 | day); 0: none.
  order_date INTEGER NOT NULL,
  confirmation_date INTEGER NOT NULL DEFAULT 0,
  expected_delivery_date INTEGER NOT NULL DEFAULT 0,
  -- The latest arrival of its receipts once every line is closed; NULL while it is open.
  full_arrival_date INTEGER
);
CREATE INDEX supplier_orders_supplier ON supplier_orders (supplier_id, order_date);
CREATE INDEX supplier_orders_date ON supplier_orders (order_date);

CREATE TABLE supplier_order_lines (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES supplier_orders (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  article_id INTEGER NOT NULL REFERENCES articles (id),
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  taxable_unit_cost REAL NOT NULL,
  received INTEGER NOT NULL DEFAULT 0,
  closed INTEGER NOT NULL DEFAULT 0 CHECK (closed IN (0, 1))
);
CREATE INDEX supplier_order_lines_order ON supplier_order_lines (order_id, position);
CREATE INDEX supplier_order_lines_article ON supplier_order_lines (article_id, closed);

CREATE TABLE supplier_receipts (
  id INTEGER PRIMARY KEY,
  supplier_id INTEGER NOT NULL REFERENCES suppliers (id),
  location_id INTEGER NOT NULL,
  document_type_id INTEGER NOT NULL,
  document_number TEXT NOT NULL DEFAULT '',
  document_date INTEGER NOT NULL,
  arrival_date INTEGER NOT NULL
);
CREATE INDEX supplier_receipts_arrival ON supplier_receipts (arrival_date);
CREATE INDEX supplier_receipts_supplier ON supplier_receipts (supplier_id);

CREATE TABLE supplier_receipt_lines (
  id INTEGER PRIMARY KEY,
  receipt_id INTEGER NOT NULL REFERENCES supplier_receipts (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  order_line_id INTEGER NOT NULL REFERENCES supplier_order_lines (id),
  quantity INTEGER NOT NULL CHECK (quantity >= 0),
  taxable_unit_cost REAL NOT NULL,
  -- Ticked: the order line expects nothing more.
  fulfilled INTEGER NOT NULL DEFAULT 0 CHECK (fulfilled IN (0, 1)),
  UNIQUE (receipt_id, order_line_id)
);
CREATE INDEX supplier_receipt_lines_order_line ON supplier_receipt_lines (order_line_id);
