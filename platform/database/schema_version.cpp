#include "platform/database/schema_version.h"

#include <string>
#include <string_view>

#include "platform/component/dispatch.h"
#include "platform/database/connection_string.h"
#include "platform/database/postgres_backend.h"
#include "platform/database/sql_dialect.h"
#include "platform/database/sqlite_backend.h"
#include "platform/error.h"

namespace velmora {
namespace {

struct SchemaStep {
  int version;
  std::string_view sql;
  // The embedded database's file loses the date triggers earlier versions stored in it (they call
  // a function only this program registers; connections now add them as temporary triggers).
  bool drops_stored_date_triggers = false;
};

// Each step takes the database from version - 1 to version. Steps are never edited once released;
// a change is a new step.
constexpr SchemaStep kSteps[] = {
    // The expired-member sweep and the administrator's notices look members up by term end on every
    // login page; the ledger pages list bookings by time.
    {2,
     "CREATE INDEX IF NOT EXISTS member_expire ON member (m_expire);\n"
     "CREATE INDEX IF NOT EXISTS bank_time ON bank (b_time);\n"},
    // Failed logins per name ("name:<lower-case name>") and per client address ("addr:<address>"),
    // counted by the login page to slow down password guessing.
    {3,
     "CREATE TABLE IF NOT EXISTS login_failure (\n"
     "  k NVARCHAR(300) NOT NULL PRIMARY KEY,\n"
     "  failures INTEGER NOT NULL DEFAULT 0,\n"
     "  last_failure DATETIME NOT NULL\n"
     ");\n"},
    // Mails sent through the control panel's mail page, one row per mail, counted per member to
    // limit how many one member sends in an hour.
    {4,
     "CREATE TABLE IF NOT EXISTS mail_sent (\n"
     "  m_id INTEGER NOT NULL,\n"
     "  sent_at DATETIME NOT NULL\n"
     ");\n"
     "CREATE INDEX IF NOT EXISTS mail_sent_member ON mail_sent (m_id, sent_at);\n"},
    // Visitors' sessions kept by the web hosts, found by the SHA-256 of the cookie's id; vals holds
    // the session's values as text, login_name the name whose login registry row the session owns.
    {5,
     "CREATE TABLE IF NOT EXISTS web_session (\n"
     "  id_hash VARCHAR(64) NOT NULL PRIMARY KEY,\n"
     "  session_number INTEGER NOT NULL,\n"
     "  login_name NVARCHAR(50) NOT NULL DEFAULT '',\n"
     "  request_token VARCHAR(64) NOT NULL DEFAULT '',\n"
     "  vals TEXT NOT NULL,\n"
     "  created DATETIME NOT NULL,\n"
     "  last_seen DATETIME NOT NULL,\n"
     "  expires DATETIME NOT NULL\n"
     ");\n"
     "CREATE INDEX IF NOT EXISTS web_session_expires ON web_session (expires);\n"
     "CREATE INDEX IF NOT EXISTS web_session_login ON web_session (login_name);\n"},
    // Nothing stored in the file calls a function of this program: the stock sqlite3 tool can write
    // every column again. A server database never had these triggers.
    {6, "", true},
    // Posts into members' mobile guestbooks, one row per post, counted per client address (and per
    // member) to limit how often one address writes; token tells a request its own row.
    {7,
     "CREATE TABLE IF NOT EXISTS wap_lyb_post (\n"
     "  userid INTEGER NOT NULL,\n"
     "  addr NVARCHAR(64) NOT NULL,\n"
     "  token VARCHAR(32) NOT NULL,\n"
     "  posted_at DATETIME NOT NULL\n"
     ");\n"
     "CREATE INDEX IF NOT EXISTS wap_lyb_post_addr ON wap_lyb_post (addr, posted_at);\n"
     "CREATE INDEX IF NOT EXISTS wap_lyb_post_token ON wap_lyb_post (token);\n"},
    // The one-time keys of the money forms (schema/04_once_keys.sql, which new databases get).
    {8,
     "CREATE TABLE IF NOT EXISTS once_key (\n"
     "  ok_key VARCHAR(64) NOT NULL PRIMARY KEY,\n"
     "  ok_account INTEGER NOT NULL,\n"
     "  ok_result TEXT NOT NULL DEFAULT '',\n"
     "  ok_time DATETIME NOT NULL\n"
     ");\n"
     "CREATE INDEX IF NOT EXISTS once_key_time ON once_key (ok_time);\n"},
    // Domain names bound to members' sites (schema/05_site_domain.sql, which new databases get).
    {9,
     "CREATE TABLE IF NOT EXISTS site_domain (\n"
     "  d_name VARCHAR(253) NOT NULL PRIMARY KEY,\n"
     "  m_id INTEGER NOT NULL,\n"
     "  d_kind INTEGER NOT NULL DEFAULT 0,\n"
     "  created DATETIME NOT NULL\n"
     ");\n"
     "CREATE INDEX IF NOT EXISTS site_domain_member ON site_domain (m_id);\n"},
    // (Steps run again over a database that has them must change nothing: columns are added "IF NOT
    // EXISTS", which the embedded database is given as a test of its own; see WithoutExistingColumns.)
    // Members' contact details and their own choice of renewal from the balance; when a lock began
    // (so that deletion waits for the retention days); the audit log; what the daily run did (one
    // row per member, term, kind and stage, so that nothing is done twice); the lease that lets only
    // one host run it; and the archives that deleted members are kept in.
    {10,
     "ALTER TABLE member ADD COLUMN IF NOT EXISTS m_email VARCHAR(255) NOT NULL DEFAULT '';\n"
     "ALTER TABLE member ADD COLUMN IF NOT EXISTS m_phone VARCHAR(30) NOT NULL DEFAULT '';\n"
     "ALTER TABLE member ADD COLUMN IF NOT EXISTS m_autorenew INTEGER NOT NULL DEFAULT 0;\n"
     "ALTER TABLE member ADD COLUMN IF NOT EXISTS m_lockdate DATETIME;\n"
     "DROP VIEW IF EXISTS v_member_agent;\n"
     "CREATE VIEW v_member_agent AS SELECT m.*, a.m_name AS agent_name, a.m_webprice AS agent_webprice\n"
     "  FROM member AS m LEFT JOIN member AS a ON a.id = m.m_AgentName;\n"
     "CREATE TABLE IF NOT EXISTS audit_log (\n"
     "  id INTEGER PRIMARY KEY,\n"
     "  al_time DATETIME NOT NULL,\n"
     "  al_actor INTEGER NOT NULL DEFAULT 0,\n"
     "  al_behalf INTEGER NOT NULL DEFAULT 0,\n"
     "  al_action NVARCHAR(50) NOT NULL,\n"
     "  al_target INTEGER NOT NULL DEFAULT 0,\n"
     "  al_before NVARCHAR(2000) NOT NULL DEFAULT '',\n"
     "  al_after NVARCHAR(2000) NOT NULL DEFAULT '',\n"
     "  al_addr NVARCHAR(64) NOT NULL DEFAULT ''\n"
     ");\n"
     "CREATE INDEX IF NOT EXISTS audit_log_time ON audit_log (al_time);\n"
     "CREATE INDEX IF NOT EXISTS audit_log_target ON audit_log (al_target, al_time);\n"
     "CREATE TABLE IF NOT EXISTS daily_done (\n"
     "  dd_kind NVARCHAR(20) NOT NULL,\n"
     "  dd_member INTEGER NOT NULL,\n"
     "  dd_term NVARCHAR(20) NOT NULL,\n"
     "  dd_stage INTEGER NOT NULL DEFAULT 0,\n"
     "  dd_name NVARCHAR(50) NOT NULL DEFAULT '',\n"
     "  dd_agent INTEGER NOT NULL DEFAULT 0,\n"
     "  dd_time DATETIME NOT NULL\n"
     ");\n"
     "CREATE UNIQUE INDEX IF NOT EXISTS daily_done_once ON daily_done (dd_kind, dd_member, dd_term, dd_stage);\n"
     "CREATE INDEX IF NOT EXISTS daily_done_time ON daily_done (dd_time);\n"
     "CREATE TABLE IF NOT EXISTS daily_lease (\n"
     "  dl_name NVARCHAR(20) NOT NULL PRIMARY KEY,\n"
     "  dl_holder NVARCHAR(100) NOT NULL DEFAULT '',\n"
     "  dl_until DATETIME,\n"
     "  dl_last DATETIME\n"
     ");\n"

     "CREATE TABLE IF NOT EXISTS member_archive (\n"
     "  id INTEGER PRIMARY KEY,\n"
     "  ma_name NVARCHAR(50) NOT NULL COLLATE NOCASE,\n"
     "  ma_member INTEGER NOT NULL,\n"
     "  ma_file NVARCHAR(255) NOT NULL,\n"
     "  ma_time DATETIME NOT NULL,\n"
     "  ma_folders_removed INTEGER NOT NULL DEFAULT 0,\n"
     "  ma_restored INTEGER NOT NULL DEFAULT 0\n"
     ");\n"
     "CREATE INDEX IF NOT EXISTS member_archive_name ON member_archive (ma_name);\n"},
    // Members' disk allowance for uploads (schema/06_member_content.sql, which new databases get).
    {11,
     "CREATE TABLE IF NOT EXISTS member_space (\n"
     "  m_id INTEGER NOT NULL,\n"
     "  ms_megabytes INTEGER NOT NULL\n"
     ");\n"
     "CREATE UNIQUE INDEX IF NOT EXISTS member_space_member ON member_space (m_id);\n"},
    // A site's description, keywords and home page text (schema/07_website_extra.sql, which new
    // databases get).
    {12,
     "CREATE TABLE IF NOT EXISTS website_extra (\n"
     "  m_id INTEGER NOT NULL,\n"
     "  w_Description NVARCHAR(500) NOT NULL DEFAULT '',\n"
     "  w_Keywords NVARCHAR(255) NOT NULL DEFAULT '',\n"
     "  w_HomeText NTEXT NOT NULL DEFAULT ''\n"
     ");\n"
     "CREATE UNIQUE INDEX IF NOT EXISTS website_extra_member ON website_extra (m_id);\n"},
    // The certificate orders' lease and the names' certificate states (schema/08_certificates.sql,
    // which new databases get).
    {13,
     "CREATE TABLE IF NOT EXISTS certificate_lease (\n"
     "  c_name VARCHAR(253) NOT NULL PRIMARY KEY,\n"
     "  holder VARCHAR(200) NOT NULL,\n"
     "  expires DATETIME NOT NULL\n"
     ");\n"
     "CREATE TABLE IF NOT EXISTS certificate_state (\n"
     "  c_name VARCHAR(253) NOT NULL PRIMARY KEY,\n"
     "  c_state VARCHAR(16) NOT NULL,\n"
     "  c_valid_until DATETIME NULL,\n"
     "  c_error NVARCHAR(1000) NOT NULL DEFAULT '',\n"
     "  updated DATETIME NOT NULL\n"
     ");\n"},
    // The reason given when a member was locked, which its closed site shows to visitors.
    {14, "ALTER TABLE member ADD COLUMN IF NOT EXISTS m_lock_reason NVARCHAR(200) NOT NULL DEFAULT '';\n"},
    // Keys of the HTTP API (schema/09_api_keys.sql, which new databases get), and how an audited
    // action was taken ("api key billing", "command line"; empty for the panel's pages).
    {15,
     "CREATE TABLE IF NOT EXISTS api_key (\n"
     "  id INTEGER PRIMARY KEY,\n"
     "  ak_owner INTEGER NOT NULL,\n"
     "  ak_name NVARCHAR(50) NOT NULL,\n"
     "  ak_hash VARCHAR(64) NOT NULL,\n"
     "  ak_addresses NVARCHAR(500) NOT NULL DEFAULT '',\n"
     "  ak_expires DATETIME,\n"
     "  ak_created DATETIME NOT NULL,\n"
     "  ak_revoked DATETIME,\n"
     "  ak_last_used DATETIME\n"
     ");\n"
     "CREATE UNIQUE INDEX IF NOT EXISTS api_key_hash ON api_key (ak_hash);\n"
     "CREATE INDEX IF NOT EXISTS api_key_owner ON api_key (ak_owner);\n"
     "ALTER TABLE audit_log ADD COLUMN IF NOT EXISTS al_via NVARCHAR(200) NOT NULL DEFAULT '';\n"},
    // Guestbook moderation: a message's state (0 shown, 1 hidden by the member, 2 held until the
    // member approves it) and the mobile site's choice to hold new messages (1) or show them at once.
    // Products and content items the member hid (1) stay off both editions; sortid orders them
    // (ascending, the newest first among equal ones), 0 until the member moves one.
    {16,
     "ALTER TABLE wap_lyb ADD COLUMN IF NOT EXISTS lystate INTEGER NOT NULL DEFAULT 0;\n"
     "ALTER TABLE wap_setting ADD COLUMN IF NOT EXISTS lyb_hold INTEGER NOT NULL DEFAULT 0;\n"
     "ALTER TABLE wap_product ADD COLUMN IF NOT EXISTS hidden INTEGER NOT NULL DEFAULT 0;\n"
     "ALTER TABLE wap_product ADD COLUMN IF NOT EXISTS sortid INTEGER NOT NULL DEFAULT 0;\n"
     "ALTER TABLE wap_contents ADD COLUMN IF NOT EXISTS hidden INTEGER NOT NULL DEFAULT 0;\n"
     "ALTER TABLE wap_contents ADD COLUMN IF NOT EXISTS sortid INTEGER NOT NULL DEFAULT 0;\n"
     "DROP VIEW IF EXISTS v_wap_contents;\n"
     "CREATE VIEW v_wap_contents AS\n"
     "SELECT wap_contents.id, wap_contents.userid, wap_contents.cid, wap_classes.classname, wap_contents.title,\n"
     "       wap_contents.content, wap_contents.addtime, wap_contents.hidden, wap_contents.sortid\n"
     "FROM wap_contents\n"
     "LEFT JOIN wap_classes ON wap_classes.id = wap_contents.cid;\n"},
    // One-time links of "forgot password" (schema/10_password_reset.sql, which new databases get).
    {17,
     "CREATE TABLE IF NOT EXISTS password_reset (\n"
     "  pr_hash VARCHAR(64) NOT NULL PRIMARY KEY,\n"
     "  m_id INTEGER NOT NULL,\n"
     "  pr_created DATETIME NOT NULL,\n"
     "  pr_expires DATETIME NOT NULL,\n"
     "  pr_used DATETIME\n"
     ");\n"
     "CREATE INDEX IF NOT EXISTS password_reset_member ON password_reset (m_id);\n"},
    // How the last run of a leased job went (the nightly backup: its archive's name or the error),
    // which the daily summary reports.
    {18,
     "ALTER TABLE daily_lease ADD COLUMN IF NOT EXISTS dl_ok INTEGER NOT NULL DEFAULT 0;\n"
     "ALTER TABLE daily_lease ADD COLUMN IF NOT EXISTS dl_outcome NVARCHAR(1000) NOT NULL DEFAULT '';\n"},
    // The business's days set on the settings page (schema/11_business_days.sql, which new databases
    // get).
    {19,
     "CREATE TABLE IF NOT EXISTS business_setting (\n"
     "  bs_name VARCHAR(50) NOT NULL PRIMARY KEY,\n"
     "  bs_value NVARCHAR(200) NOT NULL,\n"
     "  bs_changed DATETIME NOT NULL\n"
     ");\n"},
    // Downloads, jobs and single content pages as content the member enters once for both editions:
    // downloads hidden by the member (1) stay off both editions and sortid orders them as products;
    // a class the panel made for the member's jobs ("job", a news-list class) or for one single
    // content page ("page") says so in content_kind ('' for the member's own classes), and a hidden
    // class (1) is left off the mobile home page.
    {20,
     "ALTER TABLE wap_download ADD COLUMN IF NOT EXISTS hidden INTEGER NOT NULL DEFAULT 0;\n"
     "ALTER TABLE wap_download ADD COLUMN IF NOT EXISTS sortid INTEGER NOT NULL DEFAULT 0;\n"
     "ALTER TABLE wap_classes ADD COLUMN IF NOT EXISTS hidden INTEGER NOT NULL DEFAULT 0;\n"
     "ALTER TABLE wap_classes ADD COLUMN IF NOT EXISTS content_kind NVARCHAR(20) NOT NULL DEFAULT '';\n"
     "DROP VIEW IF EXISTS v_wap_download;\n"
     "CREATE VIEW v_wap_download AS\n"
     "SELECT wap_download.id, wap_download.userid, member.m_name AS username, wap_download.title,\n"
     "       wap_download.filename, wap_download.filesize, wap_download.addtime, wap_download.hidden,\n"
     "       wap_download.sortid\n"
     "FROM wap_download\n"
     "JOIN member ON member.id = wap_download.userid;\n"},
};

}  // namespace

int CurrentSchemaVersion() { return std::end(kSteps)[-1].version; }

namespace internal {

std::string SchemaStepsAfter(int from) {
  std::string script;
  for (const SchemaStep& step : kSteps) {
    if (step.version > from) script += std::string(step.sql) + "\n";
  }
  return script;
}

int ReadSchemaVersion(SqliteBackend& db) {
  StatementResult result = db.Run("PRAGMA user_version", {});
  int version = result.rows.rows.empty() ? 0 : static_cast<int>(result.rows.rows[0][0].ToLong());
  // Databases made before versions were kept say 0 and hold version 1.
  return version == 0 ? 1 : version;
}

// "ALTER TABLE t ADD COLUMN IF NOT EXISTS c ..." lines (one statement a line) as the embedded
// database takes them: without the words when t has no column c yet, left out when it has.
std::string WithoutExistingColumns(SqliteBackend& db, const std::string& script) {
  static constexpr std::string_view kAdd = " ADD COLUMN IF NOT EXISTS ";
  std::string out;
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(start, end - start);
    start = end + 1;
    const size_t add = line.find(kAdd);
    if (line.rfind("ALTER TABLE ", 0) == 0 && add != std::string::npos) {
      const std::string table = line.substr(12, add - 12);
      const std::string rest = line.substr(add + kAdd.size());
      const std::string column = rest.substr(0, rest.find(' '));
      bool exists = false;
      for (const auto& row : db.Run("PRAGMA table_info(" + QuoteIdentifier(table) + ")", {}).rows.rows) {
        exists = exists || EqualsIgnoreCase(row[1].TextOrEmpty(), column);
      }
      if (exists) continue;
      line = "ALTER TABLE " + table + " ADD COLUMN " + rest;
    }
    out += line + "\n";
  }
  return out;
}

void ApplySchemaSteps(SqliteBackend& db, int from) {
  const std::string script = WithoutExistingColumns(db, SchemaStepsAfter(from));
  if (HasStatementText(script)) db.RunScript(script);
  bool drop_date_triggers = false;
  for (const SchemaStep& step : kSteps) {
    if (step.version > from && step.drops_stored_date_triggers) drop_date_triggers = true;
  }
  if (drop_date_triggers) {
    StatementResult stored = db.Run(
        "SELECT name FROM main.sqlite_master WHERE type='trigger' AND (name LIKE '%!_date!_insert' ESCAPE '!' "
        "OR name LIKE '%!_date!_update' ESCAPE '!')",
        {});
    for (const auto& row : stored.rows.rows) {
      db.RunScript("DROP TRIGGER main." + QuoteIdentifier(row[0].TextOrEmpty()) + ";");
    }
  }
  db.RunScript("PRAGMA user_version = " + std::to_string(CurrentSchemaVersion()) + ";");
}

}  // namespace internal

