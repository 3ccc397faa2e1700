#include "tools/site_content.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/code_page.h"
#include "platform/component/dispatch.h"
#include "platform/database/connection.h"
#include "platform/database/recordset.h"
#include "platform/error.h"
#include "platform/host/request.h"
#include "platform/host/server.h"
#include "platform/installation.h"
#include "tools/admin_editor.h"
#include "tools/file_beneath.h"
#include "tools/member_upload.h"
#include "tools/typed_text.h"

namespace velmora {
namespace {

constexpr size_t kMaxTitleChars = 200;
constexpr size_t kMaxTextBytes = 64 * 1024;

size_t Utf8Chars(const std::string& text) {
  size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return chars;
}

// The code point of the UTF-8 sequence at text[i]; i moves past it.
char32_t NextCodePoint(const std::string& text, size_t& i) {
  unsigned char c = text[i];
  int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  ++i;
  for (int k = 0; k < extra && i < text.size(); ++k, ++i) cp = (cp << 6) | (text[i] & 0x3F);
  return cp;
}

bool IsProduct(const std::string& kind) { return EqualsIgnoreCase(kind, "product"); }
bool IsNews(const std::string& kind) { return EqualsIgnoreCase(kind, "news"); }

struct Item {
  int32_t id;
  std::string title, text, picture, added;
};

// The folder's name under the member folder for the desktop pages of the kind.
const char* FolderOf(const std::string& kind) { return IsProduct(kind) ? "products" : "news"; }

bool EnsureFolder(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string PageHead(const std::string& title) {
  return "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n<title>" +
         title + "</title>\r\n<link rel=\"stylesheet\" href=\"../style.css\">\r\n</head>\r\n<body>\r\n"
                 "<div class=\"main\">\r\n<p><a href=\"../index.asp\">首页</a></p>\r\n<h1>" +
         title + "</h1>\r\n";
}
constexpr char kPageFoot[] = "</div>\r\n</body>\r\n</html>\r\n";

// The picture's address from a page in the kind's folder: the stored file in "../upfile/".
std::string PictureLink(const std::string& picture) {
  size_t slash = picture.rfind('/');
  return "../upfile/" + (slash == std::string::npos ? picture : picture.substr(slash + 1));
}

}  // namespace

std::string MarkupText(const std::string& utf8, bool line_breaks) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': break;
      case '\n': out += line_breaks ? "<br />\r\n" : " "; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string TypedText(const std::string& markup) {
  static const struct {
    std::string_view markup, typed;
  } kBack[] = {{"<br />\r\n", "\n"}, {"<br />", "\n"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  std::string out;
  for (size_t i = 0; i < markup.size();) {
    bool matched = false;
    for (const auto& back : kBack) {
      if (markup.compare(i, back.markup.size(), back.markup) == 0) {
        out += back.typed;
        i += back.markup.size();
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(markup[i++]);
  }
  return out;
}

std::string DesktopText(const std::string& markup) {
  static const CodePage gb2312 = CodePage::FromName("EUC-CN");
  std::string out;
  for (size_t i = 0; i < markup.size();) {
    size_t start = i;
    char32_t cp = NextCodePoint(markup, i);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    bool in_gb2312 = true;
    try {
      gb2312.Encode(markup.substr(start, i - start));
    } catch (const Error&) {
      in_gb2312 = false;
    }
    if (in_gb2312) {
      out.append(markup, start, i - start);
    } else {
      out += "&#" + std::to_string(static_cast<uint32_t>(cp)) + ";";
    }
  }
  return out;
}

SiteContent::SiteContent() : PageComponent("SiteContent") {
  AddMethod("Add", [this](Args& args) { return Variant(Add(Arg(args, 0).TextOrEmpty())); });
  AddMethod("Remove", [this](Args& args) { return Variant(Remove(Arg(args, 0).TextOrEmpty(), Arg(args, 1))); });
  AddMethod("Items", [this](Args& args) { return Items(Arg(args, 0).TextOrEmpty()); });
  AddMethod("TypedText", [](Args& args) { return Variant(TypedText(Arg(args, 0).TextOrEmpty())); });
  AddMethod("Edit", [this](Args& args) { return Variant(Edit(Arg(args, 0).TextOrEmpty(), Arg(args, 1))); });
  AddMethod("Hide", [this](Args& args) { return Variant(SetHidden(Arg(args, 0).TextOrEmpty(), Arg(args, 1), true)); });
  AddMethod("Show", [this](Args& args) { return Variant(SetHidden(Arg(args, 0).TextOrEmpty(), Arg(args, 1), false)); });
  AddMethod("Move", [this](Args& args) {
    return Variant(Move(Arg(args, 0).TextOrEmpty(), Arg(args, 1), Arg(args, 2).TextOrEmpty()));
  });
}

void SiteContent::OnPageStarted() { owner_ = TakeSiteOwner(); }

int32_t SiteContent::NewsClass() {
  Connection& db = *page().connection;
  Variant id = db.Scalar("select min(id) from wap_classes where userid=? and type=1", {Variant(owner_->id)});
  if (!id.IsEmptyOrNull()) return id.ToLong();
  db.Execute("insert into wap_classes (userid, type, classname, sortid, parentid) values (?, 1, ?, 99, 0)",
             {Variant(owner_->id), Variant("新闻动态")});
  return db.Scalar("select min(id) from wap_classes where userid=? and type=1", {Variant(owner_->id)}).ToLong();
}

SiteContent::Typed SiteContent::ReadForm(const std::string& kind) {
  const Request& request = *page().request;
  Typed typed;
  typed.title = TrimTypedText(request.Form().Item("title").value_or(""));
  typed.text = request.Form().Item("text").value_or("");
  if (typed.title.empty() || Utf8Chars(typed.title) > kMaxTitleChars) {
    typed.message = kContentTitleMessage;
  } else if (typed.text.size() > kMaxTextBytes) {
    typed.message = kContentTextTooLongMessage;
  } else if (HoldsServerScript(typed.title) || HoldsServerScript(typed.text)) {
    typed.message = kEditorIncludeMessage;
  }
  if (!typed.message.empty()) return typed;
  const UploadedFile* file = request.File("picture");
  if (file && IsProduct(kind)) {
    UploadOutcome up =
        StoreMemberUpload(*page().connection, page().server->MapPath("/"), *owner_, *file, UploadKind::kPicture);
    if (!up.message.empty()) {
      typed.message = up.message;
      return typed;
    }
    typed.picture = up.address;
  }
  typed.title = MarkupText(typed.title, false);
  typed.text = MarkupText(typed.text, true);
  return typed;
}

std::string SiteContent::Add(const std::string& kind) {
  if (!owner_) return "";
  if (!IsProduct(kind) && !IsNews(kind)) return kContentKindMessage;
  Typed typed = ReadForm(kind);
  if (!typed.message.empty()) return typed.message;
  Connection& db = *page().connection;
  if (IsProduct(kind)) {
    db.Execute("insert into wap_product (userid, pname, ppic, pcontent, addtime) values (?, ?, ?, ?, getdate())",
               {Variant(owner_->id), Variant(typed.title), Variant(typed.picture), Variant(typed.text)});
  } else {
    db.Execute("insert into wap_contents (userid, cid, title, content, addtime) values (?, ?, ?, ?, getdate())",
               {Variant(owner_->id), Variant(NewsClass()), Variant(typed.title), Variant(typed.text)});
  }
  Publish(kind);
  return "";
}

bool SiteContent::Owns(const std::string& kind, int32_t id) {
  Connection& db = *page().connection;
  if (IsProduct(kind)) {
    return !db.Scalar("select id from wap_product where id=? and userid=?", {Variant(id), Variant(owner_->id)})
                .IsEmptyOrNull();
  }
  return !db.Scalar("select c.id from wap_contents c join wap_classes k on k.id=c.cid "
                    "where c.id=? and c.userid=? and k.userid=? and k.type=1",
                    {Variant(id), Variant(owner_->id), Variant(owner_->id)})
              .IsEmptyOrNull();
}

std::string SiteContent::Edit(const std::string& kind, const Variant& id_value) {
  if (!owner_) return "";
  if (!IsProduct(kind) && !IsNews(kind)) return kContentKindMessage;
  std::optional<int32_t> id = ParsePlainId(id_value.TextOrEmpty());
  if (!id || !Owns(kind, *id)) return kContentMissingMessage;
  Typed typed = ReadForm(kind);
  if (!typed.message.empty()) return typed.message;
  Connection& db = *page().connection;
  if (IsProduct(kind)) {
    if (!typed.picture.empty()) {
      Variant old = db.Scalar("select ppic from wap_product where id=?", {Variant(*id)});
      db.Execute("update wap_product set pname=?, pcontent=?, ppic=? where id=? and userid=?",
                 {Variant(typed.title), Variant(typed.text), Variant(typed.picture), Variant(*id), Variant(owner_->id)});
      RemoveMemberUpload(page().server->MapPath("/"), *owner_, old.TextOrEmpty());
    } else {
      db.Execute("update wap_product set pname=?, pcontent=? where id=? and userid=?",
                 {Variant(typed.title), Variant(typed.text), Variant(*id), Variant(owner_->id)});
    }
  } else {
    db.Execute("update wap_contents set title=?, content=? where id=? and userid=?",
               {Variant(typed.title), Variant(typed.text), Variant(*id), Variant(owner_->id)});
  }
  Publish(kind);
  return "";
}

std::string SiteContent::SetHidden(const std::string& kind, const Variant& id_value, bool hidden) {
  if (!owner_) return "";
  if (!IsProduct(kind) && !IsNews(kind)) return kContentKindMessage;
  std::optional<int32_t> id = ParsePlainId(id_value.TextOrEmpty());
  if (!id || !Owns(kind, *id)) return kContentMissingMessage;
  page().connection->Execute(std::string("update ") + (IsProduct(kind) ? "wap_product" : "wap_contents") +
                                 " set hidden=? where id=? and userid=?",
                             {Variant(int32_t(hidden ? 1 : 0)), Variant(*id), Variant(owner_->id)});
  Publish(kind);
  return "";
}

std::string SiteContent::Move(const std::string& kind, const Variant& id_value, const std::string& direction) {
  if (!owner_) return "";
  if (!IsProduct(kind) && !IsNews(kind)) return kContentKindMessage;
  std::optional<int32_t> id = ParsePlainId(id_value.TextOrEmpty());
  if (!id || !Owns(kind, *id)) return kContentMissingMessage;
  std::vector<int32_t> order;
  Variant listed = Items(kind);
  std::shared_ptr<Recordset> rs = listed.IsObject() ? std::dynamic_pointer_cast<Recordset>(listed.ToObject()) : nullptr;
  for (; rs && !rs->Eof(); rs->MoveNext()) order.push_back(rs->Field("id").ToLong());
  auto at = std::find(order.begin(), order.end(), *id);
  if (at == order.end()) return kContentMissingMessage;
  const bool up = EqualsIgnoreCase(direction, "up");
  if (up && at != order.begin()) std::iter_swap(at, at - 1);
  if (!up && at + 1 != order.end()) std::iter_swap(at, at + 1);
  const std::string table = IsProduct(kind) ? "wap_product" : "wap_contents";
  for (size_t i = 0; i < order.size(); ++i) {
    page().connection->Execute("update " + table + " set sortid=? where id=? and userid=?",
                               {Variant(int32_t(i + 1)), Variant(order[i]), Variant(owner_->id)});
  }
  Publish(kind);
  return "";
}

std::string SiteContent::Remove(const std::string& kind, const Variant& id_value) {
  if (!owner_) return "";
  if (!IsProduct(kind) && !IsNews(kind)) return kContentKindMessage;
  std::optional<int32_t> id = ParsePlainId(id_value.TextOrEmpty());
  if (!id) return kContentMissingMessage;
  Connection& db = *page().connection;
  if (IsProduct(kind)) {
    Variant picture = db.Scalar("select ppic from wap_product where id=? and userid=?", {Variant(*id), Variant(owner_->id)});
    if (picture.IsEmpty()) return kContentMissingMessage;
    db.Execute("delete from wap_product where id=? and userid=?", {Variant(*id), Variant(owner_->id)});
    RemoveMemberUpload(page().server->MapPath("/"), *owner_, picture.TextOrEmpty());
  } else {
    if (db.Execute("delete from wap_contents where id=? and userid=? and cid in "
                   "(select id from wap_classes where userid=? and type=1)",
                   {Variant(*id), Variant(owner_->id), Variant(owner_->id)}) == 0) {
      return kContentMissingMessage;
    }
  }
  // The item's own desktop page goes with it.
  FileBeneath old(MemberFolderPath(page().server->MapPath("/"), *owner_),
                  {FolderOf(kind), std::to_string(*id) + ".htm"});
  if (old.Exists()) old.Replace("");
  Publish(kind);
  return "";
}

Variant SiteContent::Items(const std::string& kind) {
  if (!owner_) return Variant();
  if (IsProduct(kind)) {
    return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
        "select id, pname as title, pcontent as text, ppic as picture, addtime, hidden from wap_product "
        "where userid=? order by sortid, id desc",
        {Variant(owner_->id)})));
  }
  return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
      "select c.id, c.title, c.content as text, '' as picture, c.addtime, c.hidden from wap_contents c "
      "join wap_classes k on k.id=c.cid where c.userid=? and k.type=1 order by c.sortid, c.id desc",
      {Variant(owner_->id)})));
}

