-- The supplier and customer registries. Line rows keep their ids across edits and their order in
-- `position`; a registry's own rows go with it. Records of other areas are referenced by foreign keys,
-- so that a municipality, a payment method, an agent or a tree node in use cannot go unnoticed.
CREATE TABLE suppliers (
  id INTEGER PRIMARY KEY,
  business_name TEXT NOT NULL,
  vat_number TEXT NOT NULL DEFAULT '',
  recipient_code TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  order_email TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  certified_email TEXT NOT NULL DEFAULT '',
  telephone_1 TEXT NOT NULL DEFAULT '',
  telephone_2 TEXT NOT NULL DEFAULT '',
  website TEXT NOT NULL DEFAULT '',
  iban TEXT NOT NULL DEFAULT '',
  bank TEXT NOT NULL DEFAULT '',
  municipality_id INTEGER NOT NULL REFERENCES municipalities (id),
  excluded_from_spesometro INTEGER NOT NULL DEFAULT 0 CHECK (excluded_from_spesometro IN (0, 1)),
  excluded_from_blacklist INTEGER NOT NULL DEFAULT 0 CHECK (excluded_from_blacklist IN (0, 1)),
  reverse_charge INTEGER NOT NULL DEFAULT 0 CHECK (reverse_charge IN (0, 1)),
  split_payment INTEGER NOT NULL DEFAULT 0 CHECK (split_payment IN (0, 1))
);
CREATE INDEX suppliers_business_name ON suppliers (business_name);
CREATE INDEX suppliers_vat_number ON suppliers (vat_number);
CREATE INDEX suppliers_telephone ON suppliers (telephone_1);
CREATE INDEX suppliers_municipality ON suppliers (municipality_id);

