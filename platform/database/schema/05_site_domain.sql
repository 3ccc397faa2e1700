-- Domain names bound to members' sites. A name is stored as the binding page normalizes it (lower
-- case, internationalised names in their ASCII form, no trailing dot), so the primary key keeps one
-- name on one site. m_id is the account whose site folder answers at the name: a language edition
-- has an account of its own. Each account has at most one primary name (d_kind 0), which is also
-- written into its website row's w_domain, and any number of aliases (d_kind 1) that redirect to it.
-- Written also as a schema step (platform/database/schema_version.cpp) for older databases.

CREATE TABLE IF NOT EXISTS site_domain (
  d_name VARCHAR(253) NOT NULL PRIMARY KEY,
  m_id INTEGER NOT NULL,
  d_kind INTEGER NOT NULL DEFAULT 0,
  created DATETIME NOT NULL
);
CREATE INDEX IF NOT EXISTS site_domain_member ON site_domain (m_id);
