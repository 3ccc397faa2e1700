/*
 * Keeps a member's products, news, jobs, single pages and downloads in three tables and writes
 * them out as static desktop pages in the member's folder. A changing call looks up the kind,
 * checks the input and the item's owner, then changes the rows and adds the audit entry in one
 * transaction. Uploads are stored before that transaction opens; replaced or removed files go
 * after its commit, and last the kind's pages are rewritten from the database. Titles and texts
 * are stored as escaped UTF-8 markup and encoded when a page is written. The changing calls answer
 * an empty string when done or when there is no site owner, otherwise the message to show.
 */
#include "tools/site_content.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "accounts/audit_log.h"
#include "accounts/offered_download.h"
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

// The title is counted in characters and the text in bytes. Both limits apply to what was typed,
// before MarkupText lengthens it ("&" becomes five bytes).
constexpr size_t kMaxTitleChars = 200;
constexpr size_t kMaxTextBytes = 64 * 1024;

// Counts the bytes that do not have the form 10xxxxxx, that is, the first byte of each character:
// the three bytes of "中" count once.
size_t Utf8Chars(const std::string& text) {
  size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return chars;
}

// The code point of the UTF-8 sequence at text[i]; i moves past it.
char32_t NextCodePoint(const std::string& text, size_t& i) {
  unsigned char c = text[i];
  // The first byte tells how many bytes follow, and the mask strips its length bits. For E4 B8 AD
  // two bytes follow: 0x04, then 0x38 and 0x2D shifted in six bits at a time, give 0x4E2D.
  int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  ++i;
  // A sequence cut off by the end of the text ends there. Since i has already moved by one, a
  // caller's loop gets on in every case.
  for (int k = 0; k < extra && i < text.size(); ++k, ++i) cp = (cp << 6) | (text[i] & 0x3F);
  return cp;
}

// One visible row as Publish needs it; title and text are still the stored markup, not yet fitted
// to the desktop pages' character set.
struct Item {
  int32_t id;
  std::string title, text, picture, file, added;
  int64_t file_size;
};

// True when a real folder is at the path afterwards; a symbolic link gives false. It makes one
// level, so the parent has to exist: Publish ensures the member's folder before the kind's folder.
bool EnsureFolder(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The title goes in twice as it is, so it must be markup already. The links climb one level, which
// fits pages that lie in a folder directly under the member's. The text is still UTF-8 here, and
// Publish encodes the finished page.
std::string PageHead(const std::string& title) {
  return "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n<title>" +
         title + "</title>\r\n<link rel=\"stylesheet\" href=\"../style.css\">\r\n</head>\r\n<body>\r\n"
                 "<div class=\"main\">\r\n<p><a href=\"../index.asp\">首页</a></p>\r\n<h1>" +
         title + "</h1>\r\n";
}
// The largest picture of the mobile site copied to the desktop site's folder.
constexpr size_t kMobilePictureBytes = 4 * 1024 * 1024;
// Closes the "main" division that PageHead opens; the two have to change together.
constexpr char kPageFoot[] = "</div>\r\n</body>\r\n</html>\r\n";

// The picture's address from a page in the kind's folder: the stored file in "../upfile/".
std::string PictureLink(const std::string& picture) {
  // Both an address and a bare name end up the same: "/Home/anna/upfile/a.jpg" and "a.jpg" give
  // "../upfile/a.jpg".
  size_t slash = picture.rfind('/');
  return "../upfile/" + (slash == std::string::npos ? picture : picture.substr(slash + 1));
}

}  // namespace

// Dropping "\r" makes a Windows line end count as one break: "a<b\r\nc" becomes "a&lt;b", "<br />"
// with a line end, then "c". Without line_breaks, as for titles, the line end becomes a space.
// Working byte by byte is possible because these ASCII characters do not occur inside a multi-byte
// UTF-8 sequence.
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

// Turns MarkupText's output back into what an edit form shows. The text is read once and replaced
// parts are not read again, so "&amp;lt;" gives "&lt;" and not "<". The first match in the list
// wins, which is why "<br />" with its line end stands before the bare one; the other way round,
// the line end would be left over as a second break.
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

// Keeps the characters GB2312 has and writes the others as numeric references, so that they
// survive the encoding of the page: U+1F600 becomes "&#128512;". ASCII passes unchanged, which
// leaves tags and entities in the stored markup whole.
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
    // An exception from Encode is the test for a missing character, so the encoding is tried for
    // one character at a time.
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