CREATE TABLE supplier_prizes (
  id INTEGER PRIMARY KEY,
  supplier_id INTEGER NOT NULL REFERENCES suppliers (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  start_date INTEGER NOT NULL,
  end_date INTEGER NOT NULL,
  minimum_amount REAL NOT NULL DEFAULT 0,
  percentage REAL NOT NULL DEFAULT 0
);
CREATE INDEX supplier_prizes_supplier ON supplier_prizes (supplier_id, position);

CREATE TABLE supplier_payment_methods (
  id INTEGER PRIMARY KEY,
  supplier_id INTEGER NOT NULL REFERENCES suppliers (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  payment_method_id INTEGER NOT NULL REFERENCES payment_methods (id)
);
CREATE INDEX supplier_payment_methods_supplier ON supplier_payment_methods (supplier_id, position);
CREATE INDEX supplier_payment_methods_method ON supplier_payment_methods (payment_method_id);

CREATE TABLE supplier_contacts (
  id INTEGER PRIMARY KEY,
  supplier_id INTEGER NOT NULL REFERENCES suppliers (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  role TEXT NOT NULL DEFAULT '',
  telephone TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT ''
);
CREATE INDEX supplier_contacts_supplier ON supplier_contacts (supplier_id, position);

-- Transport terms ("Porto") of customers and their orders.
CREATE TABLE transport_types (id INTEGER PRIMARY KEY, label TEXT NOT NULL);

-- Commercial categories and subcategories with the discounts and commission a customer starts from.
CREATE TABLE commercial_categories (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE commercial_subcategories (
  id INTEGER PRIMARY KEY,
  category_id INTEGER NOT NULL REFERENCES commercial_categories (id),
  name TEXT NOT NULL,
  discount_1 REAL NOT NULL DEFAULT 0,
  discount_2 REAL NOT NULL DEFAULT 0,
  discount_3 REAL NOT NULL DEFAULT 0,
  agent_commission REAL NOT NULL DEFAULT 0
);
CREATE INDEX commercial_subcategories_category ON commercial_subcategories (category_id);

CREATE TABLE customers (
  id INTEGER PRIMARY KEY,
  code INTEGER NOT NULL,
  business_name TEXT NOT NULL,
  vat_number TEXT NOT NULL DEFAULT '',
  recipient_code TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  certified_email TEXT NOT NULL DEFAULT '',
  telephone_1 TEXT NOT NULL DEFAULT '',
  telephone_2 TEXT NOT NULL DEFAULT '',
  website TEXT NOT NULL DEFAULT '',
  municipality_id INTEGER NOT NULL REFERENCES municipalities (id),
  group_id INTEGER NOT NULL REFERENCES customer_groups (id),
  classification_id INTEGER NOT NULL REFERENCES customer_classifications (id),
  payment_method_id INTEGER NOT NULL REFERENCES payment_methods (id),
  transport_type_id INTEGER NOT NULL REFERENCES transport_types (id),
  cash_discount REAL NOT NULL DEFAULT 0
);
CREATE INDEX customers_code ON customers (code);
CREATE INDEX customers_business_name ON customers (business_name);
CREATE INDEX customers_vat_number ON customers (vat_number);
CREATE INDEX customers_telephone ON customers (telephone_1);
CREATE INDEX customers_email ON customers (email);
CREATE INDEX customers_municipality ON customers (municipality_id);
CREATE INDEX customers_group ON customers (group_id);
CREATE INDEX customers_classification ON customers (classification_id);
CREATE INDEX customers_payment_method ON customers (payment_method_id);
CREATE INDEX customers_transport_type ON customers (transport_type_id);

CREATE TABLE customer_sites (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  postal_code TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  iban TEXT NOT NULL DEFAULT '',
  bank TEXT NOT NULL DEFAULT '',
  abi TEXT NOT NULL DEFAULT '',
  cad TEXT NOT NULL DEFAULT '',
  municipality_id INTEGER NOT NULL REFERENCES municipalities (id),
  code INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX customer_sites_customer ON customer_sites (customer_id, position);
CREATE INDEX customer_sites_municipality ON customer_sites (municipality_id);

CREATE TABLE customer_agents (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  agent_id INTEGER NOT NULL REFERENCES agents (id)
);
CREATE INDEX customer_agents_customer ON customer_agents (customer_id, position);
CREATE INDEX customer_agents_agent ON customer_agents (agent_id);

CREATE TABLE customer_prizes (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  start_date INTEGER NOT NULL,
  end_date INTEGER NOT NULL,
  minimum_amount REAL NOT NULL DEFAULT 0,
  percentage REAL NOT NULL DEFAULT 0
);
CREATE INDEX customer_prizes_customer ON customer_prizes (customer_id, position);

-- Listing fees; the cadence is an index of the six cadences (0: one month ... 5: twelve months).
CREATE TABLE customer_listings (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  start_date INTEGER NOT NULL,
  end_date INTEGER NOT NULL,
  amount REAL NOT NULL DEFAULT 0,
  payment_frequency INTEGER NOT NULL
);
CREATE INDEX customer_listings_customer ON customer_listings (customer_id, position);

CREATE TABLE customer_contacts (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  role TEXT NOT NULL DEFAULT '',
  telephone TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT ''
);
CREATE INDEX customer_contacts_customer ON customer_contacts (customer_id, position);

CREATE TABLE customer_discounts (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  start_date INTEGER NOT NULL DEFAULT 0,
  end_date INTEGER NOT NULL DEFAULT 0,
  discount_1 REAL NOT NULL DEFAULT 0,
  discount_2 REAL NOT NULL DEFAULT 0,
  discount_3 REAL NOT NULL DEFAULT 0
);
CREATE INDEX customer_discounts_customer ON customer_discounts (customer_id, position);

CREATE TABLE customer_transport_expenses (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  start_date INTEGER NOT NULL DEFAULT 0,
  end_date INTEGER NOT NULL DEFAULT 0,
  transport_type_id INTEGER NOT NULL REFERENCES transport_types (id)
);
CREATE INDEX customer_transport_expenses_customer ON customer_transport_expenses (customer_id, position);

CREATE TABLE customer_subcategory_discounts (
  customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE CASCADE,
  subcategory_id INTEGER NOT NULL REFERENCES commercial_subcategories (id),
  discount_1 REAL NOT NULL DEFAULT 0,
  discount_2 REAL NOT NULL DEFAULT 0,
  discount_3 REAL NOT NULL DEFAULT 0,
  agent_commission REAL NOT NULL DEFAULT 0,
  PRIMARY KEY (customer_id, subcategory_id)
);
CREATE INDEX customer_subcategory_discounts_subcategory ON customer_subcategory_discounts (subcategory_id);
