-- What an agent's settings hold beyond its name: whether it updates itself (NULL when it never said),
-- its plug-in bindings, its credentials, and the critical events it reported.
ALTER TABLE runtime_agents ADD COLUMN automatic_updates INTEGER CHECK (automatic_updates IN (0, 1));
ALTER TABLE runtime_agents ADD COLUMN configuration TEXT NOT NULL DEFAULT '[]';

CREATE TABLE agent_credentials (
  id INTEGER PRIMARY KEY,
  agent_id INTEGER NOT NULL REFERENCES runtime_agents (id) ON DELETE CASCADE,
  fingerprint TEXT NOT NULL,
  public_data TEXT NOT NULL,
  not_after INTEGER NOT NULL,  -- Unix time in seconds
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX agent_credentials_agent ON agent_credentials (agent_id);

CREATE TABLE critical_logs (
  id INTEGER PRIMARY KEY,
  agent_id INTEGER NOT NULL REFERENCES runtime_agents (id) ON DELETE CASCADE,
  created_ms INTEGER NOT NULL,
  acknowledged_ms INTEGER,  -- NULL while unread
  source TEXT NOT NULL,
  detail TEXT NOT NULL
);
CREATE INDEX critical_logs_agent ON critical_logs (agent_id, id);

-- Raised by every change of an agent or of a plant's configuration; the presence items carry it.
CREATE TABLE agent_configuration_revision (
  only INTEGER PRIMARY KEY CHECK (only = 1),
  value INTEGER NOT NULL
);
INSERT INTO agent_configuration_revision (only, value) VALUES (1, 1);
