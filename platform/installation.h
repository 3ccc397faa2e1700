// Installation: the settings of one installation, read from its configuration file.
//
// The file "velmora.conf" at the installation folder holds "key = value" lines ("#" starts a comment).
// Paths in it are relative to the file's folder. Keys:
//   listen = 127.0.0.1:8080      web_root = www        data_dir = data
//   code_page = GB2312           domain = http://127.0.0.1:8080
//   session_timeout = 20         (minutes)
//   library_dir =                (folder of libvelmora.so / libwap.so; empty: next to the program)
//   db_user = ..., db_password = ...   (login the embedded database accepts; empty user: any login)
//   max_body_bytes = 2097152     max_header_bytes = 16384
//   page_time_limit_ms = 10000   (how long one page may run before it is stopped)
//   mail_sender, mail_subject, mail_body, mail_server ("host[:port]"), mail_user, mail_password
//   member_page_progids =        (ProgIDs that pages in members' folders may create, separated by
//                                 commas; empty: none)
//   host_names =                 (the installation's own host names, separated by commas: they serve
//                                 the panel; a Host that is neither one of them nor a bound domain
//                                 gets "no site is bound to this name". Empty: every host that is not
//                                 a bound domain is the installation's)
//   site_suffix =                (a domain under which every member's site is also reached as
//                                 "<member>.<suffix>"; the operator provides DNS and certificate)
//   tls_listen =                 (HOST:PORT of the HTTPS listener; empty: none)
//   tls_certificate, tls_key     (PEM files of the installation's own name: chain and private key)
//   acme_directory =             (directory URL of the certificate authority; empty: no certificates
//                                 are ordered)   acme_email, acme_ca_file (CA bundle for that server)
//   acme_orders_per_hour = 10    hsts_max_age = 0 (seconds; 0: no Strict-Transport-Security)
//   trusted_proxies =            (addresses whose X-Forwarded-Proto and X-Forwarded-For count)
//   member_workers = 0           (page workers all members' pages together may hold; 0: half)
//   workers_per_member = 0       (page workers one member's pages may hold; 0: a quarter)
//   member_queue = 32            (one member's pages that may wait beyond its share)
//   member_penalty_stops = 3     (pages stopped at the time limit within member_penalty_seconds
//   member_penalty_seconds = 60   that slow their member down; 0 stops: never)
//   visit_flush_ms = 100         (the longest the visits of the mobile home pages are kept in memory
//                                 before they are added to the stored counters)
//   daily_run = builtin          (builtin: the server runs the daily run itself; off: an outside timer
//                                 runs "velmora-server --run-daily")
//   daily_run_hour = 3           (hour of the database clock from which the daily run is due)
//   reminder_days = 30, 7, 1     (reminder mails this many days before a term ends)
//   grace_days = 0               (a member is locked this many days after its term's end)
//   retention_days = 30          (a locked member is deleted once locked longer than this)
//   archive_days = 90            (a deleted member's archive is kept this long)
//                                (these four: unless the settings page stored its own)
//   backup_hour = 2              (hour of the database clock from which the nightly backup is due)
//   backup_dir = backups         (where the nightly archives go; never inside www/ or data/)
//   backup_keep_daily = 7        (the newest archives kept; 0: no nightly backup)
//   backup_keep_weekly = 4       (and the newest of each of the last weeks)
//   metrics_allow = 127.0.0.1, ::1   (addresses and CIDR ranges that may read /metrics; others get 404)
//   log_format = text            (the request and error log: text lines, or json: one object a line)
//   contact =                    (how visitors reach the installation's operator, shown on a locked
//                                 member's closed site: an e-mail address, a telephone; empty: none)
//
// Thread-safety: a value; read-only once the server runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/code_page.h"

namespace velmora {

struct MailSettings {
  std::string sender;
  std::string subject;
  std::string body;
  std::string server;    // "host" or "host:port"
  std::string user;
  std::string password;  // never logged
};

// What the daily run does and when (daily_run.h).
struct DailySettings {
  bool builtin = true;
  int run_hour = 3;
  std::vector<int> reminder_days = {30, 7, 1};
  int grace_days = 0;
  int retention_days = 30;
  int archive_days = 90;
};

// The nightly archive of the installation (server/host/backup_timer.h).
struct BackupSettings {
  int hour = 2;
  std::filesystem::path dir;  // empty: "backups" beside the configuration file or the data folder
  int keep_daily = 7;         // 0: no nightly backup
  int keep_weekly = 4;
};

// A new field must also travel to the page worker processes: see server/workers/page_exchange.cpp.
struct Installation {
  std::filesystem::path web_root;
  std::filesystem::path data_dir;
  std::filesystem::path library_dir;
  // The file the settings were loaded from (absolute); empty when they were parsed from text.
  std::filesystem::path config_file;
  CodePage code_page;
  std::string domain;
  std::string listen = "127.0.0.1:8080";
  int session_timeout_minutes = 20;
  std::string db_user;
  std::string db_password;
  // The editor's largest file (512 KiB in the code page) posted as a form: the browser sends each
  // byte of Chinese text as "%XX", three bytes, so such a form passes 1.5 MiB.
  size_t max_body_bytes = 2 << 20;
  size_t max_header_bytes = 16 << 10;
  int64_t page_time_limit_ms = 10000;
  MailSettings mail;
  std::vector<std::string> member_page_progids;
  std::vector<std::string> host_names;  // lower case, no port, no trailing dot
  std::string site_suffix;              // as NormalizeDomainName gives it; empty: none
  std::string tls_listen;
  std::filesystem::path tls_certificate;
  std::filesystem::path tls_key;
  std::string acme_directory;
  std::string acme_email;
  std::filesystem::path acme_ca_file;
  int acme_orders_per_hour = 10;
  int64_t hsts_max_age = 0;
  std::vector<std::string> trusted_proxies;
  // How the server's page workers are shared with members' pages (server/http/page_workers.h).
  int member_workers = 0;
  int workers_per_member = 0;
  size_t member_queue = 32;
  int member_penalty_stops = 3;
  int member_penalty_seconds = 60;
  int visit_flush_ms = 100;  // server/host/visit_flusher.h
  DailySettings daily;
  BackupSettings backup;
  // Who may read the metrics (server/http/service_paths.h), and the log's line format.
  std::vector<std::string> metrics_allow = {"127.0.0.1", "::1"};
  std::string log_format = "text";  // "text" or "json"
  std::string contact;

  // Reads "velmora.conf" style text; relative paths resolve against base_dir. Throws velmora::Error
  // for a malformed line or an unknown key.
  static Installation Parse(const std::string& text, const std::filesystem::path& base_dir);
  static Installation Load(const std::filesystem::path& config_file);
};

}  // namespace velmora