int SchemaVersion(const std::filesystem::path& file) {
  auto db = internal::SqliteBackend::OpenExisting(file);
  return internal::ReadSchemaVersion(*db);
}

int UpgradeDatabase(const std::filesystem::path& file) {
  auto db = internal::SqliteBackend::OpenExisting(file);
  db->RunScript("BEGIN IMMEDIATE;");
  try {
    const int have = internal::ReadSchemaVersion(*db);
    if (have > CurrentSchemaVersion()) {
      throw Error(err::kDatabase, file.string() + " has schema version " + std::to_string(have) +
                                      ", newer than this program's " + std::to_string(CurrentSchemaVersion()));
    }
    if (have == CurrentSchemaVersion()) {
      db->RunScript("ROLLBACK;");
      return 0;
    }
    internal::ApplySchemaSteps(*db, have);
    db->RunScript("COMMIT;");
    return CurrentSchemaVersion() - have;
  } catch (...) {
    try {
      db->RunScript("ROLLBACK;");
    } catch (...) {
    }
    throw;
  }
}

namespace {

#ifdef VELMORA_HAVE_POSTGRESQL
std::unique_ptr<internal::PostgresBackend> ConnectServer(std::string_view connection_string) {
  internal::ConnectionSettings settings = internal::ParseConnectionString(connection_string);
  if (internal::IsEmbeddedServer(settings.server)) {
    throw Error(err::kDatabase, "The connection string names the embedded database, not a server.");
  }
  return internal::PostgresBackend::Connect(settings);
}

int ReadServerVersion(internal::PostgresBackend& db) {
  internal::StatementResult table =
      db.Run("select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace "
             "where n.nspname = current_schema() and c.relname = ?",
             {Variant(internal::kServerVersionTable)});
  if (table.rows.rows.empty() || table.rows.rows[0][0].ToLong() == 0) {
    throw Error(err::kDatabase, "The database holds no schema of this program (no table " +
                                    std::string(internal::kServerVersionTable) + ").");
  }
  return static_cast<int>(
      db.Run("select version from " + std::string(internal::kServerVersionTable), {}).rows.rows.at(0).at(0).ToLong());
}
#endif

}  // namespace

