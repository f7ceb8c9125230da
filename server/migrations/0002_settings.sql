-- The settings area's registries. Simple registries are id and text; tree registries have a parent
-- (NULL at the root) and compose their paths when read.
CREATE TABLE locations (id INTEGER PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE article_categories (id INTEGER PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE article_lines (id INTEGER PRIMARY KEY, value TEXT NOT NULL);

CREATE TABLE customer_groups (
  id INTEGER PRIMARY KEY,
  parent_id INTEGER REFERENCES customer_groups (id),
  name TEXT NOT NULL
);
CREATE INDEX customer_groups_parent ON customer_groups (parent_id);
CREATE TABLE customer_classifications (
  id INTEGER PRIMARY KEY,
  parent_id INTEGER REFERENCES customer_classifications (id),
  name TEXT NOT NULL
);
CREATE INDEX customer_classifications_parent ON customer_classifications (parent_id);
CREATE TABLE article_classifications (
  id INTEGER PRIMARY KEY,
  parent_id INTEGER REFERENCES article_classifications (id),
  name TEXT NOT NULL
);
CREATE INDEX article_classifications_parent ON article_classifications (parent_id);

CREATE TABLE municipalities (
  id INTEGER PRIMARY KEY,
  comune TEXT NOT NULL,
  provincia TEXT NOT NULL DEFAULT '',
  regione TEXT NOT NULL DEFAULT '',
  cap TEXT NOT NULL DEFAULT '',
  istat INTEGER NOT NULL DEFAULT 0,
  prefisso INTEGER NOT NULL DEFAULT 0,
  nazione INTEGER NOT NULL DEFAULT 0,
  cod_fisco TEXT NOT NULL DEFAULT '',
  provincia_e TEXT NOT NULL DEFAULT '',
  -- Municipalities with official codes are locked.
  editable INTEGER NOT NULL DEFAULT 1 CHECK (editable IN (0, 1))
);

-- Sales agents; a seat whose municipality is deleted becomes none.
CREATE TABLE agents (
  id INTEGER PRIMARY KEY,
  ragione_sociale TEXT NOT NULL,
  codice INTEGER NOT NULL DEFAULT 0,
  sede INTEGER REFERENCES municipalities (id) ON DELETE SET NULL,
  reverse_charge INTEGER NOT NULL DEFAULT 0 CHECK (reverse_charge IN (0, 1)),
  partita_iva TEXT NOT NULL DEFAULT '',
  codice_fiscale TEXT NOT NULL DEFAULT '',
  codice_sdi TEXT NOT NULL DEFAULT '',
  indirizzo TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  pec TEXT NOT NULL DEFAULT '',
  tel1 TEXT NOT NULL DEFAULT '',
  tel2 TEXT NOT NULL DEFAULT ''
);

CREATE TABLE payment_methods (
  id INTEGER PRIMARY KEY,
  metodo TEXT NOT NULL,
  codice INTEGER NOT NULL DEFAULT 0,
  sigla TEXT NOT NULL DEFAULT ''
);
