// The commit of a money action, and what the page shows when the commit got no answer.
//
//   if (!CommitBooking(transaction, key)) return;   // the error page says the outcome is unknown
//   response.Write(answer);
//
// A commit whose connection broke before its answer came (err::kCommitOutcomeUnknown) may or may not
// have booked: the page says so, with the form's one-time key, and sends the operator to the ledger.
// Sending the same form again is safe: when the booking was made, its key was committed with it and
// the second submission books nothing (used_key.h).
// Failure: other commit failures throw velmora::Error to the page (nothing was booked).
#pragma once

#include <optional>
#include <string>

#include "platform/database/connection.h"
#include "platform/error.h"

namespace velmora {

// The message of an unknown outcome: kOutcomeUnknownMessage, and the key when the form carried one.
std::string OutcomeUnknownMessage(const std::optional<std::string>& key);

// Commits; on an unknown outcome shows OutcomeUnknownMessage(key) through ShowError and returns false.
bool CommitBooking(Transaction& transaction, const std::optional<std::string>& key);

// For a caller whose booking committed inside another call: true, having shown the message, when
// `error` is an unknown commit outcome; false for every other error (which the caller rethrows).
bool ShowUnknownOutcome(const Error& error, const std::optional<std::string>& key);

}  // namespace velmora
