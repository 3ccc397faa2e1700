// SiteConnection: the connection string of the installation's own database, as the pages find it:
// the four settings of the web root's conn.asp (strSQLServer, strSQLDataBase, strSQLUser,
// strSQLPassword, each written name="value"; the last assignment wins). The host uses it for what it
// keeps in that database itself (the sessions).
//
//   SiteConnection site(installation.web_root);
//   if (site.Exists()) conn->Open(site.ConnectionString());
//
// The file is read again only when its stamp changed (times, size or inode; see file_value_cache.h).
// Failure: ConnectionString throws velmora::Error kPathNotFound when conn.asp cannot be read.
// Thread-safety: every operation may be called from several threads.
//
//   std::unique_ptr<Connection> db = OpenSiteDatabase(installation);   // its own connection
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/database/connection.h"
#include "platform/file_value_cache.h"
#include "platform/installation.h"

namespace velmora {

class SiteConnection {
 public:
  explicit SiteConnection(std::filesystem::path web_root);

  bool Exists() const;
  std::string ConnectionString();

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
  FileStamp stamp_;
  std::string connection_string_;
};

// A connection of its own to the installation's database, for work of the host outside any page
// (the certificates' lease, the nightly backup). Throws velmora::Error when it cannot be opened.
std::unique_ptr<Connection> OpenSiteDatabase(const Installation& installation);

}  // namespace velmora
