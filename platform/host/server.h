// Server: the host's server utility object for one page.
//
//   server.MapPath("/")              // the web root, e.g. "/srv/velmora/www"
//   server.MapPath("home/anna")      // resolved against the folder of the calling page
//   server.URLEncode("a b")          // "a+b"; other characters as %XX of the page's code page bytes
//   server.CreateObject("velmora.chklogin")   // a started component (see Page)
//
// Physical paths use "/" and carry no trailing separator. MapPath refuses a path that would leave the
// web root (throws velmora::Error kInvalidProcedureCall); it does not look at the disk.
// Thread-safety: one request's thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/component/dispatch.h"
#include "platform/installation.h"

namespace velmora {

class Connection;
class ConnectionPool;
class FileValueCache;
class Recordset;
class FileSystem;
class MailTally;
class VisitCounts;

class Server {
 public:
  using ObjectCreator = std::function<std::shared_ptr<Dispatch>(std::string_view prog_id)>;

  // page_path is the virtual path of the running page ("/admin/x.asp"); code_page is the page's;
  // connections the page opens are taken from and given back to `pool` (none: opened and closed);
  // `file_cache` keeps what is worked out from installation files (none: nothing is kept).
  Server(const Installation& installation, std::string page_path, CodePage code_page,
         ObjectCreator create_object, std::shared_ptr<ConnectionPool> pool = nullptr,
         std::shared_ptr<FileValueCache> file_cache = nullptr);

  std::string MapPath(std::string_view virtual_path) const;
  std::string URLEncode(std::string_view text) const;
  std::string HTMLEncode(std::string_view text) const;
  // Components (through the page, which starts and later ends them) and the platform objects
  // "ADODB.Connection", "ADODB.Recordset", "ADODB.Stream", "Scripting.FileSystemObject",
  // "VBScript.RegExp" (any letter case). Throws kCannotCreateObject naming an unknown ProgID.
  std::shared_ptr<Dispatch> CreateObject(std::string_view prog_id);

  // Typed creation of the platform objects, for components. A connection waits for another
  // connection's lock at most until the page's deadline (see SetDeadline); its queries share one
  // snapshot until its first write (DatabaseConfig::page_snapshot).
  std::unique_ptr<Connection> CreateConnection() const;
  std::shared_ptr<Recordset> CreateRecordset() const;
  // Accepts "Scripting.FileSystemObject" in any letter case; anything else throws
  // kCannotCreateObject naming it.
  std::unique_ptr<FileSystem> CreateFileSystem(std::string_view prog_id = "Scripting.FileSystemObject") const;

  const Installation& installation() const { return installation_; }
  const CodePage& code_page() const { return code_page_; }
  const std::string& page_path() const { return page_path_; }

  // Values worked out from the installation's files (conn.asp), shared by the host's pages; may be
  // null.
  FileValueCache* file_cache() const { return file_cache_.get(); }

  // The host's tally of mobile home visits written in batches (visit_counts.h); null: each visit is
  // written by its page.
  VisitCounts* visit_counts() const { return visit_counts_; }
  void SetVisitCounts(VisitCounts* counts) { visit_counts_ = counts; }

  // The host's tally of the mails its pages send (mail_tally.h); null: they are not counted.
  MailTally* mail_tally() const { return mail_tally_; }
  void SetMailTally(MailTally* tally) { mail_tally_ = tally; }

  // The moment the page's time runs out; set by the host when the page's script starts.
  void SetDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

 private:
  const Installation& installation_;
  std::string page_path_;
  CodePage code_page_;
  ObjectCreator create_object_;
  std::shared_ptr<ConnectionPool> pool_;
  std::shared_ptr<FileValueCache> file_cache_;
  std::chrono::steady_clock::time_point deadline_{};
  VisitCounts* visit_counts_ = nullptr;
  MailTally* mail_tally_ = nullptr;
};

// Joins a virtual path to the web root, refusing one that leaves it. Exposed for the HTTP server.
// Returns the physical path, or throws kInvalidProcedureCall.
std::string MapVirtualPath(const std::string& web_root, std::string_view page_path, std::string_view virtual_path);

}  // namespace velmora