// Where a kind is kept and how its desktop pages are written.
enum class ContentStore { kProducts, kContents, kDownloads };

// One row holds what sets a kind apart, and the methods below take their table, class and folder
// from it. The three class fields matter for kContents alone.
struct ContentKind {
  const char* name;     // as the page names it
  const char* folder;   // the desktop pages' folder under the member folder
  const char* heading;  // the desktop list's heading; the name of a shared class
  ContentStore store;
  int class_type;          // kContents: the wap_classes.type of the item's class
  const char* class_kind;  // kContents: the class's content_kind
  bool class_per_item;     // kContents: every item has a class of its own
  bool item_pages;         // one desktop page per item
};

namespace {

// News and jobs share a table and class type 1; the content kind alone tells them apart. Changing
// a class type or content kind here would make Items and Owns miss the rows already stored under
// the old value.
constexpr ContentKind kKinds[] = {
    {"product", "products", "产品展示", ContentStore::kProducts, 0, "", false, true},
    {"news", "news", "新闻动态", ContentStore::kContents, 1, "", false, true},
    {"job", "jobs", "招聘信息", ContentStore::kContents, 1, "job", false, true},
    {"page", "pages", "网站内容", ContentStore::kContents, 0, "page", true, true},
    {"download", "downloads", "文件下载", ContentStore::kDownloads, 0, "", false, false},
};

// Ignores letter case. The pointer leads into the constant table, so callers may keep it; null
// means an unknown kind and has to be tested before use.
const ContentKind* KindNamed(const std::string& name) {
  for (const ContentKind& kind : kKinds) {
    if (EqualsIgnoreCase(name, kind.name)) return &kind;
  }
  return nullptr;
}

// A table name cannot be a statement parameter, so callers join this text into their SQL; it comes
// from the literals here and not from the request.
const char* TableOf(const ContentKind& kind) {
  switch (kind.store) {
    case ContentStore::kProducts:
      return "wap_product";
    case ContentStore::kContents:
      return "wap_contents";
    case ContentStore::kDownloads:
      return "wap_download";
  }
  return "";
}

constexpr size_t kMaxClassNameChars = 100;

// Cuts in front of a character's first byte, so a multi-byte character is not split: with chars 2,
// "中文a" is cut at byte 6 and gives "中文". Shorter text comes back whole.
std::string FirstChars(const std::string& text, size_t chars) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == chars) return text.substr(0, i);
  }
  return text;
}

// Adding 512 rounds to the nearest kilobyte: 1535 bytes give 1 KB, 1536 give 2 KB.
std::string SizeText(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " 字节";
  return std::to_string((bytes + 512) / 1024) + " KB";
}

}  // namespace

// Hide and Show are one method with a different flag, and Publish takes no kind because it
// rewrites the pages of all kinds. The lambdas bind these names to the private C++ methods, so a
// renamed entry breaks the scripts that call it.
SiteContent::SiteContent() : PageComponent("SiteContent") {
  AddMethod("Add", [this](Args& args) { return Variant(Add(Arg(args, 0).TextOrEmpty())); });
  AddMethod("Remove", [this](Args& args) { return Variant(Remove(Arg(args, 0).TextOrEmpty(), Arg(args, 1))); });
  AddMethod("Items", [this](Args& args) { return Items(Arg(args, 0).TextOrEmpty()); });
  AddMethod("TypedText", [](Args& args) { return Variant(TypedText(Arg(args, 0).TextOrEmpty())); });
  AddMethod("Edit", [this](Args& args) { return Variant(Edit(Arg(args, 0).TextOrEmpty(), Arg(args, 1))); });
  AddMethod("Hide", [this](Args& args) { return Variant(SetHidden(Arg(args, 0).TextOrEmpty(), Arg(args, 1), true)); });
  AddMethod("Show", [this](Args& args) { return Variant(SetHidden(Arg(args, 0).TextOrEmpty(), Arg(args, 1), false)); });
  AddMethod("Publish", [this](Args&) {
    PublishAll();
    return Variant();
  });
  AddMethod("Move", [this](Args& args) {
    return Variant(Move(Arg(args, 0).TextOrEmpty(), Arg(args, 1), Arg(args, 2).TextOrEmpty()));
  });
}

// The methods a page can call test owner_ before they use it, TypedText aside, which needs no
// owner. The helpers below them use it untested and may be called only after that test.
void SiteContent::OnPageStarted() { owner_ = TakeSiteOwner(); }

