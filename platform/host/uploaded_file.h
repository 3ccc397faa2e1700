// UploadedFile: one file part of a "multipart/form-data" request body, as the browser sent it.
//
//   const UploadedFile* picture = request.File("picture");
//   if (picture) store(picture->bytes);          // the type is read from the bytes, never from these
//
// file_name is the last part of the name the browser gave (any folder part before "/" or "\"
// dropped), decoded from the page's code page; it is shown to the member but never used as a path.
// sent_type is the browser's Content-Type of the part and is not to be trusted either.
#pragma once

#include <string>

namespace velmora {

struct UploadedFile {
  std::string field;      // the form field's name
  std::string file_name;  // the browser's name for the file, folders dropped; never empty
  std::string sent_type;  // the part's Content-Type as sent ("" when none)
  std::string bytes;      // the file's content
};

}  // namespace velmora
