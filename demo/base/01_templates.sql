-- The installation's templates: the column pages each template under "Templet/" offers. Every
-- installation has these rows, the demo and an empty production one alike. The download and content
-- page columns link the lists the panel's content page writes ("downloads/", "pages/").

INSERT INTO Templet_Menu (id, tm_templet, tm_name, tm_href, l_code) VALUES
  (1, 'blue', '自由页面', 'free.asp', '02'),
  (2, 'blue', '产品', 'product.asp', '03'),
  (3, 'blue', '新闻', 'news.asp', '04'),
  (4, 'blue', '招聘', 'job.asp', '05'),
  (5, 'blue', '留言本', 'guestbook.asp', '06'),
  (11, 'blue', '下载', 'download.asp', '07'),
  (12, 'blue', '内容页面', 'page.asp', '08');

-- "fresh": a responsive template with the same column pages (the menu drawn as links by the page).
INSERT INTO Templet_Menu (id, tm_templet, tm_name, tm_href, l_code) VALUES
  (6, 'fresh', '自由页面', 'free.asp', '02'),
  (7, 'fresh', '产品', 'product.asp', '03'),
  (8, 'fresh', '新闻', 'news.asp', '04'),
  (9, 'fresh', '招聘', 'job.asp', '05'),
  (10, 'fresh', '留言本', 'guestbook.asp', '06'),
  (13, 'fresh', '下载', 'download.asp', '07'),
  (14, 'fresh', '内容页面', 'page.asp', '08');
