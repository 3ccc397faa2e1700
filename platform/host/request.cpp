/*
 * Turns a raw request into the collections that components read: query, form, cookies, files and
 * server variables. FromRaw chooses how to read the body by its Content-Type, and the lookups then
 * search the decoded results. Server variables are keyed in upper case, so lookups and
 * SetServerVariable convert the name first.
 */
#include "platform/host/request.h"

#include "platform/component/dispatch.h"
#include "platform/host/multipart_body.h"

namespace velmora {
namespace {

// "User-Agent" becomes "HTTP_USER_AGENT".
std::string HeaderToVariable(std::string_view header) {
  std::string name = "HTTP_" + ToUpperAscii(header);
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

}  // namespace

Request Request::FromRaw(const RawRequest& raw, const CodePage& code_page) {
  Request r;
  r.method_ = ToUpperAscii(raw.method);
  r.path_ = raw.path;
  r.query_ = RequestFields::ParseUrlEncoded(raw.query, code_page);
  // The lower-case copy is for matching the type; the copy as sent goes to the multipart parser,
  // because lower-casing would alter the boundary.
  std::string content_type, content_type_sent;
  for (const auto& [name, value] : raw.headers) {
    // When a header is repeated, the last value replaces the earlier ones.
    r.server_variables_[HeaderToVariable(name)] = value;
    if (EqualsIgnoreCase(name, "Content-Type")) {
      content_type_sent = value;
      content_type = ToLowerAscii(value);
    }
    if (EqualsIgnoreCase(name, "Cookie")) r.cookies_ = RequestFields::ParseCookies(value, code_page);
  }
  // rfind with position 0 is a prefix test, so a type followed by "; charset=utf-8" still matches.
  if (content_type.rfind("application/x-www-form-urlencoded", 0) == 0) {
    r.form_ = RequestFields::ParseUrlEncoded(raw.body, code_page);
  } else if (content_type.rfind("multipart/form-data", 0) == 0) {
    MultipartBody body = MultipartBody::Parse(raw.body, content_type_sent, code_page);
    r.form_ = std::move(body.fields);
    r.form_.SetRawText("");
    r.files_ = std::move(body.files);
  } else if (content_type.rfind("application/json", 0) == 0) {
    // A JSON body (the HTTP API) is kept as sent, UTF-8, for the component that reads it.
    r.form_.SetRawText(raw.body);
  } else {
    r.form_.SetRawText("");
  }
  // Header variables all begin with "HTTP_", so none of them shares a key with the names set here.
  r.server_variables_["REQUEST_METHOD"] = r.method_;
  r.server_variables_["SCRIPT_NAME"] = raw.path;
  r.server_variables_["PATH_INFO"] = raw.path;
  r.server_variables_["URL"] = raw.path;
  r.server_variables_["QUERY_STRING"] = raw.query;
  r.server_variables_["REMOTE_ADDR"] = raw.remote_addr;
  r.server_variables_["SERVER_NAME"] = raw.server_name;
  r.server_variables_["SERVER_PORT"] = raw.server_port;
  r.server_variables_["HTTPS"] = raw.https ? "on" : "off";
  // This is the lower-case copy; HTTP_CONTENT_TYPE keeps the header as sent.
  r.server_variables_["CONTENT_TYPE"] = content_type;
  return r;
}

const UploadedFile* Request::File(std::string_view field) const {
  for (const UploadedFile& file : files_) {
    if (EqualsIgnoreCase(file.field, field)) return &file;
  }
  return nullptr;
}

// The first collection that has the key wins, even with an empty value: "id=" in the query hides a
// posted id.
std::optional<std::string> Request::Item(std::string_view key) const {
  if (auto v = query_.Item(key)) return v;
  if (auto v = form_.Item(key)) return v;
  if (auto v = cookies_.Item(key)) return v;
  return FindServerVariable(key);
}

std::string Request::ServerVariable(std::string_view name) const { return FindServerVariable(name).value_or(""); }

std::optional<std::string> Request::FindServerVariable(std::string_view name) const {
  auto it = server_variables_.find(ToUpperAscii(name));
  if (it == server_variables_.end()) return std::nullopt;
  return it->second;
}

void Request::SetServerVariable(std::string_view name, std::string value) {
  server_variables_[ToUpperAscii(name)] = std::move(value);
}

}  // namespace velmora
