// 模板菜单脚本：用 init.js 中的菜单数组画出一级菜单。
function drawMenu() {
  if (typeof Menu_Text == "undefined") return;
  for (var i = 0; i < Menu_Text.length; i++) {
    var target = Menu_Target[i] ? ' target="' + Menu_Target[i] + '"' : '';
    var css = Menu_Class[i] ? ' class="' + Menu_Class[i] + '"' : '';
    document.write('<a href="' + Menu_Href[i] + '"' + target + css + '>' + Menu_Text[i] + '</a>');
  }
}
