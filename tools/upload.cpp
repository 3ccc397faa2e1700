/*
 * Stores one posted file and keeps the result for the script to read. Save checks the kind, the
 * owner and the file field in that order, then passes the file to StoreMemberUpload and copies its
 * outcome into the fields that GetProperty answers.
 */
#include "tools/upload.h"

#include "platform/component/dispatch.h"
#include "platform/error.h"
#include "platform/host/request.h"
#include "platform/host/server.h"
#include "tools/member_upload.h"
#include "tools/site_owner.h"

namespace velmora {

Upload::Upload() : PageComponent("Upload") {
  AddMethod("Save", [this](Args& args) {
    return Variant(Save(Arg(args, 0).TextOrEmpty(), Arg(args, 1).TextOrEmpty()));
  });
}

Variant Upload::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "Name")) return Variant(name_);
  if (EqualsIgnoreCase(name, "Address")) return Variant(address_);
  if (EqualsIgnoreCase(name, "Type")) return Variant(type_);
  return PageComponent::GetProperty(name);
}

std::string Upload::Save(const std::string& field, const std::string& kind) {
  UploadKind upload_kind;
  if (EqualsIgnoreCase(kind, "picture")) {
    upload_kind = UploadKind::kPicture;
  } else if (EqualsIgnoreCase(kind, "download")) {
    upload_kind = UploadKind::kDownload;
  } else {
    // upload_kind has no initial value, so any other kind must leave through this throw.
    throw Error(err::kInvalidProcedureCall, "Upload.Save: the kind is \"picture\" or \"download\"", "velmora.Upload");
  }
  std::optional<SiteOwner> owner = TakeSiteOwner();
  if (!owner) return "";
  const UploadedFile* file = page().request->File(field);
  if (!file) return kUploadMissingMessage;
  UploadOutcome up = StoreMemberUpload(*page().connection, page().server->MapPath("/"), *owner, *file, upload_kind);
  // Copied whatever the message says; a call that returns earlier leaves the values of the
  // previous one.
  name_ = up.name;
  address_ = up.address;
  type_ = up.type;
  return up.message;
}

}  // namespace velmora
