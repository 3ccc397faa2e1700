-- Accounts: members, agents and administrators in one table, their ledger, the login registry, the
-- administration rows, and a member joined with its agent.
--
-- Types: MONEY columns hold exact amounts as whole ten-thousandths and read back as Currency;
-- DATETIME columns hold "YYYY-MM-DD HH:MM:SS" text (triggers made with the database turn any date
-- text written into that form) and read back as Date. Names compare without regard to letter case.

CREATE TABLE member (
  id INTEGER PRIMARY KEY,
  m_name NVARCHAR(50) NOT NULL COLLATE NOCASE,
  m_password NVARCHAR(255) NOT NULL DEFAULT '',
  m_level INTEGER NOT NULL DEFAULT 1,          -- login "UserCode": 1 member, 2 agent, 6 administrator
  m_regdate DATETIME NOT NULL DEFAULT (datetime('now', 'localtime')),
  m_expire DATETIME NOT NULL DEFAULT (datetime('now', 'localtime')),
  m_lock INTEGER NOT NULL DEFAULT 0,           -- 0 active, 1 locked
  m_money MONEY NOT NULL DEFAULT 0,            -- prepaid balance
  m_webprice MONEY NOT NULL DEFAULT 0,         -- yearly price of the website
  m_AgentName INTEGER NOT NULL DEFAULT 0,      -- id of the agent's own member row; 0: none
  shuju INTEGER NOT NULL DEFAULT 1,            -- set of common site files: 1 or 2
  pifu INTEGER NOT NULL DEFAULT 1              -- skin 1 to 3
);
-- A name is also the name of the account's site folder, so two accounts never share one.
CREATE UNIQUE INDEX member_name ON member (m_name);
CREATE INDEX member_agent ON member (m_AgentName);

-- The ledger: one row per booking; the booked amount is added to member.m_money of m_id.
CREATE TABLE bank (
  id INTEGER PRIMARY KEY,
  m_id INTEGER NOT NULL,                       -- account booked to
  b_adminid INTEGER NOT NULL DEFAULT 0,        -- account that made the booking
  b_money MONEY NOT NULL DEFAULT 0,            -- signed amount
  b_type NVARCHAR(20) NOT NULL DEFAULT '',
  b_note NVARCHAR(500) NOT NULL DEFAULT '',
  b_time DATETIME NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX bank_member ON bank (m_id);

-- Registry of logged-in names; one row per name.
CREATE TABLE online (
  id INTEGER PRIMARY KEY,
  username NVARCHAR(50) NOT NULL COLLATE NOCASE,
  startime DATETIME NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE UNIQUE INDEX online_username ON online (username);

-- Administration rows of a member (skin choice).
CREATE TABLE web_admin (
  id INTEGER PRIMARY KEY,
  m_id INTEGER NOT NULL DEFAULT 0,
  pifu INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX web_admin_member ON web_admin (m_id);

-- A member row together with its agent's name and price (agent columns NULL without an agent).
CREATE VIEW v_member_agent AS
SELECT m.*,
       a.m_name AS agent_name,
       a.m_webprice AS agent_webprice
FROM member AS m
LEFT JOIN member AS a ON a.id = m.m_AgentName;