int ServerSchemaVersion(std::string_view connection_string) {
#ifdef VELMORA_HAVE_POSTGRESQL
  auto db = ConnectServer(connection_string);
  return ReadServerVersion(*db);
#else
  (void)connection_string;
  throw Error(err::kDatabase, "This program was built without the PostgreSQL client library.");
#endif
}

int UpgradeServerDatabase(std::string_view connection_string) {
#ifdef VELMORA_HAVE_POSTGRESQL
  auto db = ConnectServer(connection_string);
  db->BeginTransaction();
  try {
    db->RunScript("LOCK TABLE " + std::string(internal::kServerVersionTable) + " IN EXCLUSIVE MODE");
    const int have = ReadServerVersion(*db);
    if (have > CurrentSchemaVersion()) {
      throw Error(err::kDatabase, "The database has schema version " + std::to_string(have) +
                                      ", newer than this program's " + std::to_string(CurrentSchemaVersion()));
    }
    if (have == CurrentSchemaVersion()) {
      db->Rollback();
      return 0;
    }
    db->RunScript(internal::PostgresDialectFunctions());
    const std::string steps = internal::SchemaStepsAfter(have);
    if (internal::HasStatementText(steps)) db->RunScript(internal::PostgresSchemaFromSqlite(steps));
    db->RunScript("UPDATE " + std::string(internal::kServerVersionTable) +
                  " SET version = " + std::to_string(CurrentSchemaVersion()));
    db->Commit();
    return CurrentSchemaVersion() - have;
  } catch (...) {
    try {
      db->Rollback();
    } catch (...) {
    }
    throw;
  }
#else
  (void)connection_string;
  throw Error(err::kDatabase, "This program was built without the PostgreSQL client library.");
#endif
}

}  // namespace velmora
