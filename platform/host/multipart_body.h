// MultipartBody: the fields and files of a "multipart/form-data" request body.
//
//   MultipartBody body = MultipartBody::Parse(raw.body, content_type_header, code_page);
//   body.fields.Item("title");      // text fields, decoded from the code page like a urlencoded form
//   body.files[0].bytes;            // file parts, bytes as sent
//
// The parser reads the body once from the front to the end, never holding more than one part's head
// in hand; the body itself is already bounded by the front (max_body_bytes answers 413 beyond it).
// Within it the parser bounds the number of parts, the size of a part's head and the length of
// names (MultipartLimits). A file part sent with an empty file name (a file input left empty) is no
// file. Text after the closing delimiter is ignored, and so is a preamble before the first one.
//
// Failure: a missing or malformed boundary, a body that ends before its closing delimiter, a part
// without a "form-data" Content-Disposition naming the field, a head line without a colon, folded
// or repeated disposition lines, a NUL or other control character in a name, a head or a name above
// its limit, more parts than allowed, and bytes invalid in the code page all throw velmora::Error
// kTypeMismatch, which the host answers with 400. Thread-safety: a value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/host/request_fields.h"
#include "platform/host/uploaded_file.h"

namespace velmora {

struct MultipartLimits {
  size_t max_parts = 100;
  size_t max_part_head_bytes = 4096;  // one part's header lines together
  size_t max_name_bytes = 255;        // a field name or a file name, as sent
};

struct MultipartBody {
  RequestFields fields;
  std::vector<UploadedFile> files;

  // content_type: the request's Content-Type header as sent (the boundary is case-sensitive).
  static MultipartBody Parse(std::string_view body, std::string_view content_type, const CodePage& code_page,
                             const MultipartLimits& limits = {});
};

// The boundary parameter of a "multipart/form-data" Content-Type; nullopt when absent or not a
// valid boundary (1 to 70 characters of the set the MIME rules allow, not ending in a space).
std::optional<std::string> MultipartBoundary(std::string_view content_type);

}  // namespace velmora
