-- The installation's templates: the column pages each template under "Templet/" offers. Every
-- installation has these rows, the demo and an empty production one alike.

INSERT INTO Templet_Menu (id, tm_templet, tm_name, tm_href, l_code) VALUES
  (1, 'blue', '自由页面', 'free.htm', '02'),
  (2, 'blue', '产品', 'product.htm', '03'),
  (3, 'blue', '新闻', 'news.htm', '04'),
  (4, 'blue', '招聘', 'job.htm', '05'),
  (5, 'blue', '留言本', 'guestbook.htm', '06');
