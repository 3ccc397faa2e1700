-- The certificates the servers order for bound domain names and the installation's own names. One
-- host at a time orders a name: it holds the name's row in certificate_lease until expires (a host
-- that dies while ordering leaves a row that ends by itself), compared with the database's clock.
-- certificate_state is what the last host to look at a name knows of its certificate: c_state
-- "pending", "valid" or "failed", c_valid_until the certificate's end (UTC; NULL:
-- none), c_error the last failure in words for the operator. The certificates and their keys stay
-- in the shared data folder (data/certificates/NAME.crt and NAME.key).
-- Written also as a schema step (platform/database/schema_version.cpp) for older databases.

CREATE TABLE IF NOT EXISTS certificate_lease (
  c_name VARCHAR(253) NOT NULL PRIMARY KEY,
  holder VARCHAR(200) NOT NULL,
  expires DATETIME NOT NULL
);
CREATE TABLE IF NOT EXISTS certificate_state (
  c_name VARCHAR(253) NOT NULL PRIMARY KEY,
  c_state VARCHAR(16) NOT NULL,
  c_valid_until DATETIME NULL,
  c_error NVARCHAR(1000) NOT NULL DEFAULT '',
  updated DATETIME NOT NULL
);