// The kinds are written in table order; an exception from one leaves those after it unwritten.
void SiteContent::PublishAll() {
  if (!owner_) return;
  for (const ContentKind& kind : kKinds) Publish(kind);
}

std::string SiteContent::WebRoot() { return page().server->MapPath("/"); }

void SiteContent::BringMobilePicture(const std::string& folder, const std::string& picture) {
  // Only a bare file name is looked up on the mobile site. An address with slashes, such as
  // StoreMemberUpload gives, already names a file in the site's own folder.
  if (picture.empty() || picture == "." || picture == ".." || picture.find_first_of("/\\") != std::string::npos) {
    return;
  }
  if (!EnsureFolder(folder + "/upfile")) return;
  FileBeneath target(folder, {"upfile", picture});
  // A file already there under this name is kept, and the test comes before the source is read, so
  // repeated publishing does not copy again.
  if (!target.Reachable() || target.Exists()) return;
  const std::string root = page().server->MapPath("/");
  FileBeneath source(root, {"waphome", owner_->name, "upfile", picture});
  if (!source.Exists()) return;
  if (std::optional<std::string> bytes = source.Read(kMobilePictureBytes)) target.Replace(*bytes);
}

// Finds the one class that the items of a kind share, or makes it. The search goes by owner, type
// and content kind, not by name, so a class renamed later is still found. With several matches
// min(id) settles on the same one each time. Add calls this inside its transaction, so a new class
// is committed together with its first item.
int32_t SiteContent::SharedClass(const ContentKind& kind) {
  Connection& db = *page().connection;
  const std::vector<Variant> where = {Variant(owner_->id), Variant(int32_t(kind.class_type)),
                                      Variant(kind.class_kind)};
  const char* find = "select min(id) from wap_classes where userid=? and type=? and content_kind=?";
  Variant id = db.Scalar(find, where);
  if (!id.IsEmptyOrNull()) return id.ToLong();
  db.Execute(
      "insert into wap_classes (userid, type, classname, sortid, parentid, content_kind) "
      "values (?, ?, ?, 99, 0, ?)",
      {Variant(owner_->id), Variant(int32_t(kind.class_type)), Variant(kind.heading),
       Variant(kind.class_kind)});
  return db.Scalar(find, where).ToLong();
}

// Callers run this before they commit, on the same connection, so that the entry belongs to the
// change it records. An entry reads like "act=add kind=news id=12 title=..."; with an empty title,
// as for hide, move and remove, that last part is left out.
void SiteContent::Audit(const std::string& act, const ContentKind& kind, int32_t id,
                        const std::string& title) {
  AuditEntry entry = PageAudit(page(), kAuditContent, owner_->id);
  entry.after = "act=" + act + " kind=" + kind.name + " id=" + std::to_string(id);
  if (!title.empty()) entry.after += " title=" + title;
  RecordAudit(*page().connection, entry);
}

// Checks the typed fields first and stores a file last, so a bad title does not leave an upload
// behind. A refusal is told by a message in the result, and the other fields must not be used
// then. With file_required false, as in Edit, a download without a new file is accepted.
SiteContent::Typed SiteContent::ReadForm(const ContentKind& kind, bool file_required) {
  const Request& request = *page().request;
  Typed typed;
  // The plain title is kept beside the escaped one because class names and audit entries take it
  // unescaped.
  typed.plain_title = TrimTypedText(request.Form().Item("title").value_or(""));
  typed.text = kind.store == ContentStore::kDownloads ? "" : request.Form().Item("text").value_or("");
  if (typed.plain_title.empty() || Utf8Chars(typed.plain_title) > kMaxTitleChars) {
    typed.message = kContentTitleMessage;
  } else if (typed.text.size() > kMaxTextBytes) {
    typed.message = kContentTextTooLongMessage;
  } else if (HoldsServerScript(typed.plain_title) || HoldsServerScript(typed.text)) {
    typed.message = kEditorIncludeMessage;
  }
  if (!typed.message.empty()) return typed;
  if (kind.store == ContentStore::kProducts) {
    // The picture is optional. Without one the field stays empty, which Add stores as no picture
    // and Edit takes as "keep the present one".
    const UploadedFile* file = request.File("picture");
    if (file) {
      UploadOutcome up =
          StoreMemberUpload(*page().connection, WebRoot(), *owner_, *file, UploadKind::kPicture);
      if (!up.message.empty()) {
        typed.message = up.message;
        return typed;
      }
      typed.picture = up.address;
    }
  } else if (kind.store == ContentStore::kDownloads) {
    const UploadedFile* file = request.File("file");
    if (!file && file_required) {
      typed.message = kUploadMissingMessage;
      return typed;
    }
    if (file) {
      UploadOutcome up =
          StoreMemberUpload(*page().connection, WebRoot(), *owner_, *file, UploadKind::kDownload);
      if (!up.message.empty()) {
        typed.message = up.message;
        return typed;
      }
      // The file is on disk by now, but no row names it yet. If offering it throws, it is removed
      // again before the exception goes on, or it would go on using up the member's space.
      try {
        OfferDownload(WebRoot(), MemberFolderPath(WebRoot(), *owner_) + "/upfile", up.name);
      } catch (...) {
        RemoveMemberUpload(WebRoot(), *owner_, up.address);
        throw;
      }
      // wap_download keeps this bare name; Add and Edit do not store the address set in picture
      // for a download.
      typed.file = up.name;
      typed.picture = up.address;
      // The cast loses nothing: an accepted download has at most 8,388,608 bytes.
      typed.file_size = static_cast<int32_t>(file->bytes.size());
    }
  }
  // Escaping comes last because the length limits and the server script test above are meant for
  // the text as typed, where "<" is still "<".
  typed.title = MarkupText(typed.plain_title, false);
  typed.text = MarkupText(typed.text, true);
  return typed;
}

