// 模板菜单脚本：用 init.js 中的菜单数组画出一级菜单。
function drawMenu() {
  if (typeof Menu_Text == "undefined") return;
  for (var i = 0; i < Menu_Text.length; i++) {
    var target = Menu_Target[i] ? ' target="' + Menu_Target[i] + '"' : '';
    var css = Menu_Class[i] ? ' class="' + Menu_Class[i] + '"' : '';
    document.write('<a href="' + Menu_Href[i] + '"' + target + css + '>' + Menu_Text[i] + '</a>');
  }
  if (document.getElementById("languages")) return;
  var found = languageEditions();
  for (var j = 0; j < found.length; j++) {
    var address = /^[a-z]+:\/\//i.test(found[j][0]) ? found[j][0] + "/" : "http://" + found[j][0] + "/";
    document.write('<a class="language" href="' + address + '">' + found[j][1] + '</a>');
  }
}

// 多语言链接：init.js 中的 lgGB2312 等变量是各语言版本网站的地址（没有的为 null）。
// 页面有 id 为 languages 的元素时画在其中，否则 drawMenu 画在菜单后面；只有一个版本时不画。
var Language_Links = [["lgGB2312", "\u7b80\u4f53\u4e2d\u6587"], ["lgBig5", "\u7e41\u9ad4\u4e2d\u6587"],
  ["lgEnglish", "English"], ["lgKorean", "\ud55c\uad6d\uc5b4"], ["lgJapanese", "\u65e5\u672c\u8a9e"]];
function languageEditions() {
  var found = [];
  for (var i = 0; i < Language_Links.length; i++) {
    var address = typeof window[Language_Links[i][0]] == "string" ? window[Language_Links[i][0]] : "";
    if (address) found.push([address, Language_Links[i][1]]);
  }
  return found.length > 1 ? found : [];
}
function drawLanguages() {
  var box = document.getElementById("languages");
  if (!box) return;
  var found = languageEditions();
  for (var i = 0; i < found.length; i++) {
    var link = document.createElement("a");
    link.href = /^[a-z]+:\/\//i.test(found[i][0]) ? found[i][0] + "/" : "http://" + found[i][0] + "/";
    link.appendChild(document.createTextNode(found[i][1]));
    box.appendChild(link);
  }
}
