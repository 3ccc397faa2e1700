/*
 * Answers a challenge path with the bytes of the file named after its token, read from disk on
 * each request, so a newly published file is found at once.
 */
#include "server/http/acme_challenge.h"

#include <fstream>
#include <sstream>

#include "server/http/error_page.h"

namespace velmora {

bool IsAcmeChallengePath(std::string_view raw_path) { return raw_path.starts_with(kAcmeChallengePrefix); }

// Neither "/" nor "." passes, so a token joined to the folder names an entry directly in it; an
// empty one, which would name the folder itself, is refused too.
bool IsAcmeToken(std::string_view token) {
  if (token.empty() || token.size() > 256) return false;
  for (char c : token) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<OutgoingAnswer> AnswerAcmeChallenge(const std::filesystem::path& folder, std::string_view raw_path) {
  if (!IsAcmeChallengePath(raw_path)) return std::nullopt;
  std::string_view token = raw_path.substr(kAcmeChallengePrefix.size());
  HttpAnswer answer;
  std::ifstream in;
  if (!folder.empty() && IsAcmeToken(token)) in.open(folder / std::string(token), std::ios::binary);
  if (!in) {
    SetErrorPage(answer, 404);
    return OutgoingAnswer::InMemory(std::move(answer));
  }
  std::stringstream text;
  text << in.rdbuf();
  answer.status = 200;
  answer.Set("Content-Type", "application/octet-stream");
  answer.Set("Cache-Control", "no-store");
  answer.body = text.str();
  return OutgoingAnswer::InMemory(std::move(answer));
}

}  // namespace velmora