// Form and upload are dealt with before the transaction opens, so it does not stay open while a
// file is stored.
std::string SiteContent::Add(const std::string& kind_name) {
  if (!owner_) return "";
  const ContentKind* kind = KindNamed(kind_name);
  if (!kind) return kContentKindMessage;
  Typed typed = ReadForm(*kind, true);
  if (!typed.message.empty()) return typed.message;
  Connection& db = *page().connection;
  Transaction transaction(db);
  const std::vector<Variant> member = {Variant(owner_->id)};
  switch (kind->store) {
    case ContentStore::kProducts:
      db.Execute(
          "insert into wap_product (userid, pname, ppic, pcontent, addtime) values (?, ?, ?, ?, getdate())",
          {Variant(owner_->id), Variant(typed.title), Variant(typed.picture), Variant(typed.text)});
      break;
    case ContentStore::kDownloads:
      db.Execute(
          "insert into wap_download (userid, title, filename, filesize, addtime) "
          "values (?, ?, ?, ?, getdate())",
          {Variant(owner_->id), Variant(typed.title), Variant(typed.file), Variant(typed.file_size)});
      break;
    case ContentStore::kContents: {
      int32_t class_id = 0;
      if (kind->class_per_item) {
        // A single page gets a class of its own, named after its title. The title may have 200
        // characters but the class name 100, so it is cut by characters.
        db.Execute(
            "insert into wap_classes (userid, type, classname, sortid, parentid, content_kind) "
            "values (?, ?, ?, 99, 0, ?)",
            {Variant(owner_->id), Variant(int32_t(kind->class_type)),
             Variant(FirstChars(typed.plain_title, kMaxClassNameChars)), Variant(kind->class_kind)});
        // Takes the member's highest id for the class just inserted, which relies on ids that grow
        // with each insert. The item's own id is found the same way below.
        class_id = db.Scalar("select max(id) from wap_classes where userid=?", member).ToLong();
      } else {
        class_id = SharedClass(*kind);
      }
      db.Execute(
          "insert into wap_contents (userid, cid, title, content, addtime) values (?, ?, ?, ?, getdate())",
          {Variant(owner_->id), Variant(class_id), Variant(typed.title), Variant(typed.text)});
      break;
    }
  }
  const int32_t id =
      db.Scalar(std::string("select max(id) from ") + TableOf(*kind) + " where userid=?", member).ToLong();
  Audit("add", *kind, id, typed.plain_title);
  transaction.Commit();
  // Publish reads the list back from the database, so it runs after the commit. If it throws, the
  // item stays stored, and the next Publish of this kind writes its pages.
  Publish(*kind);
  return "";
}

