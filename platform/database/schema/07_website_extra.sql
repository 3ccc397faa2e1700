-- A member's own settings of its site beyond the header values of its website row: the description
-- and keywords of the pages' meta lines, and the text of the home page (markup, as a free column's
-- content; empty: the template's greeting). At most one row per site, keyed by the member id; a site
-- without a row has all three empty. Written also as a schema step
-- (platform/database/schema_version.cpp) for older databases.

CREATE TABLE IF NOT EXISTS website_extra (
  m_id INTEGER NOT NULL,
  w_Description NVARCHAR(500) NOT NULL DEFAULT '',
  w_Keywords NVARCHAR(255) NOT NULL DEFAULT '',
  w_HomeText NTEXT NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX IF NOT EXISTS website_extra_member ON website_extra (m_id);
