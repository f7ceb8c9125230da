-- The users area: accounts (the password only as its SHA-256 digest), their permission flags ("*" grants
-- every flag) and their own profiles.
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL UNIQUE,
  full_name TEXT NOT NULL DEFAULT '',
  password_sha256 TEXT NOT NULL CHECK (length(password_sha256) = 64)
);

CREATE TABLE user_permissions (
  user_id INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  permission TEXT NOT NULL,
  PRIMARY KEY (user_id, permission)
) WITHOUT ROWID;

CREATE TABLE user_profiles (
  user_id INTEGER PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  nominativo TEXT NOT NULL DEFAULT '',
  profile_image BLOB
);
