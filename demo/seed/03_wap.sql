-- Demo mobile site of the member anna (id 3): classes of every kind, content items, products with
-- pictures in waphome/anna/upfile, guestbook messages with and without replies, downloads from the
-- downloadfile folder, and visitors registered with her website.
--
-- Open it at /wap/index.asp?userid=3&username=anna&siteid=1 (the folder waphome/anna redirects
-- there). The visitors' passwords stand here in the clear: the mobile login accepts such a value
-- once and then stores its salted hash in its place.
--
--   visitor   password
--   xiaoli    li2024
--   wang      wang2024

INSERT INTO wap_setting (userid, showtempletepic, dircall, counter, templeteid) VALUES
  (3, 1, '01088886666', 128, 1);

-- The class tree: kinds 0 single content, 1 news list, 2 products, 3 guestbook, 4 direct dial,
-- 5 external link, 6 downloads; "更多服务" (kind 7) is shown only because it has children.
INSERT INTO wap_classes (id, userid, type, classname, sortid, icon, parentid, mark) VALUES
  (1, 3, 0, '关于花店', 1, '/waphome/anna/upfile/icon.gif', 0, ''),
  (2, 3, 1, '花店新闻', 2, '/waphome/anna/upfile/icon.gif', 0, ''),
  (3, 3, 2, '鲜花产品', 3, '/waphome/anna/upfile/icon.gif', 0, ''),
  (4, 3, 3, '留言板', 4, '/waphome/anna/upfile/icon.gif', 0, ''),
  (5, 3, 4, '订花热线', 5, '/waphome/anna/upfile/icon.gif', 0, ''),
  (6, 3, 5, '电脑版网站', 6, '/waphome/anna/upfile/icon.gif', 0, '/home/anna/index.asp'),
  (7, 3, 7, '更多服务', 7, '/waphome/anna/upfile/icon.gif', 0, ''),
  (8, 3, 6, '图铃下载', 1, '/waphome/anna/upfile/icon.gif', 7, ''),
  (9, 3, 0, '花艺课堂', 2, '/waphome/anna/upfile/icon.gif', 7, ''),
  (10, 3, 1, '养护常识', 3, '/waphome/anna/upfile/icon.gif', 7, '');

INSERT INTO wap_contents (userid, cid, title, content, addtime) VALUES
  (3, 1, '关于花店', '<p>安娜花店成立于二〇〇五年，经营鲜花、绿植和花艺设计，市区两小时送达。</p>', dateadd(d, -150, getdate())),
  (3, 2, '春季新品上市', '<p>郁金香、洋桔梗和芍药已经到店，欢迎选购。</p>', dateadd(d, -20, getdate())),
  (3, 2, '母亲节预订开始', '<p>母亲节花束即日起接受预订，提前三天预订享九折。</p>', dateadd(d, -6, getdate())),
  (3, 2, '店庆活动', '<p>店庆当天到店赠送小盆栽一份。</p>', NULL),
  (3, 9, '花艺课堂', '<p>每周六下午开设插花体验课，每次八人，请在留言板报名。</p>', dateadd(d, -3, getdate())),
  (3, 10, '鲜切花如何保鲜', '<p>每天换水，斜剪花茎一厘米，放在阴凉处。</p>', dateadd(d, -40, getdate())),
  (3, 10, '绿植浇水的时机', '<p>盆土表面干透再浇，浇则浇透。</p>', dateadd(d, -10, getdate()));

INSERT INTO wap_product (userid, pname, ppic, pcontent, addtime) VALUES
  (3, '红玫瑰花束', 'rose.jpg', '十一枝红玫瑰，配满天星，<b>198 元</b>。', dateadd(d, -60, getdate())),
  (3, '香水百合', 'lily.jpg', '白色香水百合三枝，瓶插可开一周，<b>88 元</b>。', dateadd(d, -30, getdate())),
  (3, '郁金香礼盒', 'tulip.jpg', '黄色郁金香九枝，礼盒包装，<b>168 元</b>。', dateadd(d, -5, getdate()));

INSERT INTO wap_lyb (userid, lyr, title, lytime, content, hf, hftime) VALUES
  (3, '小李', '送花到公司', dateadd(d, -12, getdate()), '周五上午可以送到写字楼吗？', '可以，上午十点前下单即可当天送达。',
   dateadd(d, -11, getdate())),
  (3, '王先生', '插花课', dateadd(d, -4, getdate()), '周六的插花课还有名额吗？', '还有三个名额，已为您预留一个。',
   dateadd(d, -4, getdate())),
  (3, '陈女士', '绿植租摆', dateadd(d, -1, getdate()), '办公室绿植租摆怎么收费？', NULL, NULL);

INSERT INTO wap_download (userid, title, filename, filesize, addtime) VALUES
  (3, '花店小图标', 'logo.gif', 42, dateadd(d, -30, getdate())),
  (3, '下载说明', 'readme.txt', 92, dateadd(d, -2, getdate()));

INSERT INTO web_member (m_id, m_name, m_password, m_regdate) VALUES
  (3, 'xiaoli', 'li2024', dateadd(d, -90, getdate())),
  (3, 'wang', 'wang2024', dateadd(d, -15, getdate()));
