/*
 * Decides whether a new account may take a name, testing its form first and looking in the
 * database only when the form is right, and answers with a constant message or nullptr.
 */
#include "accounts/account_name.h"

#include <cctype>
#include <string>

#include "accounts/member_sites.h"

namespace velmora {

namespace {

bool EndsWithIgnoreCase(std::string_view text, std::string_view tail) {
  // Keeps the unsigned size difference below from wrapping around when the tail is the longer one.
  if (text.size() < tail.size()) return false;
  std::string_view end = text.substr(text.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(end[i])) != std::tolower(static_cast<unsigned char>(tail[i]))) {
      return false;
    }
  }
  return true;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

const char* AccountNameFormatProblem(std::string_view name) {
  if (name.size() < kShortestAccountName || name.size() > kLongestAccountName) return kAccountNameFormatMessage;
  // The length test above has ruled out an empty name, so front() is valid here.
  if (!std::isalpha(static_cast<unsigned char>(name.front()))) return kAccountNameFormatMessage;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are rejected outright, because isalnum may accept them under some
    // locales.
    if (byte >= 0x80 || !(std::isalnum(byte) || c == '_')) return kAccountNameFormatMessage;
  }
  for (std::string_view suffix : kEditionSuffixes) {
    // Letter case does not matter: "shop_eng" ends like "_Eng" and is refused.
    if (EndsWithIgnoreCase(name, suffix)) return kAccountNameEditionMessage;
  }
  return nullptr;
}

bool AccountNameTaken(Connection& connection, std::string_view name) {
  // lower() on both sides, so the check holds on every backend whatever the column's collation.
  return connection.Scalar("select count(*) from member where lower(m_name)=?", {Variant(Lower(name))}).ToLong() > 0;
}

const char* AccountNameProblem(Connection& connection, std::string_view name) {
  if (const char* problem = AccountNameFormatProblem(name)) return problem;
  return AccountNameTaken(connection, name) ? kAccountNameTakenMessage : nullptr;
}

}  // namespace velmora
