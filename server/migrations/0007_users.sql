-- User management: a user's one full name lives with the account (the profile keeps only the picture),
-- the flag for the global statistics, and the server's permission tree as user management shows it.
UPDATE users SET full_name = coalesce((SELECT p.nominativo FROM user_profiles p WHERE p.user_id = users.id), '');

ALTER TABLE user_profiles DROP COLUMN nominativo;

ALTER TABLE users ADD COLUMN allow_global_statistics INTEGER NOT NULL DEFAULT 0
  CHECK (allow_global_statistics IN (0, 1));

-- Usernames are told apart without case, as the login screen's users type them.
CREATE UNIQUE INDEX users_username_nocase ON users (username COLLATE NOCASE);

-- The tree's nodes, listed in the order of their ids. A parent is not a foreign key: a node whose parent is
-- missing is shown at the top. `value` is the permission bit's index as text, empty for a group.
CREATE TABLE permission_nodes (
  id INTEGER PRIMARY KEY,
  parent INTEGER,
  label TEXT NOT NULL,
  value TEXT NOT NULL DEFAULT ''
);
