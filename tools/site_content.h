// SiteContent (velmora.SiteContent): the content of a member's site, entered once and shown on
// both editions, of five kinds: "product", "news", "job", "page" (a single content page) and
// "download". The mobile tables are the one store, which the mobile pages read as they are:
// wap_product for products; wap_contents for news (in the site's first news class of wap_classes),
// jobs (in a news-list class the panel makes, content_kind "job", named "招聘信息") and single
// content pages (each in a single-content class of its own, content_kind "page", named after the
// page's title, so that the mobile home page lists it); wap_download for downloads. After every
// change the desktop pages of the kind are generated again from them into the member's folder:
// "products/index.htm" (then "index2.htm", ... with 10 items a page) and one page per item
// "products/<id>.htm", the same under "news/", "jobs/" and "pages/"; downloads get the list
// "downloads/index.htm" (paged alike), which links the files themselves.
//
//   var content = Server.CreateObject("velmora.SiteContent");   // the site of m_id, else the session's
//   var problem = content.Add("product");     // form: title, text, picture (a file, optional)
//   var problem = content.Add("download");    // form: title, file (a file, required)
//   var problem = content.Remove("news", id);
//   var problem = content.Edit("product", id); // form as Add; without a new picture (file) the old one stays
//   var problem = content.Hide("news", id);   // also Show(kind, id): hidden items are on neither edition
//   var problem = content.Move("news", id, "up");   // or "down": one place in the member's order
//   var rs = content.Items("product");        // id, title, text, picture, file, filesize, addtime, hidden
//
// The order is the member's (sortid ascending), the newest first among equal ones; the first move
// numbers the kind's items in their order shown. Add, Edit, Remove, Hide, Show and Move run only on
// a POST with the session's request token; they answer "" when done or the message to show, and
// write a row of the audit log (action "content", the site as its target). Items answers the text
// of an item as its markup; content.TypedText(markup) gives it back as typed, for an edit form. The
// mobile tables hold markup fragments (the mobile pages write them as they are), so a typed text is
// stored as its markup: & < > " as entities, line breaks as <br />, every other character as typed
// (UTF-8, emoji included). A single content page's class name is its title as typed (the mobile home
// page writes class names as character references), cut to 100 characters. The desktop pages carry
// the markup with every character outside GB2312 as its decimal character reference. Refused with a
// message: an empty or overlong title, server script in the text (the editor's guard), a picture or
// file the upload refuses (tools/member_upload.h: type from the bytes, size, the member's space).
// A download's file is stored in the member's "upfile/" folder (so it counts against the member's
// space) and offered to the mobile pages in "downloadfile/" (accounts/offered_download.h).
// Who: the member itself, its agent, the administrator (tools/site_owner.h).
// Thread-safety: one request's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/page_component.h"
#include "tools/site_owner.h"

namespace velmora {

inline constexpr char kContentTitleMessage[] = "对不起，标题不能为空，也不能超过200个字！";
inline constexpr char kContentTextTooLongMessage[] = "对不起，内容太长，不能超过 64 KB！";
inline constexpr char kContentMissingMessage[] = "对不起，本网站没有这一项内容！";
inline constexpr char kContentKindMessage[] = "对不起，未知的内容类型！";
inline constexpr int kContentItemsPerPage = 10;

// Typed text as a markup fragment: & < > " as entities, line breaks as "<br />" (or spaces).
std::string MarkupText(const std::string& utf8, bool line_breaks);
// A fragment written by MarkupText back as the typed text.
std::string TypedText(const std::string& markup);
// A markup fragment for a GB2312 page: every character outside GB2312 as a decimal reference.
std::string DesktopText(const std::string& markup);

struct ContentKind;

class SiteContent : public PageComponent {
 public:
  SiteContent();

 protected:
  void OnPageStarted() override;

 private:
  std::string Add(const std::string& kind);
  std::string Remove(const std::string& kind, const Variant& id);
  std::string Edit(const std::string& kind, const Variant& id);
  std::string SetHidden(const std::string& kind, const Variant& id, bool hidden);
  std::string Move(const std::string& kind, const Variant& id, const std::string& direction);
  // The checked title, text and picture (or download file) of the add and edit forms; a message
  // when refused. file_required: a download being added.
  struct Typed {
    std::string title, plain_title, text, picture, file, message;
    int32_t file_size = 0;
  };
  Typed ReadForm(const ContentKind& kind, bool file_required);
  // True when the item of the kind belongs to the site.
  bool Owns(const ContentKind& kind, int32_t id);
  Variant Items(const std::string& kind);
  Variant Items(const ContentKind& kind);
  // Writes the desktop pages of the kind again from the tables.
  void Publish(const ContentKind& kind);
  // Writes every kind's pages, so that each column's list exists from the site's first generation
  // on, also while the kind has no item yet.
  void PublishAll();
  // Copies a picture named by its bare name from the mobile site's upfile folder to the site's.
  void BringMobilePicture(const std::string& folder, const std::string& picture);
  // The site's class of a kind kept in one class (news, jobs); made when missing.
  int32_t SharedClass(const ContentKind& kind);
  // The row of the audit log for a change of the site's content.
  void Audit(const std::string& act, const ContentKind& kind, int32_t id, const std::string& title);
  std::string WebRoot();

  std::optional<SiteOwner> owner_;
};

}  // namespace velmora
