-- Demo websites: the template "blue" with its column pages, the sites of the seeded members, their
-- menus and attributes. Member ids: 1 admin, 2 agent1, 3 anna (website 1), 4 anna_Eng (anna's
-- English edition), 5 bob (expired), 6 carl (trial). Generate a site from the control panel with
-- CreateWebSite.asp (c and js checked) after logging in as the member.

INSERT INTO website (id, m_id, w_templet, w_Logo, w_LogoHref, w_LogoTitle, w_UserComText, w_CompanyText,
                     w_Company, w_Banner, w_Title, w_FootNote, w_ICP, w_ICPHref, w_domain) VALUES
  (1, 3, 'blue', 'images/logo.gif', 'index.asp', '安娜花店首页', 1, '安娜花店', 'images/company.gif',
   'images/banner.gif', '安娜花店', '版权所有 安娜花店', '京ICP备05000001号', '', ''),
  (2, 4, 'blue', 'images/logo.gif', '', '', 1, 'Anna Flowers', '', 'images/banner.gif', 'Anna Flowers',
   'All rights reserved', '', '', ''),
  (3, 5, 'blue', 'images/logo.gif', '', '', 0, '', 'images/company.gif', 'images/banner.gif', '鲍勃书店',
   '版权所有 鲍勃书店', '', '', ''),
  (4, 6, 'blue', 'images/logo.gif', '', '', 1, '卡尔咖啡', '', 'images/banner.gif', '卡尔咖啡',
   '试用网站', '', '', '');

INSERT INTO menu (id, m_id, mn_parent, mn_index, mn_enable, mn_name, mn_href, mn_target, mn_class, mn_content,
                  tm_id) VALUES
  (1, 3, 0, 1, 1, '公司简介', 'about.asp', '', '', '<p>安娜花店成立于二〇〇五年，经营鲜花、绿植和花艺设计。</p>', 1),
  (2, 3, 0, 2, 1, '产品展示', 'product.asp', '', '', '<p>鲜花与绿植，欢迎选购。</p>', 2),
  (3, 3, 2, 1, 1, '鲜花', 'flowers.asp', '', '', '<p>当季鲜花，每日到货。</p>', 2),
  (4, 3, 2, 2, 1, '绿植', 'plants.asp', '', '', '<p>室内绿植，养护简单。</p>', 2),
  (5, 3, 0, 3, 1, '新闻中心', 'news.asp', '', '', '<p>本店新闻与花艺资讯。</p>', 3),
  (6, 3, 0, 4, 1, '人才招聘', 'job.asp', '', '', '<p>招聘花艺师两名。</p>', 4),
  (7, 3, 0, 5, 1, '留言本', 'guestbook.asp', '', '', '<p>欢迎留言。</p>', 5),
  (8, 4, 0, 1, 1, 'About us', 'about.asp', '', '', '<p>Anna Flowers, since 2005.</p>', 1),
  (9, 4, 0, 2, 1, 'Products', 'product.asp', '', '', '<p>Fresh flowers and plants.</p>', 2),
  (10, 4, 0, 3, 1, 'Guestbook', 'guestbook.asp', '', '', '<p>Leave us a message.</p>', 5),
  (11, 5, 0, 1, 1, '书店简介', 'about.asp', '', '', '<p>鲍勃书店。</p>', 1),
  (12, 6, 0, 1, 1, '关于我们', 'about.asp', '', '', '<p>卡尔咖啡，试用中。</p>', 1),
  (13, 6, 0, 2, 1, '留言本', 'guestbook.asp', '', '', '<p>欢迎留言。</p>', 5);

INSERT INTO attrib (m_id, k_type, k_name, k_value) VALUES
  (3, 'counter', 'Type', 'c1'),
  (3, 'website', 'slogan', '花开四季'),
  (4, 'counter', 'Type', 'c2'),
  (6, 'counter', 'Type', 'c1');
