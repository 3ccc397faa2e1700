-- One-time links of "forgot password": one row per link mailed to a member. Only the SHA-256 of the
-- link's key is kept; pr_expires is an hour after pr_created, pr_used is set when the link reset the
-- password (a link is used once). Written also as a schema step (platform/database/schema_version.cpp)
-- for older databases.
CREATE TABLE IF NOT EXISTS password_reset (
  pr_hash VARCHAR(64) NOT NULL PRIMARY KEY,
  m_id INTEGER NOT NULL,
  pr_created DATETIME NOT NULL,
  pr_expires DATETIME NOT NULL,
  pr_used DATETIME
);
CREATE INDEX IF NOT EXISTS password_reset_member ON password_reset (m_id);
