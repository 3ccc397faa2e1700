-- Keys of the HTTP API: one row per key an administrator or agent made in the panel. Only the
-- SHA-256 of the key is kept (the key itself is shown once); ak_addresses lists the client addresses
-- it may be used from (empty: any), ak_expires its end (none: no end), ak_revoked when it was revoked.
CREATE TABLE IF NOT EXISTS api_key (
  id INTEGER PRIMARY KEY,
  ak_owner INTEGER NOT NULL,
  ak_name NVARCHAR(50) NOT NULL,
  ak_hash VARCHAR(64) NOT NULL,
  ak_addresses NVARCHAR(500) NOT NULL DEFAULT '',
  ak_expires DATETIME,
  ak_created DATETIME NOT NULL,
  ak_revoked DATETIME,
  ak_last_used DATETIME
);
CREATE UNIQUE INDEX IF NOT EXISTS api_key_hash ON api_key (ak_hash);
CREATE INDEX IF NOT EXISTS api_key_owner ON api_key (ak_owner);