// Checks the kind as well as the owner. News, jobs and pages lie in one table, so without the join
// to the class a job's id would pass as a news item.
bool SiteContent::Owns(const ContentKind& kind, int32_t id) {
  Connection& db = *page().connection;
  if (kind.store != ContentStore::kContents) {
    return !db.Scalar(std::string("select id from ") + TableOf(kind) + " where id=? and userid=?",
                      {Variant(id), Variant(owner_->id)})
                .IsEmptyOrNull();
  }
  return !db.Scalar(
                "select c.id from wap_contents c join wap_classes k on k.id=c.cid "
                "where c.id=? and c.userid=? and k.userid=? and k.type=? and k.content_kind=?",
                {Variant(id), Variant(owner_->id), Variant(owner_->id), Variant(int32_t(kind.class_type)),
                 Variant(kind.class_kind)})
              .IsEmptyOrNull();
}

std::string SiteContent::Edit(const std::string& kind_name, const Variant& id_value) {
  if (!owner_) return "";
  const ContentKind* kind = KindNamed(kind_name);
  if (!kind) return kContentKindMessage;
  std::optional<int32_t> id = ParsePlainId(id_value.TextOrEmpty());
  // Ownership is tested before ReadForm, so an edit of a foreign or missing item is refused before
  // a file is stored.
  if (!id || !Owns(*kind, *id)) return kContentMissingMessage;
  Typed typed = ReadForm(*kind, false);
  if (!typed.message.empty()) return typed.message;
  Connection& db = *page().connection;
  Transaction transaction(db);
  std::string replaced;  // the address of a picture or file the new one replaces
  switch (kind->store) {
    case ContentStore::kProducts:
      if (!typed.picture.empty()) {
        // The old address must be read before the update overwrites it; it is needed after the
        // commit to remove the file.
        replaced = db.Scalar("select ppic from wap_product where id=?", {Variant(*id)}).TextOrEmpty();
        db.Execute("update wap_product set pname=?, pcontent=?, ppic=? where id=? and userid=?",
                   {Variant(typed.title), Variant(typed.text), Variant(typed.picture), Variant(*id),
                    Variant(owner_->id)});
      } else {
        db.Execute("update wap_product set pname=?, pcontent=? where id=? and userid=?",
                   {Variant(typed.title), Variant(typed.text), Variant(*id), Variant(owner_->id)});
      }
      break;
    case ContentStore::kDownloads:
      if (!typed.file.empty()) {
        replaced = db.Scalar("select filename from wap_download where id=?", {Variant(*id)}).TextOrEmpty();
        db.Execute("update wap_download set title=?, filename=?, filesize=? where id=? and userid=?",
                   {Variant(typed.title), Variant(typed.file), Variant(typed.file_size), Variant(*id),
                    Variant(owner_->id)});
      } else {
        db.Execute("update wap_download set title=? where id=? and userid=?",
                   {Variant(typed.title), Variant(*id), Variant(owner_->id)});
      }
      break;
    case ContentStore::kContents:
      db.Execute("update wap_contents set title=?, content=? where id=? and userid=?",
                 {Variant(typed.title), Variant(typed.text), Variant(*id), Variant(owner_->id)});
      // The page's own class carries its title, so the two are renamed together.
      if (kind->class_per_item) {
        db.Execute(
            "update wap_classes set classname=? where userid=? and id=(select cid from wap_contents where "
            "id=?)",
            {Variant(FirstChars(typed.plain_title, kMaxClassNameChars)), Variant(owner_->id), Variant(*id)});
      }
      break;
  }
  Audit("edit", *kind, *id, typed.plain_title);
  transaction.Commit();
  // The old file goes only after the commit; until then the stored row may still name it. A
  // picture stored under a bare name does not match the address RemoveMemberUpload expects and is
  // left in place.
  if (kind->store == ContentStore::kProducts && !replaced.empty()) {
    RemoveMemberUpload(WebRoot(), *owner_, replaced);
  } else if (kind->store == ContentStore::kDownloads && !replaced.empty()) {
    WithdrawDownload(WebRoot(), replaced);
    // The row holds a bare name, so the address is put together again from the member's folder
    // with the web root cut off, in the form RemoveMemberUpload compares.
    RemoveMemberUpload(WebRoot(), *owner_,
                       MemberFolderPath(WebRoot(), *owner_).substr(WebRoot().size()) + "/upfile/" + replaced);
  }
  Publish(*kind);
  return "";
}

