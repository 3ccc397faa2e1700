// SiteSettings (velmora.SiteSettings): the settings of a member's site and its template. A member
// works on its own site and on those of its language editions, an agent on its members' sites, the
// administrator on every site; the site is named with "m_id" (form or query string), else the
// session's own (tools/site_owner.h).
//
//   var settings = Server.CreateObject("velmora.SiteSettings");
//   if (posted) message = settings.DoAction();   // POST with the session's token only
//   settings.Setting("w_Title")                  // a column of the site's website row, as stored
//   settings.Pictures()                          // "images/..." of the site's pictures, one a line
//   var rs = settings.Templates();               // tm_templet of every template on offer
//   var rs = settings.Editions();                // id, m_name: the member and its editions
//   settings.Fill();                             // after createWebSite: the settings into the pages
//
// DoAction reads the form field "act":
//   save     title, company_mode ("text" or "picture"), company_text, company_picture, logo,
//            logo_href, logo_title, banner, footnote, icp, icp_href, description, keywords,
//            home_text: checked, stored in the website row (w_*), and the site regenerated with its
//            root pages copied again from the template, so that every page shows the new values;
//   templet  templet: the site's template becomes that one; the menu items keep their content and
//            take the new template's column pages, and the site is regenerated from it.
// The change is committed only once the regeneration has written the site. Anything refused goes to
// the error page through ShowError and changes nothing. It answers the message to show.
//
// Pictures are those lying in the site's images folder (.gif, .jpg, .jpeg, .png, .webp; a banner may also
// be .swf) and those uploaded here that the site uses: logo, banner and the company picture must be
// one of them. The form may be multipart/form-data with a picture in the file fields logo_file,
// company_file and banner_file: a picture sent there is stored as velmora.Upload stores one (type
// from the bytes, size, the member's space; tools/member_upload.h) and becomes that setting, named
// "upfile/<stored name>" relative to the site (a company picture also shows the company as the
// picture). The uploads are stored only once everything typed is accepted; a refused one takes
// back those stored before it and goes to the error page with its message, so nothing is saved.
// A picture uploaded here that a save replaces is removed once the save is committed.
//
// Properties: MemberId, MemberName, Templet, OwnSite.
// Thread-safety: one request's thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/page_component.h"
#include "tools/site_owner.h"

namespace velmora {

extern const char* const kSettingsTextMessage;
extern const char* const kSettingsPictureMessage;
extern const char* const kSettingsAddressMessage;
extern const char* const kSettingsTooLongMessage;
extern const char* const kSettingsTempletMessage;
extern const char* const kSettingsNoSiteMessage;
extern const char* const kSettingsSavedMessage;
extern const char* const kSettingsTempletSwitchedMessage;

// A one-line text that pages carry in their markup and attributes as it is: at most max_chars
// characters, none of them a quote, angle bracket, backslash or control character (may be empty).
bool IsPlainSettingText(const std::string& text, size_t max_chars);
// An address a setting may link to: empty, a page file name of the site, or an http or https
// address without spaces, quotes or angle brackets.
bool IsSettingAddress(const std::string& text);

class SiteSettings : public PageComponent {
 public:
  SiteSettings();
  Variant GetProperty(std::string_view name) override;

 protected:
  void OnPageStarted() override;

 private:
  std::string DoAction();
  std::string Save();
  // The pictures uploaded on this page ("upfile/...") that the website row uses and that exist.
  std::vector<std::string> UploadedPicturesInUse();
  // The address from the web root of a picture the website row names relative to the site.
  std::string UploadAddress(const std::string& picture);
  std::string SwitchTemplet();
  Variant Setting(const std::string& column);
  std::vector<std::string> PictureList();
  Variant Templates();
  Variant Editions();
  void Fill();
  bool HasSite();
  std::string CurrentTemplet();

  std::optional<SiteOwner> owner_;
  std::vector<std::string> replaced_uploads_;  // "upfile/..." to remove once a save is committed
};

}  // namespace velmora
