-- The runtime agents, the script project each plant runs on one of them, the plug-ins each agent
-- reports installed, and the agents a test has taken off line.
CREATE TABLE runtime_agents (
  id INTEGER PRIMARY KEY,
  identifier TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  revision INTEGER NOT NULL DEFAULT 1,
  online INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE plant_configurations (
  plant_id INTEGER PRIMARY KEY,
  agent_id INTEGER REFERENCES runtime_agents (id) ON DELETE SET NULL,
  enabled INTEGER NOT NULL DEFAULT 0,
  revision INTEGER NOT NULL DEFAULT 1,
  configuration TEXT NOT NULL,
  -- What the project's last run reports: "running", "failed" (with its detail) or "stopped".
  state TEXT NOT NULL DEFAULT 'stopped' CHECK (state IN ('running', 'stopped', 'failed')),
  detail TEXT NOT NULL DEFAULT '',
  -- Epoch ms of the last save: the project is "preparing" for a while after it.
  started_ms INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE agent_plugins (
  agent_id INTEGER NOT NULL REFERENCES runtime_agents (id) ON DELETE CASCADE,
  plugin_id TEXT NOT NULL,
  PRIMARY KEY (agent_id, plugin_id)
) WITHOUT ROWID;

-- Rows a test adds to take an agent off line without touching its record.
CREATE TABLE agent_disconnections (
  agent_id INTEGER PRIMARY KEY REFERENCES runtime_agents (id) ON DELETE CASCADE
);
