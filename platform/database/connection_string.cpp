#include "platform/database/connection_string.h"

#include <array>
#include <cctype>
#include <optional>
#include <string>

#include "platform/component/dispatch.h"
#include "platform/error.h"

namespace velmora::internal {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

enum class Setting { kNone, kServer, kDatabase, kUser, kPassword };

Setting SettingOf(std::string_view key) {
  struct Name {
    std::string_view key;
    Setting setting;
  };
  static constexpr std::array<Name, 10> kNames = {{
      {"data source", Setting::kServer},
      {"server", Setting::kServer},
      {"address", Setting::kServer},
      {"initial catalog", Setting::kDatabase},
      {"database", Setting::kDatabase},
      {"user id", Setting::kUser},
      {"uid", Setting::kUser},
      {"user", Setting::kUser},
      {"password", Setting::kPassword},
      {"pwd", Setting::kPassword},
  }};
  for (const auto& n : kNames) {
    if (EqualsIgnoreCase(n.key, key)) return n.setting;
  }
  return Setting::kNone;
}

}  // namespace

ConnectionSettings ParseConnectionString(std::string_view text) {
  ConnectionSettings out;
  size_t i = 0;
  int element = 0;
  while (i < text.size()) {
    ++element;
    size_t eq = text.find('=', i);
    size_t semi = text.find(';', i);
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      std::string_view rest =
          text.substr(i, semi == std::string_view::npos ? std::string_view::npos : semi - i);
      if (!Trim(rest).empty()) {
        throw Error(err::kDatabase,
                    "Malformed connection string: element " + std::to_string(element) + " has no \"=\".");
      }
      if (semi == std::string_view::npos) break;
      i = semi + 1;
      continue;
    }
    std::string_view key = Trim(text.substr(i, eq - i));
    size_t v = eq + 1;
    while (v < text.size() && (text[v] == ' ' || text[v] == '\t')) ++v;
    std::string value;
    size_t next;
    if (v < text.size() && (text[v] == '{' || text[v] == '"' || text[v] == '\'')) {
      const char close = text[v] == '{' ? '}' : text[v];
      size_t end = text.find(close, v + 1);
      if (end == std::string_view::npos) {
        throw Error(err::kDatabase,
                    "Malformed connection string: element " + std::to_string(element) + " is not closed.");
      }
      value = std::string(text.substr(v + 1, end - v - 1));
      next = text.find(';', end + 1);
    } else {
      next = text.find(';', v);
      value = std::string(
          Trim(text.substr(v, next == std::string_view::npos ? std::string_view::npos : next - v)));
    }
    switch (SettingOf(key)) {
      case Setting::kServer:
        out.server = value;
        break;
      case Setting::kDatabase:
        out.database = value;
        break;
      case Setting::kUser:
        out.user = value;
        break;
      case Setting::kPassword:
        out.password = value;
        break;
      case Setting::kNone:
        break;
    }
    if (next == std::string_view::npos) break;
    i = next + 1;
  }
  return out;
}

namespace {

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      return std::nullopt;
    }
    out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

std::string Braced(const std::string& value) {
  if (value.find(';') == std::string::npos && (value.empty() || (value[0] != '{' && value[0] != '"' && value[0] != '\''))) {
    return value;
  }
  return "{" + value + "}";
}

}  // namespace

ConnectionSettings ParseDatabaseUrl(std::string_view url) {
  const auto bad = [](const char* why) { return Error(err::kDatabase, std::string("Malformed database URL: ") + why); };
  std::string_view rest;
  for (std::string_view scheme : {"postgresql://", "postgres://"}) {
    if (url.size() > scheme.size() && EqualsIgnoreCase(url.substr(0, scheme.size()), scheme)) {
      rest = url.substr(scheme.size());
    }
  }
  if (rest.empty()) throw bad("it must start with postgresql://");
  const size_t at = rest.rfind('@');
  if (at == std::string_view::npos) throw bad("no user before \"@\"");
  const std::string_view login = rest.substr(0, at);
  std::string_view place = rest.substr(at + 1);
  const size_t slash = place.find('/');
  if (slash == std::string_view::npos || slash + 1 >= place.size()) throw bad("no database after \"/\"");
  std::string_view host_port = place.substr(0, slash);
  std::string_view database = place.substr(slash + 1);
  if (database.find_first_of("?#/") != std::string_view::npos) throw bad("options are not supported");
  ConnectionSettings out;
  const size_t colon = login.find(':');
  auto user = PercentDecode(login.substr(0, colon));
  auto password = colon == std::string_view::npos ? std::optional<std::string>("") : PercentDecode(login.substr(colon + 1));
  auto db = PercentDecode(database);
  if (!user || !password || !db || user->empty()) throw bad("the user or password is not well encoded");
  out.user = *user;
  out.password = *password;
  out.database = *db;
  if (host_port.empty()) throw bad("no host");
  const size_t port = host_port.rfind(':');
  if (port != std::string_view::npos && host_port.find(']') == std::string_view::npos) {
    out.server = std::string(host_port.substr(0, port)) + "," + std::string(host_port.substr(port + 1));
  } else {
    out.server = std::string(host_port);
  }
  return out;
}

std::string FormatConnectionString(const ConnectionSettings& settings) {
  return "driver={SQL Server};server=" + Braced(settings.server) + ";uid=" + Braced(settings.user) +
         ";pwd=" + Braced(settings.password) + ";database=" + Braced(settings.database);
}

bool IsEmbeddedServer(std::string_view server) {
  return EqualsIgnoreCase(server, "sqlite") || EqualsIgnoreCase(server, "(local)");
}

bool IsPlainDatabaseName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  }
  return true;
}

}  // namespace velmora::internal
