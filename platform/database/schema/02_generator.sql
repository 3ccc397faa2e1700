-- Website generator: each member's site settings, menu, per-member attributes and the templates'
-- column pages, with the views the generator reads.

CREATE TABLE website (
  id INTEGER PRIMARY KEY,
  m_id INTEGER NOT NULL,                        -- member id
  w_templet NVARCHAR(100) NOT NULL DEFAULT '',  -- template folder name under "Templet/"
  w_Logo NVARCHAR(255) NOT NULL DEFAULT '',
  w_LogoHref NVARCHAR(255) NOT NULL DEFAULT '',
  w_LogoTitle NVARCHAR(255) NOT NULL DEFAULT '',
  w_UserComText INTEGER NOT NULL DEFAULT 1,     -- 1: company shown as text, else as a picture
  w_CompanyText NVARCHAR(255) NOT NULL DEFAULT '',
  w_Company NVARCHAR(255) NOT NULL DEFAULT '',
  w_Banner NVARCHAR(255) NOT NULL DEFAULT '',
  w_Title NVARCHAR(255) NOT NULL DEFAULT '',
  w_FootNote NVARCHAR(2000) NOT NULL DEFAULT '',
  w_ICP NVARCHAR(100) NOT NULL DEFAULT '',
  w_ICPHref NVARCHAR(255) NOT NULL DEFAULT '',
  w_domain NVARCHAR(255) NOT NULL DEFAULT ''    -- domain bound to the site; empty: none
);
CREATE UNIQUE INDEX website_member ON website (m_id);

-- Column pages of the templates.
CREATE TABLE Templet_Menu (
  id INTEGER PRIMARY KEY,
  tm_templet NVARCHAR(100) NOT NULL DEFAULT '', -- template the page belongs to
  tm_name NVARCHAR(100) NOT NULL DEFAULT '',
  tm_href NVARCHAR(255) NOT NULL DEFAULT '',    -- file name of the page in the template folder
  l_code NVARCHAR(10) NOT NULL DEFAULT ''        -- two-digit module code
);

-- Menu items of a member's site, two levels.
CREATE TABLE menu (
  id INTEGER PRIMARY KEY,
  m_id INTEGER NOT NULL,
  mn_parent INTEGER NOT NULL DEFAULT 0,         -- 0: top level; else id of the top-level item
  mn_index INTEGER NOT NULL DEFAULT 0,
  mn_enable INTEGER NOT NULL DEFAULT 1,         -- shown when above 0
  mn_name NVARCHAR(100) NOT NULL DEFAULT '',
  mn_href NVARCHAR(255) NOT NULL DEFAULT '',
  mn_target NVARCHAR(50) NOT NULL DEFAULT '',
  mn_class NVARCHAR(50) NOT NULL DEFAULT '',
  mn_content NTEXT NOT NULL DEFAULT '',
  tm_id INTEGER NOT NULL DEFAULT 0              -- Templet_Menu.id; may name no row
);
CREATE INDEX menu_member ON menu (m_id, mn_parent, mn_index);

-- Per-member key/value attributes, grouped by k_type.
CREATE TABLE attrib (
  id INTEGER PRIMARY KEY,
  m_id INTEGER NOT NULL,
  k_type NVARCHAR(50) NOT NULL DEFAULT '' COLLATE NOCASE,
  k_name NVARCHAR(50) NOT NULL DEFAULT '' COLLATE NOCASE,
  k_value NVARCHAR(4000) NOT NULL DEFAULT ''
);
CREATE INDEX attrib_member ON attrib (m_id, k_type, k_name);

-- Menu items with the module code of their column page (NULL when the page has no row).
CREATE VIEW v_menu AS
SELECT menu.*, Templet_Menu.tm_href, Templet_Menu.l_code
FROM menu
LEFT JOIN Templet_Menu ON Templet_Menu.id = menu.tm_id;

-- Site settings with the member's name.
CREATE VIEW v_website AS
SELECT website.*, member.m_name
FROM website
JOIN member ON member.id = website.m_id;

-- Menu items with their column page; mn_enable is written through to the item's menu row.
CREATE VIEW v_menu_templet AS
SELECT menu.id, menu.m_id, menu.mn_parent, menu.mn_index, menu.mn_enable, menu.mn_name, menu.mn_href,
       menu.tm_id, Templet_Menu.tm_href, Templet_Menu.l_code
FROM menu
LEFT JOIN Templet_Menu ON Templet_Menu.id = menu.tm_id;

CREATE TRIGGER v_menu_templet_enable INSTEAD OF UPDATE OF mn_enable ON v_menu_templet
BEGIN
  UPDATE menu SET mn_enable = NEW.mn_enable WHERE id = OLD.id;
END;
