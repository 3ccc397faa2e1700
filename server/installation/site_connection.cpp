/*
 * Turns the web root's conn.asp into a connection string and keeps it until the file's stamp
 * changes, so repeated callers share one parse. OpenSiteDatabase builds a temporary reader for
 * each call, so it parses the file anew.
 */
#include "server/installation/site_connection.h"

#include <fstream>
#include <sstream>

#include "platform/conn_settings.h"
#include "platform/error.h"

namespace velmora {

SiteConnection::SiteConnection(std::filesystem::path web_root) : file_(std::move(web_root) / "conn.asp") {}

bool SiteConnection::Exists() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(file_, ec);
}

std::string SiteConnection::ConnectionString() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stamp_.exists && stamp_.Unchanged()) return connection_string_;
  // The stamp is taken before the read: a write landing between the two leaves an older stamp
  // beside newer text, and the next call reads again.
  FileStamp stamp = FileStamp::Of(file_);
  std::ifstream in(file_, std::ios::binary);
  if (!in) throw Error(err::kPathNotFound, "cannot read " + file_.string());
  std::ostringstream text;
  text << in.rdbuf();
  connection_string_ = BuildConnectionString(ParseConnSettings(text.str()));
  stamp_ = std::move(stamp);
  return connection_string_;
}

std::unique_ptr<Connection> OpenSiteDatabase(const Installation& installation) {
  auto db = std::make_unique<Connection>(
      DatabaseConfig(installation.data_dir, installation.db_user, installation.db_password));
  db->Open(SiteConnection(installation.web_root).ConnectionString());
  return db;
}

}  // namespace velmora