void SiteContent::Publish(const std::string& kind) {
  const std::string folder = MemberFolderPath(page().server->MapPath("/"), *owner_);
  if (!EnsureFolder(folder) || !EnsureFolder(folder + "/" + FolderOf(kind))) {
    throw Error(err::kPermissionDenied, "the site's folder " + folder + " cannot hold its " + FolderOf(kind) + " pages");
  }
  std::vector<Item> items;
  Variant listed = Items(kind);
  std::shared_ptr<Recordset> rs = listed.IsObject() ? std::dynamic_pointer_cast<Recordset>(listed.ToObject()) : nullptr;
  for (; rs && !rs->Eof(); rs->MoveNext()) {
    if (rs->Field("hidden").ToLong() != 0) {
      // A hidden item's own page goes, as a removed one's does.
      FileBeneath gone(folder, {FolderOf(kind), std::to_string(rs->Field("id").ToLong()) + ".htm"});
      if (gone.Exists()) gone.Replace("");
      continue;
    }
    items.push_back(Item{rs->Field("id").ToLong(), rs->Field("title").TextOrEmpty(), rs->Field("text").TextOrEmpty(),
                         rs->Field("picture").TextOrEmpty(), rs->Field("addtime").TextOrEmpty()});
  }
  const CodePage& code_page = page().server->installation().code_page;
  const std::string heading = IsProduct(kind) ? "产品展示" : "新闻动态";
  const size_t pages = std::max<size_t>(1, (items.size() + kContentItemsPerPage - 1) / kContentItemsPerPage);
  auto list_name = [](size_t n) { return n == 1 ? std::string("index.htm") : "index" + std::to_string(n) + ".htm"; };
  for (size_t n = 1; n <= pages; ++n) {
    std::string html = PageHead(heading);
    html += "<ul class=\"items\">\r\n";
    for (size_t i = (n - 1) * kContentItemsPerPage; i < std::min(items.size(), n * kContentItemsPerPage); ++i) {
      const Item& item = items[i];
      html += "<li><a href=\"" + std::to_string(item.id) + ".htm\">";
      if (!item.picture.empty()) html += "<img src=\"" + PictureLink(item.picture) + "\" alt=\"\" width=\"120\"> ";
      html += DesktopText(item.title) + "</a></li>\r\n";
    }
    html += "</ul>\r\n";
    if (items.empty()) html += "<p>暂无内容。</p>\r\n";
    if (pages > 1) {
      html += "<p class=\"paging\">";
      if (n > 1) html += "<a href=\"" + list_name(n - 1) + "\">上一页</a> ";
      html += "第 " + std::to_string(n) + " / " + std::to_string(pages) + " 页";
      if (n < pages) html += " <a href=\"" + list_name(n + 1) + "\">下一页</a>";
      html += "</p>\r\n";
    }
    html += kPageFoot;
    FileBeneath(folder, {FolderOf(kind), list_name(n)}).Replace(code_page.Encode(html));
  }
  for (const Item& item : items) {
    std::string html = PageHead(DesktopText(item.title));
    if (!item.picture.empty()) html += "<p><img src=\"" + PictureLink(item.picture) + "\" alt=\"\"></p>\r\n";
    html += "<div class=\"content\">" + DesktopText(item.text) + "</div>\r\n";
    html += "<p><a href=\"index.htm\">返回列表</a></p>\r\n";
    html += kPageFoot;
    FileBeneath(folder, {FolderOf(kind), std::to_string(item.id) + ".htm"}).Replace(code_page.Encode(html));
  }
}

}  // namespace velmora
