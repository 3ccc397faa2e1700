-- Members' disk allowances in megabytes (1024 x 1024 bytes), which uploads into a member's folder
-- "home/<name>" must fit in; a member without a row has 100 megabytes. Written also as a schema
-- step (platform/database/schema_version.cpp) for older databases.

CREATE TABLE IF NOT EXISTS member_space (
  m_id INTEGER NOT NULL,
  ms_megabytes INTEGER NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS member_space_member ON member_space (m_id);
