// ACME HTTP-01 answers: the front answers /.well-known/acme-challenge/TOKEN with the key
// authorization the certificate orders published for that token, as a file TOKEN in the
// challenge folder (data/certificates/challenges/, shared by every host on the data folder, so that
// whichever host the certificate authority reaches answers). A token of other characters than
// base64url's (letters, digits, "-" and "_") is 404 without a look at the disk.
//
//   if (auto answer = AnswerAcmeChallenge(folder, raw_path)) return *answer;   // else not a challenge
//
// Thread-safety: free functions; the folder is read, never written, here.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "server/http/outgoing_answer.h"

namespace velmora {

inline constexpr std::string_view kAcmeChallengePrefix = "/.well-known/acme-challenge/";

bool IsAcmeChallengePath(std::string_view raw_path);
bool IsAcmeToken(std::string_view token);
// nullopt: the path is no challenge path. Else 200 with the key authorization, or 404.
std::optional<OutgoingAnswer> AnswerAcmeChallenge(const std::filesystem::path& folder, std::string_view raw_path);

}  // namespace velmora
