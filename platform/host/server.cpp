/*
 * Turns what a page asks of its host into physical paths, encoded text and platform objects.
 * MapPath adds the installation's web root and the page's own path to MapVirtualPath, which works
 * on text alone. CreateObject tries the platform names first and leaves other names to the
 * callback given at construction. A connection gets the pool and the deadline held here when it is
 * created, so the deadline has to be set before that. The Installation is held by reference and
 * must outlive the server.
 */
#include "platform/host/server.h"

#include <cstdio>
#include <vector>

#include "platform/database/connection.h"
#include "platform/database/recordset.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/reg_exp.h"
#include "platform/stream.h"

namespace velmora {

// Keeps a stack of folder names on which ".." removes the last one. For page "/admin/x.asp" and
// path "../img/a.gif" the joined text is "/admin/../img/a.gif": "admin" is pushed and popped, then
// "img" and "a.gif" stay, giving the root plus "/img/a.gif".
std::string MapVirtualPath(const std::string& web_root, std::string_view page_path, std::string_view virtual_path) {
  std::string path(virtual_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string base;
  // A leading slash starts at the web root; any other path, an empty one included, starts at the
  // page's folder.
  if (path.empty() || path[0] != '/') {
    std::string page(page_path);
    for (char& c : page) {
      if (c == '\\') c = '/';
    }
    size_t slash = page.rfind('/');
    base = slash == std::string::npos ? "" : page.substr(0, slash);
  }
  std::string joined = base + "/" + path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string part = joined.substr(start, end - start);
    if (part == "..") {
      // Tested at each step, not on the end result: "/a/../../b" fails at its second "..", where
      // nothing is left to pop.
      if (parts.empty()) {
        throw Error(err::kInvalidProcedureCall,
                    "Server.MapPath(): the path '" + std::string(virtual_path) + "' leaves the web root");
      }
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      // Dropping empty and "." parts makes "/home/", "//home" and "/./home" map alike.
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string root = web_root;
  while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  for (const std::string& p : parts) root += "/" + p;
  return root;
}

Server::Server(const Installation& installation, std::string page_path, CodePage code_page,
               ObjectCreator create_object, std::shared_ptr<ConnectionPool> pool,
               std::shared_ptr<FileValueCache> file_cache)
    : installation_(installation),
      page_path_(std::move(page_path)),
      code_page_(std::move(code_page)),
      create_object_(std::move(create_object)),
      pool_(std::move(pool)),
      file_cache_(std::move(file_cache)) {}

std::string Server::MapPath(std::string_view virtual_path) const {
  return MapVirtualPath(installation_.web_root.string(), page_path_, virtual_path);
}

std::string Server::URLEncode(std::string_view text) const {
  // Escapes stand for bytes, not characters: "ä" gives %E4 in windows-1252 but %C3%A4 in UTF-8.
  std::string bytes = code_page_.Encode(text);
  std::string out;
  out.reserve(bytes.size() * 3);
  // The byte must be unsigned: std::isalnum is undefined for negative values other than EOF, and
  // %02X would print a sign-extended number.
  for (unsigned char c : bytes) {
    if (std::isalnum(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string Server::HTMLEncode(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      // Encoding is not idempotent: "&lt;" given as input becomes "&amp;lt;".
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::shared_ptr<Dispatch> Server::CreateObject(std::string_view prog_id) {
  if (EqualsIgnoreCase(prog_id, "ADODB.Connection")) return CreateConnection();
  if (EqualsIgnoreCase(prog_id, "ADODB.Recordset")) return CreateRecordset();
  if (EqualsIgnoreCase(prog_id, "ADODB.Stream")) return std::make_shared<Stream>();
  if (EqualsIgnoreCase(prog_id, "Scripting.FileSystemObject")) return CreateFileSystem(prog_id);
  if (EqualsIgnoreCase(prog_id, "VBScript.RegExp")) return std::make_shared<RegExp>();
  // Calling an empty std::function would throw std::bad_function_call, so a server without a
  // callback reports the ProgID here instead.
  if (!create_object_) {
    throw Error(err::kCannotCreateObject, "Server.CreateObject failed: invalid class string '" +
                                              std::string(prog_id) + "'");
  }
  return create_object_(prog_id);
}

std::unique_ptr<Connection> Server::CreateConnection() const {
  DatabaseConfig config{installation_.data_dir, installation_.db_user, installation_.db_password, pool_, deadline_};
  config.page_snapshot = true;  // the page's reads share one snapshot until its first write
  return std::make_unique<Connection>(std::move(config));
}

std::shared_ptr<Recordset> Server::CreateRecordset() const { return std::make_shared<Recordset>(); }

std::unique_ptr<FileSystem> Server::CreateFileSystem(std::string_view prog_id) const {
  if (!EqualsIgnoreCase(prog_id, "Scripting.FileSystemObject")) {
    throw Error(err::kCannotCreateObject, "Server.CreateObject failed: invalid class string '" +
                                              std::string(prog_id) + "'");
  }
  // Takes the installation's code page, not the page's own, which URLEncode uses.
  return std::make_unique<FileSystem>(installation_.code_page);
}

}  // namespace velmora
