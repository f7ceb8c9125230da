-- Customer orders, the pending orders waiting for validation, and the shipments that fill orders.

CREATE TABLE customer_orders (
  id INTEGER PRIMARY KEY,
  number INTEGER NOT NULL,
  customer_id INTEGER NOT NULL REFERENCES customers (id),
  -- The customer's site and agent, checked against the customer when an order is saved.
  location_id INTEGER NOT NULL,
  agent_id INTEGER NOT NULL REFERENCES agents (id),
  payment_method_id INTEGER NOT NULL REFERENCES payment_methods (id),
  transport_type_id INTEGER NOT NULL REFERENCES transport_types (id),
  order_date INTEGER NOT NULL,
  expected_delivery_date INTEGER NOT NULL DEFAULT 0,
  cash_discount REAL NOT NULL DEFAULT 0,
  status INTEGER NOT NULL CHECK (status BETWEEN 0 AND 6),
  -- The status the order returns to when its shipments are undone.
  status_before_shipping INTEGER NOT NULL CHECK (status_before_shipping BETWEEN 0 AND 6),
  notes TEXT NOT NULL DEFAULT '',
  -- The sum of the line prices (gifts count 0), kept for the list's sort.
  taxable_total REAL NOT NULL DEFAULT 0,
  -- The date of the last shipment once everything is shipped, 0 before.
  full_fulfillment_date INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX customer_orders_number ON customer_orders (number);
CREATE INDEX customer_orders_customer ON customer_orders (customer_id);
CREATE INDEX customer_orders_agent ON customer_orders (agent_id);
CREATE INDEX customer_orders_date ON customer_orders (order_date);
CREATE INDEX customer_orders_total ON customer_orders (taxable_total);

CREATE TABLE customer_order_lines (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES customer_orders (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  article_id INTEGER NOT NULL REFERENCES articles (id),
  quantity INTEGER NOT NULL,
  vat_id INTEGER NOT NULL,
  taxable_list_price REAL NOT NULL,
  discount_1 REAL NOT NULL,
  discount_2 REAL NOT NULL,
  discount_3 REAL NOT NULL,
  agent_commission REAL NOT NULL,
  gift_with_recourse INTEGER NOT NULL CHECK (gift_with_recourse IN (0, 1)),
  gift_without_recourse INTEGER NOT NULL CHECK (gift_without_recourse IN (0, 1))
);
CREATE INDEX customer_order_lines_order ON customer_order_lines (order_id, position);
CREATE INDEX customer_order_lines_article ON customer_order_lines (article_id);

CREATE TABLE pending_customer_orders (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers (id),
  location_id INTEGER NOT NULL,
  agent_id INTEGER NOT NULL REFERENCES agents (id),
  inserted_at INTEGER NOT NULL,
  notes TEXT NOT NULL DEFAULT '',
  commercial_proposals TEXT NOT NULL DEFAULT ''
);
CREATE INDEX pending_customer_orders_customer ON pending_customer_orders (customer_id);

CREATE TABLE pending_customer_order_lines (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES pending_customer_orders (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  article_id INTEGER NOT NULL REFERENCES articles (id),
  quantity INTEGER NOT NULL,
  vat_id INTEGER NOT NULL,
  taxable_list_price REAL NOT NULL,
  discount_1 REAL NOT NULL,
  discount_2 REAL NOT NULL,
  discount_3 REAL NOT NULL,
  agent_commission REAL NOT NULL,
  gift_with_recourse INTEGER NOT NULL DEFAULT 0 CHECK (gift_with_recourse IN (0, 1)),
  gift_without_recourse INTEGER NOT NULL DEFAULT 0 CHECK (gift_without_recourse IN (0, 1))
);
CREATE INDEX pending_customer_order_lines_order ON pending_customer_order_lines (order_id, position);

-- A shipment's id is also the id of its CustomerShipment operation in the stock ledger.
CREATE TABLE customer_shipments (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES customer_orders (id),
  location_id INTEGER NOT NULL,
  document_type_id INTEGER NOT NULL,
  document_date INTEGER NOT NULL,
  document_number TEXT NOT NULL DEFAULT '',
  shipment_date INTEGER NOT NULL
);
CREATE INDEX customer_shipments_order ON customer_shipments (order_id);
CREATE INDEX customer_shipments_date ON customer_shipments (shipment_date);

CREATE TABLE customer_shipment_lines (
  shipment_id INTEGER NOT NULL REFERENCES customer_shipments (id) ON DELETE CASCADE,
  order_line_id INTEGER NOT NULL REFERENCES customer_order_lines (id),
  quantity INTEGER NOT NULL CHECK (quantity >= 0),
  PRIMARY KEY (shipment_id, order_line_id)
);
CREATE INDEX customer_shipment_lines_line ON customer_shipment_lines (order_line_id);
