/*
 * Turns conn.asp's settings into a PostgreSQL host, port, database, user and password.
 * ParsePostgresAddress trims the server value and, when it is a URL, has ParseDatabaseUrl take it
 * apart first; either way SplitHostPort then separates host from port and checks both. An empty
 * port means that none was given. A value that cannot be split or checked throws kDatabase.
 */
#include "backup/postgres_address.h"

#include <cctype>

#include "platform/database/connection_string.h"
#include "platform/error.h"

namespace velmora {
namespace {

std::string Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// Only `text` is lowered, so `prefix` must be given in lower case.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Host and port of a server value without a URL scheme.
void SplitHostPort(std::string_view server, PostgresAddress& out) {
  std::string_view host = server;
  std::string_view port;
  if (!server.empty() && server.front() == '[') {
    // [v6-address], [v6-address]:port or [v6-address],port
    const size_t close = server.find(']');
    if (close == std::string_view::npos) throw Error(err::kDatabase, "conn.asp's server lacks the \"]\" of its address");
    // For "[::1]:5433" `close` is 4, so the host is the 3 characters "::1" and `rest` is ":5433".
    host = server.substr(1, close - 1);
    std::string_view rest = server.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':' && rest.front() != ',') {
        throw Error(err::kDatabase, "conn.asp's server has text after its address");
      }
      port = rest.substr(1);
    }
  } else if (size_t comma = server.rfind(','); comma != std::string_view::npos) {
    // The comma is tried before the colon, so "::1,5433" gives host "::1" and port "5433" without
    // brackets.
    host = server.substr(0, comma);
    port = server.substr(comma + 1);
  } else if (!server.empty() && server.front() == '/') {
    // A socket folder; a port may follow its last part after ":".
    const size_t slash = server.rfind('/');
    // Searching from the last slash keeps a colon in an earlier folder name as part of the path.
    const size_t colon = server.find(':', slash);
    if (colon != std::string_view::npos) {
      host = server.substr(0, colon);
      port = server.substr(colon + 1);
    }
  } else if (size_t colon = server.find(':'); colon != std::string_view::npos && colon == server.rfind(':')) {
    host = server.substr(0, colon);
    port = server.substr(colon + 1);
  }
  // Several colons without brackets: an IPv6 address without a port.
  out.host = Trimmed(host);
  out.port = Trimmed(port);
  if (out.host.empty()) throw Error(err::kDatabase, "conn.asp names no database server host");
  // A separator with nothing after it, as in "db:", passes as no port.
  if (!out.port.empty()) {
    // The length limit keeps std::stoi within int, and it runs only once every character is known
    // to be a digit.
    bool digits = out.port.size() <= 5;
    for (char c : out.port) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (!digits || std::stoi(out.port) < 1 || std::stoi(out.port) > 65535) {
      throw Error(err::kDatabase, "conn.asp's database server port \"" + out.port + "\" is no port number");
    }
  }
}

}  // namespace

PostgresAddress ParsePostgresAddress(const ConnSettings& settings) {
  // Host and port start empty because SplitHostPort fills them on both paths below.
  PostgresAddress out{{}, {}, settings.database, settings.user, settings.password};
  const std::string server = Trimmed(settings.server);
  if (StartsWithIgnoreCase(server, "postgresql://") || StartsWithIgnoreCase(server, "postgres://")) {
    const internal::ConnectionSettings url = internal::ParseDatabaseUrl(server);
    SplitHostPort(url.server, out);
    // What the URL names wins; conn.asp's own values fill in the rest.
    if (!url.database.empty()) out.database = url.database;
    if (!url.user.empty()) out.user = url.user;
    if (!url.password.empty()) out.password = url.password;
    return out;
  }
  SplitHostPort(server, out);
  return out;
}

}  // namespace velmora
