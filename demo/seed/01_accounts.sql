-- Demo accounts: the system administrator, one agent and its members, with a ledger that explains
-- the agents' and members' balances. Passwords stand here in the clear; the installer replaces each
-- with its salted hash. m_level is what the login page puts into the session's "UserCode" (6 is the
-- system administrator).
--
-- MONEY columns hold whole ten-thousandths: 1000000 is 100.00.
--
--   id  name      level  role                              password
--   1   admin     6      system administrator              admin123
--   2   agent1    2      agent of anna, anna_Eng, bob, carl agent123
--   3   anna      1      member, website 1, balance 500    anna123
--   4   anna_Eng  1      anna's English language edition   anna123
--   5   bob       1      member whose term ended 40 days ago (not locked yet)   bob123
--   6   carl      1      member on a seven-day trial       carl123

INSERT INTO member (id, m_name, m_password, m_level, m_regdate, m_expire, m_lock, m_money, m_webprice,
                    m_AgentName, shuju, pifu) VALUES
  (1, 'admin', 'admin123', 6, dateadd(d, -400, getdate()), dateadd(d, 3650, getdate()), 0, 950000000, 0, 0, 1, 1),
  (2, 'agent1', 'agent123', 2, dateadd(d, -300, getdate()), dateadd(d, 3650, getdate()), 0, 45000000, 2000000, 1,
   1, 1),
  (3, 'anna', 'anna123', 1, dateadd(d, -200, getdate()), dateadd(d, 165, getdate()), 0, 5000000, 3000000, 2, 1, 1),
  (4, 'anna_Eng', 'anna123', 1, dateadd(d, -200, getdate()), dateadd(d, 165, getdate()), 0, 0, 0, 2, 1, 1),
  (5, 'bob', 'bob123', 1, dateadd(d, -405, getdate()), dateadd(d, -40, getdate()), 0, 0, 3000000, 2, 2, 2),
  (6, 'carl', 'carl123', 1, dateadd(d, -2, getdate()), dateadd(d, 5, getdate()), 0, 0, 3000000, 2, 1, 3);

-- A trial ends exactly seven days after registration, to the second.
UPDATE member SET m_expire = dateadd(d, 7, m_regdate) WHERE id = 6;

-- Opening deposits: the administrator funded agent1 with 5000.00, agent1 funded anna with 500.00.
INSERT INTO bank (m_id, b_adminid, b_money, b_type, b_note, b_time) VALUES
  (2, 1, 50000000, '入账', '开户 agent1<-admin', dateadd(d, -300, getdate())),
  (1, 1, -50000000, '入账', '开户 2<-1', dateadd(d, -300, getdate())),
  (3, 2, 5000000, '入账', '开户 anna<-agent1', dateadd(d, -200, getdate())),
  (2, 2, -5000000, '入账', '开户 3<-2', dateadd(d, -200, getdate()));
