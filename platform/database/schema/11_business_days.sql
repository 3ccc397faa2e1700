-- The business's days that the administrator sets on the system settings page, one row per setting:
-- "reminder_days" (a list such as "30, 7, 1"), "grace_days", "retention_days", "archive_days". A
-- setting without a row takes its value from velmora.conf. Written also as a schema step
-- (platform/database/schema_version.cpp) for older databases.
CREATE TABLE IF NOT EXISTS business_setting (
  bs_name VARCHAR(50) NOT NULL PRIMARY KEY,
  bs_value NVARCHAR(200) NOT NULL,
  bs_changed DATETIME NOT NULL
);
