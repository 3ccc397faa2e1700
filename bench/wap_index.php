<?php
// The mobile home page's work in PHP, for bench/run.sh: the same statements on the same SQLite file
// (the member's lock and picture setting, the classes of the level with their child counts, the
// direct-dial number, the visit counter's UPDATE and read), the logo's stat, and the same bytes as
// velmora-server's /wap/index.asp answers in XHTML for a request with userid, username, siteid and
// no parentid. One persistent database handle per PHP-FPM child; opcache on.
$db = new PDO('sqlite:' . $_SERVER['VELMORA_DB'], null, null,
              [PDO::ATTR_PERSISTENT => true, PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION, PDO::ATTR_TIMEOUT => 10]);
$userid = (int)($_GET['userid'] ?? 0);
$username = (string)($_GET['username'] ?? '');
$siteid = (string)($_GET['siteid'] ?? '');
$root = $_SERVER['DOCUMENT_ROOT'];

function refs(string $text): string {
  $out = '';
  foreach (unpack('N*', iconv('UTF-8', 'UCS-4BE', $text)) as $cp) $out .= sprintf('&#x%X;', $cp);
  return $out;
}
function attr(string $text): string {
  return preg_replace(['/&(?!#?[xX]?[0-9A-Za-z]+;)/', '/"/', '/</', '/>/', "/'/"], ['&amp;', '&quot;', '&lt;', '&gt;', '&#39;'], $text);
}
function url_encode(string $text): string {
  return preg_replace_callback('/[^A-Za-z0-9 ]/', fn($m) => sprintf('%%%02X', ord($m[0])), str_replace(' ', '+', $text));
}

$state = $db->prepare('select (select m_lock from member where id=?) as m_lock, '
                      . '(select showtempletepic from wap_setting where userid=?) as showtempletepic');
$state->execute([$userid, $userid]);
$row = $state->fetch(PDO::FETCH_NUM);
// A statement left open keeps its read transaction, and the UPDATE below would then fail at once
// with "database is locked" whenever another process wrote meanwhile: every cursor is closed.
$state->closeCursor();
$show_pic = $row && $row[1];
$params = 'userid=' . attr((string)$userid) . '&amp;username=' . attr($username) . '&amp;siteid=' . attr($siteid);

$b = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
   . "<!DOCTYPE html PUBLIC \"-//WAPFORUM//DTD XHTML Mobile 1.0//EN\" \"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">\r\n\r\n"
   . "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n  <head>\r\n    <title>首页</title>\r\n"
   . "    <link href=\"/waphome/$username/style.css\" rel=\"stylesheet\" type=\"text/css\"/>\r\n"
   . "    <meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"/>\r\n  </head>\r\n\r\n  <body>\r\n";
if ($show_pic) $b .= "     <img src=\"/waphome/$username/Demo.jpg\" alt=\"Demo\"/><br/>";
if (is_file("$root/waphome/$username/upfile/logo.gif")) $b .= "<p><img src=\"/waphome/$username/upfile/logo.gif\" alt=\"Logo\"/></p>";

$classes = $db->prepare('select *, (select count(*) from wap_classes child where child.parentid=wap_classes.id) as child_count '
                        . 'from wap_classes where userid=? and parentid=? order by sortid, id');
$classes->execute([$userid, 0]);
$rows = $classes->fetchAll(PDO::FETCH_ASSOC);
$classes->closeCursor();
foreach ($rows as $c) {
  $icon = '<img alt="  " src="' . attr((string)$c['icon']) . '" />&nbsp;';
  $name = refs((string)$c['classname']);
  if ($c['child_count'] > 0) {
    $b .= "<p align=\"left\">$icon<a href=\"/wap/index.asp?$params&amp;parentid={$c['id']}\" title=\"\">$name</a></p>\r\n";
    continue;
  }
  switch ((int)$c['type']) {
    case 0: case 1:
      $link = '<a href="' . ($c['type'] == 0 ? '/wap/showcontent.asp?' : '/wap/newslist.asp?') . "$params&amp;id={$c['id']}&amp;classname="
            . url_encode((string)$c['classname']) . '">';
      break;
    case 2: $link = "<a href=\"/wap/productlist.asp?$params&amp;\" title=\"\">"; break;
    case 3: $link = "<a href=\"/wap/lyb.asp?$params&amp;\" title=\"\">"; break;
    case 4:
      $dial = $db->prepare('select dircall from wap_setting where userid=?');
      $dial->execute([$userid]);
      $link = '<a href="wtai://wp/mc;' . attr((string)$dial->fetchColumn()) . '" title="">';
      $dial->closeCursor();
      break;
    case 5: $link = '<a href="' . attr((string)$c['mark']) . '" title="">'; break;
    case 6: $link = "<a href=\"/wap/download.asp?$params&amp;parentid=\" title=\"\">"; break;
    default: $link = '';
  }
  if ($link === '') continue;
  $b .= "<p align=\"left\">$icon$link$name</a></p>\r\n";
}
$db->prepare('update wap_setting set counter=counter+1 where userid=?')->execute([$userid]);
$counter = $db->prepare('select counter from wap_setting where userid=?');
$counter->execute([$userid]);
$b .= '<p>访问量：' . $counter->fetchColumn() . "</p>  </body>\r\n</html>\r\n";

header('Expires: ' . gmdate('D, d M Y H:i:s', time() - 86400) . ' GMT');
header('Cache-Control: no-cache, private');
header('pragma: no-cache');
header('Content-Type: text/html; charset=utf-8');
echo $b;
