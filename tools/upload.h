// Upload (velmora.Upload): stores a file of a multipart/form-data form in the folder of the site the
// page works on (tools/site_owner.h: "m_id" or the session's own account), as StoreMemberUpload
// does (tools/member_upload.h): type from the bytes, size, the member's allowance, a name the
// server chooses.
//
//   var up = Server.CreateObject("velmora.Upload");
//   var problem = up.Save("picture", "picture");     // or "download"; "" when stored
//   if (problem === "") link = up.Address;           // "/Home/anna/upfile/20250301-....jpg"
//   up.Name, up.Type                                 // the stored name, the type found in the bytes
//
// Save runs only on a POST with the session's request token (framework/state_change_guard.h).
// Refused: a caller who may not work on the site (error page); a field without a file, a file of a
// type, size or beyond the allowance that the kind refuses (the message is answered, nothing stored).
// Thread-safety: one request's thread.
#pragma once

#include <string>

#include "framework/page_component.h"

namespace velmora {

class Upload : public PageComponent {
 public:
  Upload();

 protected:
  Variant GetProperty(std::string_view name) override;

 private:
  std::string Save(const std::string& field, const std::string& kind);
  std::string name_, address_, type_;
};

}  // namespace velmora