// The row stays and just its flag changes. Publish then leaves the item off the list and empties
// its page, or writes both again when it is shown.
std::string SiteContent::SetHidden(const std::string& kind_name, const Variant& id_value, bool hidden) {
  if (!owner_) return "";
  const ContentKind* kind = KindNamed(kind_name);
  if (!kind) return kContentKindMessage;
  std::optional<int32_t> id = ParsePlainId(id_value.TextOrEmpty());
  if (!id || !Owns(*kind, *id)) return kContentMissingMessage;
  Connection& db = *page().connection;
  Transaction transaction(db);
  const Variant flag(int32_t(hidden ? 1 : 0));
  db.Execute(std::string("update ") + TableOf(*kind) + " set hidden=? where id=? and userid=?",
             {flag, Variant(*id), Variant(owner_->id)});
  // A single content page's class goes off the mobile home page with it.
  if (kind->class_per_item) {
    db.Execute(
        "update wap_classes set hidden=? where userid=? and id=(select cid from wap_contents where id=?)",
        {flag, Variant(owner_->id), Variant(*id)});
  }
  Audit(hidden ? "hide" : "show", *kind, *id, "");
  transaction.Commit();
  Publish(*kind);
  return "";
}

// Renumbers the whole list instead of swapping two numbers, because rows may share a sortid and
// then stand by id alone. From the order 9, 7, 4, moving 4 up gives 9, 4, 7, stored as 1, 2, 3.
// Hidden items are part of the list, so a move past one changes nothing on the desktop pages.
std::string SiteContent::Move(const std::string& kind_name, const Variant& id_value,
                              const std::string& direction) {
  if (!owner_) return "";
  const ContentKind* kind = KindNamed(kind_name);
  if (!kind) return kContentKindMessage;
  std::optional<int32_t> id = ParsePlainId(id_value.TextOrEmpty());
  if (!id || !Owns(*kind, *id)) return kContentMissingMessage;
  std::vector<int32_t> order;
  Variant listed = Items(*kind);
  std::shared_ptr<Recordset> rs = listed.IsObject() ? std::dynamic_pointer_cast<Recordset>(listed.ToObject()) : nullptr;
  for (; rs && !rs->Eof(); rs->MoveNext()) order.push_back(rs->Field("id").ToLong());
  auto at = std::find(order.begin(), order.end(), *id);
  if (at == order.end()) return kContentMissingMessage;
  // Any word other than "up" moves the item down. At either end the order stays as it is, yet the
  // rows are still numbered and the call is recorded.
  const bool up = EqualsIgnoreCase(direction, "up");
  if (up && at != order.begin()) std::iter_swap(at, at - 1);
  if (!up && at + 1 != order.end()) std::iter_swap(at, at + 1);
  Connection& db = *page().connection;
  Transaction transaction(db);
  const std::string table = TableOf(*kind);
  for (size_t i = 0; i < order.size(); ++i) {
    db.Execute("update " + table + " set sortid=? where id=? and userid=?",
               {Variant(int32_t(i + 1)), Variant(order[i]), Variant(owner_->id)});
    // Single content pages keep the same order among themselves on the mobile home page, after the
    // classes the member numbered itself.
    if (kind->class_per_item) {
      // i counts from 0, so the classes get 100, 101, 102 and so on, above the 99 a new class
      // starts with.
      db.Execute(
          "update wap_classes set sortid=? where userid=? and id=(select cid from wap_contents where id=?)",
          {Variant(int32_t(100 + i)), Variant(owner_->id), Variant(order[i])});
    }
  }
  Audit(up ? "up" : "down", *kind, *id, "");
  transaction.Commit();
  Publish(*kind);
  return "";
}

