-- Mobile sites: classes, settings, content items, products, guestbook, downloads and the visitors
-- registered with a member's website.

CREATE TABLE wap_classes (
  id INTEGER PRIMARY KEY,
  userid INTEGER NOT NULL,                      -- member who owns the class
  type INTEGER NOT NULL DEFAULT 0,              -- 0 content, 1 news, 2 products, 3 guestbook, 4 dial, 5 link, 6 downloads
  classname NVARCHAR(100) NOT NULL DEFAULT '',
  sortid INTEGER NOT NULL DEFAULT 0,
  icon NVARCHAR(255) NOT NULL DEFAULT '',
  parentid INTEGER NOT NULL DEFAULT 0,          -- 0: top level; a parent may be gone
  mark NVARCHAR(255) NOT NULL DEFAULT ''        -- address of an external-link class
);
CREATE INDEX wap_classes_level ON wap_classes (userid, parentid, sortid);
CREATE INDEX wap_classes_parent ON wap_classes (parentid);

-- One row per member's mobile site.
CREATE TABLE wap_setting (
  id INTEGER PRIMARY KEY,
  userid INTEGER NOT NULL,
  showtempletepic BIT NOT NULL DEFAULT 0,
  dircall NVARCHAR(50) NOT NULL DEFAULT '',     -- number a direct-dial class calls
  counter INTEGER NOT NULL DEFAULT 0,           -- visits of the mobile home page
  templeteid INTEGER NOT NULL DEFAULT 1         -- mobile template "wapTemplete/" + number
);
CREATE UNIQUE INDEX wap_setting_member ON wap_setting (userid);

CREATE TABLE wap_contents (
  id INTEGER PRIMARY KEY,
  userid INTEGER NOT NULL DEFAULT 0,
  cid INTEGER NOT NULL,                         -- wap_classes.id
  title NVARCHAR(200) NOT NULL DEFAULT '',
  content NTEXT NOT NULL DEFAULT '',
  addtime DATETIME DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX wap_contents_class ON wap_contents (cid);

-- Content items with the name of their class.
CREATE VIEW v_wap_contents AS
SELECT wap_contents.id, wap_contents.userid, wap_contents.cid, wap_classes.classname, wap_contents.title,
       wap_contents.content, wap_contents.addtime
FROM wap_contents
LEFT JOIN wap_classes ON wap_classes.id = wap_contents.cid;

CREATE TABLE wap_product (
  id INTEGER PRIMARY KEY,
  userid INTEGER NOT NULL,
  pname NVARCHAR(200) NOT NULL DEFAULT '',
  ppic NVARCHAR(255) NOT NULL DEFAULT '',       -- picture file in the member's upfile folder
  pcontent NTEXT NOT NULL DEFAULT '',
  addtime DATETIME DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX wap_product_member ON wap_product (userid);

-- Guestbook messages and the member's replies.
CREATE TABLE wap_lyb (
  id INTEGER PRIMARY KEY,
  userid INTEGER NOT NULL,
  lyr NVARCHAR(50) NOT NULL DEFAULT '',
  title NVARCHAR(200) NOT NULL DEFAULT '',
  lytime DATETIME DEFAULT (datetime('now', 'localtime')),
  content NTEXT NOT NULL DEFAULT '',
  hf NTEXT,                                     -- reply; NULL or empty while unanswered
  hftime DATETIME
);
CREATE INDEX wap_lyb_member ON wap_lyb (userid);

-- Files a member offers for download (in the "downloadfile" folder).
CREATE TABLE wap_download (
  id INTEGER PRIMARY KEY,
  userid INTEGER NOT NULL,
  title NVARCHAR(200) NOT NULL DEFAULT '',
  filename NVARCHAR(255) NOT NULL DEFAULT '',
  filesize INTEGER NOT NULL DEFAULT 0,          -- bytes
  addtime DATETIME DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX wap_download_member ON wap_download (userid);

-- Downloads with the user name of the member who offers them.
CREATE VIEW v_wap_download AS
SELECT wap_download.id, wap_download.userid, member.m_name AS username, wap_download.title,
       wap_download.filename, wap_download.filesize, wap_download.addtime
FROM wap_download
JOIN member ON member.id = wap_download.userid;

-- Visitors registered with a member's website.
CREATE TABLE web_member (
  id INTEGER PRIMARY KEY,
  m_id INTEGER NOT NULL,                        -- member whose website the visitor belongs to
  m_name NVARCHAR(50) NOT NULL COLLATE NOCASE,
  m_password NVARCHAR(255) NOT NULL DEFAULT '',
  m_regdate DATETIME DEFAULT (datetime('now', 'localtime'))
);
CREATE UNIQUE INDEX web_member_name ON web_member (m_id, m_name);
