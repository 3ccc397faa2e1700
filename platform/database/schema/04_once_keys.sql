-- One-time keys of the money forms (the ledger's bookings, the charged term change): each form
-- carries a fresh key, and the transaction that books writes the key here with the account that
-- sent it and the text its page answered, so that the same form sent again books nothing and
-- answers the same. Keys are kept for a day.
CREATE TABLE IF NOT EXISTS once_key (
  ok_key VARCHAR(64) NOT NULL PRIMARY KEY,
  ok_account INTEGER NOT NULL,
  ok_result TEXT NOT NULL DEFAULT '',
  ok_time DATETIME NOT NULL
);
CREATE INDEX IF NOT EXISTS once_key_time ON once_key (ok_time);
