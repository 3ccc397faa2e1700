// Request: the host's request object as components see it.
//
//   request.Item("userid")            // combined lookup: query string, form, cookies, server variables
//   request.Form().RawText()          // the raw posted text
//   request.QueryString().Item("id")  // nullopt when absent, "" when present and empty
//   request.ServerVariable("HTTP_REFERER")  // "" when absent
//   request.File("picture")           // a file of a multipart/form-data body; nullptr when none
//
// Built by the host from a RawRequest; fields are decoded from the page's code page to UTF-8.
// Failure: FromRaw throws velmora::Error kTypeMismatch for undecodable fields.
// Thread-safety: read-only after construction.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/host/raw_request.h"
#include "platform/host/request_fields.h"
#include "platform/host/uploaded_file.h"

namespace velmora {

class Request {
 public:
  Request() = default;
  // Form fields are read from an "application/x-www-form-urlencoded" body, and fields and files
  // from a "multipart/form-data" one (platform/host/multipart_body.h; Form().RawText() is then "").
  static Request FromRaw(const RawRequest& raw, const CodePage& code_page);

  const RequestFields& QueryString() const { return query_; }
  const RequestFields& Form() const { return form_; }
  const RequestFields& Cookies() const { return cookies_; }
  RequestFields& MutableQueryString() { return query_; }
  RequestFields& MutableForm() { return form_; }
  RequestFields& MutableCookies() { return cookies_; }
  const std::vector<UploadedFile>& Files() const { return files_; }
  std::vector<UploadedFile>& MutableFiles() { return files_; }
  // The first file sent under the field name (letter case ignored); nullptr when none.
  const UploadedFile* File(std::string_view field) const;

  // Combined lookup; nullopt when no collection has the key.
  std::optional<std::string> Item(std::string_view key) const;
  // HTTP_ACCEPT, HTTP_REFERER, SERVER_NAME, SERVER_PORT, REQUEST_METHOD, SCRIPT_NAME, QUERY_STRING,
  // REMOTE_ADDR, PATH_INFO, and HTTP_<HEADER> for every header; "" when absent.
  std::string ServerVariable(std::string_view name) const;
  std::optional<std::string> FindServerVariable(std::string_view name) const;
  void SetServerVariable(std::string_view name, std::string value);

  const std::string& method() const { return method_; }
  const std::string& path() const { return path_; }  // virtual path of the page

 private:
  std::string method_ = "GET";
  std::string path_ = "/";
  RequestFields query_, form_, cookies_;
  std::vector<UploadedFile> files_;
  std::map<std::string, std::string> server_variables_;  // upper-case names
};

}  // namespace velmora
