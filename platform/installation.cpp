/*
 * Turns the text of velmora.conf into an Installation. Load reads the file and passes its text,
 * with the file's folder as the base for relative paths, to Parse. Parse goes through the lines
 * once, splits each into key and value and hands the value to the converter its key needs. A
 * setting given twice takes its last value, lists included. The first bad line throws, so a caller
 * never receives a half-filled Installation.
 */
#include "platform/installation.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/domain_name.h"
#include "platform/error.h"

namespace velmora {
namespace {

// Text of nothing but white space gives "". Removing "\r" matters because Load reads in binary
// mode, where lines of a CRLF file still end in it.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// An empty value would give the base folder itself, which is why settings that may be left blank
// test for empty before calling this.
std::filesystem::path Relative(const std::filesystem::path& base, const std::string& value) {
  std::filesystem::path p(value);
  return p.is_absolute() ? p : base / p;
}

size_t ToSize(const std::string& key, const std::string& value) {
  try {
    size_t used = 0;
    unsigned long long n = std::stoull(value, &used);
    // The whole text must be used up, so "30s" is refused although std::stoull reads 30 from it.
    // Empty text and numbers too large for the type make std::stoull throw; that is caught and
    // ends in the same error below.
    if (used == value.size()) return static_cast<size_t>(n);
  } catch (const std::exception&) {
  }
  throw Error(err::kTypeMismatch, "velmora.conf: '" + key + "' needs a whole number, not '" + value + "'");
}

// A whole number from min to max.
int ToCount(const std::string& key, const std::string& value, int min, int max) {
  size_t n = ToSize(key, value);
  // std::stoull accepts a minus sign and wraps the number round: "-18446744073709551615" would
  // come out as 1 and pass the range test, hence the look at the text itself. min must not be
  // negative, as its cast to size_t would turn it into a huge bound. Once n is within max, the
  // cast to int loses nothing.
  if (value.starts_with('-') || n < static_cast<size_t>(min) || n > static_cast<size_t>(max)) {
    throw Error(err::kTypeMismatch, "velmora.conf: '" + key + "' must be from " + std::to_string(min) + " to " +
                                        std::to_string(max) + ", not '" + value + "'");
  }
  return static_cast<int>(n);
}

}  // namespace

namespace {

// "a.b, c.d e.f" -> {"a.b", "c.d", "e.f"}: items separated by commas and white space.
std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> items;
  std::string item;
  // The added comma closes the last item, so no extra step is needed after the loop. Separators in
  // a row give no empty items, and an empty value gives an empty list.
  for (char c : value + ",") {
    if (c == ',' || c == ' ' || c == '\t') {
      if (!item.empty()) items.push_back(std::move(item));
      // A moved-from string has an unspecified value, so it is cleared before the next item is
      // gathered.
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

}  // namespace

Installation Installation::Parse(const std::string& text, const std::filesystem::path& base_dir) {
  Installation inst;
  // These two folders apply unless a line below names others; other settings start from the
  // defaults of Installation.
  inst.web_root = base_dir / "www";
  inst.data_dir = base_dir / "data";
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank lines and comments count too, so the number in an error is the one an editor shows.
    ++number;
    std::string t = Trim(line);
    // Only a "#" that opens the line makes a comment; further on it belongs to the value.
    if (t.empty() || t[0] == '#') continue;
    // Splits at the first "=", so a value may hold more of them: "mail_subject = a=b" gives the
    // value "a=b".
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
      throw Error(err::kTypeMismatch, "velmora.conf line " + std::to_string(number) + ": expected key = value");
    }
    std::string key = Trim(t.substr(0, eq));
    std::string value = Trim(t.substr(eq + 1));
    // Keys must match exactly, in lower case.
    if (key == "web_root") inst.web_root = Relative(base_dir, value);
    else if (key == "data_dir") inst.data_dir = Relative(base_dir, value);
    else if (key == "library_dir") inst.library_dir = value.empty() ? std::filesystem::path() : Relative(base_dir, value);
    else if (key == "code_page") inst.code_page = CodePage::FromName(value);
    else if (key == "domain") inst.domain = value;
    else if (key == "contact") inst.contact = value;
    else if (key == "listen") inst.listen = value;
    else if (key == "session_timeout") inst.session_timeout_minutes = static_cast<int>(ToSize(key, value));
    else if (key == "db_user") inst.db_user = value;
    else if (key == "db_password") inst.db_password = value;
    else if (key == "max_body_bytes") inst.max_body_bytes = ToSize(key, value);
    else if (key == "max_header_bytes") inst.max_header_bytes = ToSize(key, value);
    else if (key == "page_time_limit_ms") {
      size_t limit = ToSize(key, value);
      // The test is made on the unsigned number before the cast: 0 fails the lower bound, and
      // "-5", wrapped to a huge number, fails the upper one.
      if (limit < 1 || limit > 3600 * 1000) {
        throw Error(err::kTypeMismatch, "velmora.conf line " + std::to_string(number) +
                                            ": page_time_limit_ms must be from 1 to 3600000");
      }
      inst.page_time_limit_ms = static_cast<int64_t>(limit);
    }
    else if (key == "mail_sender") inst.mail.sender = value;
    else if (key == "mail_subject") inst.mail.subject = value;
    else if (key == "mail_body") inst.mail.body = value;
    else if (key == "mail_server") inst.mail.server = value;
    else if (key == "mail_user") inst.mail.user = value;
    else if (key == "mail_password") inst.mail.password = value;
    else if (key == "member_page_progids") inst.member_page_progids = SplitList(value);
    else if (key == "host_names") {
      // Starts afresh so that a second host_names line replaces the first instead of adding to it.
      inst.host_names.clear();
      for (const std::string& name : SplitList(value)) {
        std::optional<std::string> host = HostOfHeader(name);
        if (!host) {
          throw Error(err::kTypeMismatch, "velmora.conf line " + std::to_string(number) + ": host_names: '" + name +
                                              "' is no host name");
        }
        // The list keeps the form HostOfHeader returned, not the text as written.
        inst.host_names.push_back(std::move(*host));
      }
    }
    else if (key == "site_suffix") {
      inst.site_suffix.clear();
      // An empty value is allowed and leaves the suffix empty; anything else must get through
      // NormalizeDomainName, whose reason goes into the error.
      if (!value.empty()) {
        std::string why;
        std::optional<std::string> suffix = NormalizeDomainName(value, &why);
        if (!suffix) {
          throw Error(err::kTypeMismatch, "velmora.conf line " + std::to_string(number) + ": site_suffix: " + why);
        }
        inst.site_suffix = std::move(*suffix);
      }
    }
    else if (key == "tls_listen") inst.tls_listen = value;
    else if (key == "tls_certificate") inst.tls_certificate = value.empty() ? std::filesystem::path() : Relative(base_dir, value);
    else if (key == "tls_key") inst.tls_key = value.empty() ? std::filesystem::path() : Relative(base_dir, value);
    else if (key == "acme_directory") inst.acme_directory = value;
    else if (key == "acme_email") inst.acme_email = value;
    else if (key == "acme_ca_file") inst.acme_ca_file = value.empty() ? std::filesystem::path() : Relative(base_dir, value);
    else if (key == "acme_orders_per_hour") inst.acme_orders_per_hour = static_cast<int>(ToSize(key, value));
    else if (key == "hsts_max_age") inst.hsts_max_age = static_cast<int64_t>(ToSize(key, value));
    else if (key == "trusted_proxies") inst.trusted_proxies = SplitList(value);
    else if (key == "member_workers") inst.member_workers = ToCount(key, value, 0, 1024);
    else if (key == "workers_per_member") inst.workers_per_member = ToCount(key, value, 0, 1024);
    else if (key == "member_queue") inst.member_queue = static_cast<size_t>(ToCount(key, value, 1, 1000000));
    else if (key == "member_penalty_stops") inst.member_penalty_stops = ToCount(key, value, 0, 1000);
    else if (key == "member_penalty_seconds") inst.member_penalty_seconds = ToCount(key, value, 1, 24 * 3600);
    else if (key == "visit_flush_ms") inst.visit_flush_ms = ToCount(key, value, 1, 60 * 1000);
    else if (key == "daily_run") {
      if (value != "builtin" && value != "off") {
        throw Error(err::kTypeMismatch, "velmora.conf: 'daily_run' is builtin or off, not '" + value + "'");
      }
      // Only the two accepted words get this far, so false means "off".
      inst.daily.builtin = value == "builtin";
    } else if (key == "daily_run_hour") {
      inst.daily.run_hour = static_cast<int>(ToSize(key, value));
      if (inst.daily.run_hour > 23) throw Error(err::kTypeMismatch, "velmora.conf: 'daily_run_hour' is 0 to 23");
    } else if (key == "reminder_days") {
      // The listed days replace those set before, in the order written: "7, 3, 1" gives 7, 3, 1,
      // and an empty value leaves no reminder days.
      inst.daily.reminder_days.clear();
      for (const std::string& item : SplitList(value)) {
        inst.daily.reminder_days.push_back(static_cast<int>(ToSize(key, item)));
      }
    } else if (key == "grace_days") inst.daily.grace_days = static_cast<int>(ToSize(key, value));
    else if (key == "retention_days") inst.daily.retention_days = static_cast<int>(ToSize(key, value));
    else if (key == "archive_days") inst.daily.archive_days = static_cast<int>(ToSize(key, value));
    else if (key == "backup_hour") {
      inst.backup.hour = static_cast<int>(ToSize(key, value));
      if (inst.backup.hour > 23) throw Error(err::kTypeMismatch, "velmora.conf: 'backup_hour' is 0 to 23");
    } else if (key == "backup_dir") inst.backup.dir = value.empty() ? std::filesystem::path() : Relative(base_dir, value);
    else if (key == "backup_keep_daily") inst.backup.keep_daily = ToCount(key, value, 0, 10000);
    else if (key == "backup_keep_weekly") inst.backup.keep_weekly = ToCount(key, value, 0, 10000);
    else if (key == "metrics_allow") inst.metrics_allow = SplitList(value);
    else if (key == "log_format") {
      if (value != "text" && value != "json") {
        throw Error(err::kTypeMismatch, "velmora.conf line " + std::to_string(number) +
                                            ": log_format must be text or json");
      }
      inst.log_format = value;
    }
    else {
      // A misspelt key stops the load instead of being passed over. A line such as "= 5" ends here
      // as well, with an empty key.
      throw Error(err::kTypeMismatch,
                  "velmora.conf line " + std::to_string(number) + ": unknown setting '" + key + "'");
    }
  }
  return inst;
}

Installation Installation::Load(const std::filesystem::path& config_file) {
  std::ifstream in(config_file, std::ios::binary);
  if (!in) throw Error(err::kFileNotFound, "cannot read " + config_file.string());
  std::stringstream text;
  // An empty file inserts nothing and sets the fail state of text, but str() still gives "", which
  // Parse turns into the defaults.
  text << in.rdbuf();
  // For a bare "velmora.conf" the parent path is empty, so "www" and "data" stay relative to the
  // working directory.
  Installation installation = Parse(text.str(), config_file.parent_path());
  // Made absolute so that it still names the same file after a change of working directory. The
  // normalizing is textual: "." and ".." are folded without following symbolic links.
  installation.config_file = std::filesystem::absolute(config_file).lexically_normal();
  return installation;
}

}  // namespace velmora