// Reads what it needs from the row before deleting it, and touches files after the commit, so a
// failed transaction does not leave a row without its file.
std::string SiteContent::Remove(const std::string& kind_name, const Variant& id_value) {
  if (!owner_) return "";
  const ContentKind* kind = KindNamed(kind_name);
  if (!kind) return kContentKindMessage;
  std::optional<int32_t> id = ParsePlainId(id_value.TextOrEmpty());
  if (!id || !Owns(*kind, *id)) return kContentMissingMessage;
  Connection& db = *page().connection;
  const std::vector<Variant> item = {Variant(*id), Variant(owner_->id)};
  std::string stored;  // the item's picture's address, or its download's name
  {
    Transaction transaction(db);
    switch (kind->store) {
      case ContentStore::kProducts:
        stored = db.Scalar("select ppic from wap_product where id=? and userid=?", item).TextOrEmpty();
        db.Execute("delete from wap_product where id=? and userid=?", item);
        break;
      case ContentStore::kDownloads:
        stored = db.Scalar("select filename from wap_download where id=? and userid=?", item).TextOrEmpty();
        db.Execute("delete from wap_download where id=? and userid=?", item);
        break;
      case ContentStore::kContents: {
        // The class id must be read first; once the row is deleted, nothing leads to the class any
        // more.
        const Variant class_id = db.Scalar("select cid from wap_contents where id=? and userid=?", item);
        db.Execute("delete from wap_contents where id=? and userid=?", item);
        // A single content page's class goes with its page.
        if (kind->class_per_item) {
          // Other rows in the same class go too, so that none is left pointing to the class
          // deleted next. The test on content_kind keeps that deletion to classes made for this
          // kind.
          db.Execute("delete from wap_contents where cid=? and userid=?", {class_id, Variant(owner_->id)});
          db.Execute("delete from wap_classes where id=? and userid=? and content_kind=?",
                     {class_id, Variant(owner_->id), Variant(kind->class_kind)});
        }
        break;
      }
    }
    Audit("remove", *kind, *id, "");
    transaction.Commit();
  }
  if (kind->store == ContentStore::kProducts) {
    // Without a picture the text is empty, does not begin with the expected address, and nothing
    // is removed.
    RemoveMemberUpload(WebRoot(), *owner_, stored);
  } else if (kind->store == ContentStore::kDownloads) {
    WithdrawDownload(WebRoot(), stored);
    RemoveMemberUpload(WebRoot(), *owner_,
                       MemberFolderPath(WebRoot(), *owner_).substr(WebRoot().size()) + "/upfile/" + stored);
  }
  // The item's own desktop page goes with it.
  if (kind->item_pages) {
    // The removed item is no longer in the list Publish reads, so Publish would not touch this
    // page; it has to be emptied here.
    FileBeneath old(MemberFolderPath(WebRoot(), *owner_), {kind->folder, std::to_string(*id) + ".htm"});
    if (old.Exists()) old.Replace("");
  }
  Publish(*kind);
  return "";
}

// Answers an empty value, not a recordset, for an unknown kind or without an owner.
Variant SiteContent::Items(const std::string& kind_name) {
  const ContentKind* kind = KindNamed(kind_name);
  if (!owner_ || !kind) return Variant();
  return Items(*kind);
}

// The queries give the same column names for all kinds, with '' or 0 where a table has no such
// column, so Publish and Move can read the rows without knowing the kind. Rows with equal sortid
// come newest id first. Hidden rows are included, and Publish skips them itself.
Variant SiteContent::Items(const ContentKind& kind) {
  switch (kind.store) {
    case ContentStore::kProducts:
      return Variant(std::shared_ptr<Dispatch>(
          page().connection->Query("select id, pname as title, pcontent as text, ppic as picture, '' as "
                                   "file, 0 as filesize, addtime, hidden "
                                   "from wap_product where userid=? order by sortid, id desc",
                                   {Variant(owner_->id)})));
    case ContentStore::kDownloads:
      return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
          "select id, title, '' as text, '' as picture, filename as file, filesize, addtime, hidden "
          "from wap_download where userid=? order by sortid, id desc",
          {Variant(owner_->id)})));
    case ContentStore::kContents:
      break;
  }
  // Type and content kind are matched on the class, as in Owns, so what is listed here is also
  // what the changing calls accept.
  return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
      "select c.id, c.title, c.content as text, '' as picture, '' as file, 0 as filesize, c.addtime, "
      "c.hidden "
      "from wap_contents c join wap_classes k on k.id=c.cid "
      "where c.userid=? and k.userid=? and k.type=? and k.content_kind=? order by c.sortid, c.id desc",
      {Variant(owner_->id), Variant(owner_->id), Variant(int32_t(kind.class_type)),
       Variant(kind.class_kind)})));
}

