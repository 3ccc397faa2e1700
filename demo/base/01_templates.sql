-- The installation's templates: the column pages each template under "Templet/" offers. Every
-- installation has these rows, the demo and an empty production one alike.

INSERT INTO Templet_Menu (id, tm_templet, tm_name, tm_href, l_code) VALUES
  (1, 'blue', '自由页面', 'free.asp', '02'),
  (2, 'blue', '产品', 'product.asp', '03'),
  (3, 'blue', '新闻', 'news.asp', '04'),
  (4, 'blue', '招聘', 'job.asp', '05'),
  (5, 'blue', '留言本', 'guestbook.asp', '06');

-- "fresh": a responsive template with the same column pages (the menu drawn as links by the page).
INSERT INTO Templet_Menu (id, tm_templet, tm_name, tm_href, l_code) VALUES
  (6, 'fresh', '自由页面', 'free.asp', '02'),
  (7, 'fresh', '产品', 'product.asp', '03'),
  (8, 'fresh', '新闻', 'news.asp', '04'),
  (9, 'fresh', '招聘', 'job.asp', '05'),
  (10, 'fresh', '留言本', 'guestbook.asp', '06');