// Rewrites the kind's list pages and then its item pages from the rows as they now stand, whatever
// the change was. It throws when the folders cannot be made or are not real folders.
void SiteContent::Publish(const ContentKind& kind) {
  const std::string folder = MemberFolderPath(WebRoot(), *owner_);
  if (!EnsureFolder(folder) || !EnsureFolder(folder + "/" + kind.folder)) {
    throw Error(err::kPermissionDenied,
                "the site's folder " + folder + " cannot hold its " + kind.folder + " pages");
  }
  std::vector<Item> items;
  Variant listed = Items(kind);
  std::shared_ptr<Recordset> rs = listed.IsObject() ? std::dynamic_pointer_cast<Recordset>(listed.ToObject()) : nullptr;
  for (; rs && !rs->Eof(); rs->MoveNext()) {
    if (rs->Field("hidden").ToLong() != 0) {
      // A hidden item's own page goes, as a removed one's does.
      if (kind.item_pages) {
        FileBeneath gone(folder, {kind.folder, std::to_string(rs->Field("id").ToLong()) + ".htm"});
        if (gone.Exists()) gone.Replace("");
      }
      continue;
    }
    // The rows are gathered first because each list page shows the total number of pages, which
    // must be known before the first one is written.
    items.push_back(Item{rs->Field("id").ToLong(), rs->Field("title").TextOrEmpty(),
                         rs->Field("text").TextOrEmpty(), rs->Field("picture").TextOrEmpty(),
                         rs->Field("file").TextOrEmpty(), rs->Field("addtime").TextOrEmpty(),
                         rs->Field("filesize").ToLong()});
  }
  // Rows made by the mobile site's administration name a picture of the mobile site's "upfile"
  // folder by its bare name; the desktop pages link the site's own "upfile", so such a picture is
  // copied there once.
  if (kind.store == ContentStore::kProducts) {
    for (const Item& item : items) BringMobilePicture(folder, item.picture);
  }
  const CodePage& code_page = page().server->installation().code_page;
  const std::string heading = kind.heading;
  // Rounds up: if a page held 20 items, 41 items would give (41 + 19) / 20 = 3 pages. At least one
  // page is written, so an empty kind still has an index.htm, with the line that says there is
  // nothing yet.
  const size_t pages = std::max<size_t>(1, (items.size() + kContentItemsPerPage - 1) / kContentItemsPerPage);
  // The first page is "index.htm", the second "index2.htm". File names and paging links both come
  // from here and so agree.
  auto list_name = [](size_t n) { return n == 1 ? std::string("index.htm") : "index" + std::to_string(n) + ".htm"; };
  for (size_t n = 1; n <= pages; ++n) {
    std::string html = PageHead(heading);
    // The kind's folder name is a class too, so that a template may draw products as a grid of
    // pictures and the other kinds as a list.
    html += std::string("<ul class=\"items ") + kind.folder + "\">\r\n";
    // Page n starts after the (n - 1) full pages before it; the smaller bound ends the last page
    // at the last item.
    for (size_t i = (n - 1) * kContentItemsPerPage; i < std::min(items.size(), n * kContentItemsPerPage); ++i) {
      const Item& item = items[i];
      if (kind.store == ContentStore::kDownloads) {
        // A download links its file in the member's "upfile/" folder.
        html += "<li><a href=\"../upfile/" + item.file + "\" download>" + DesktopText(item.title) + "</a> (" +
                SizeText(item.file_size) + ")</li>\r\n";
        continue;
      }
      // The link has to match the name under which the last loop writes the item's page.
      html += "<li><a href=\"" + std::to_string(item.id) + ".htm\">";
      if (!item.picture.empty()) html += "<img src=\"" + PictureLink(item.picture) + "\" alt=\"\" width=\"120\"> ";
      // The title was escaped when it was stored. Escaping it again would show "&amp;lt;" as text,
      // so it is only fitted to GB2312.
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
    // The page is UTF-8 up to this point and is encoded as a whole; DesktopText has already
    // replaced the characters GB2312 lacks in titles and texts.
    FileBeneath(folder, {kind.folder, list_name(n)}).Replace(code_page.Encode(html));
  }
  // A list that has become shorter leaves no page of its old length behind.
  for (size_t n = pages + 1;; ++n) {
    FileBeneath stale(folder, {kind.folder, list_name(n)});
    if (!stale.Exists()) break;
    if (!stale.Read(0)) stale.Replace("");
  }
  // Downloads end here: their list entries link the stored files directly.
  if (!kind.item_pages) return;
  for (const Item& item : items) {
    std::string html = PageHead(DesktopText(item.title));
    if (!item.picture.empty()) html += "<p><img src=\"" + PictureLink(item.picture) + "\" alt=\"\"></p>\r\n";
    html += "<div class=\"content\">" + DesktopText(item.text) + "</div>\r\n";
    html += "<p><a href=\"index.htm\">返回列表</a></p>\r\n";
    html += kPageFoot;
    FileBeneath(folder, {kind.folder, std::to_string(item.id) + ".htm"}).Replace(code_page.Encode(html));
  }
}

}  // namespace velmora
