/*
 * Commits a booking and turns the one error that leaves its outcome open into a message, letting
 * every other error through.
 */
#include "accounts/booking_commit.h"

#include "accounts/account_messages.h"
#include "framework/request_guards.h"

namespace velmora {

std::string OutcomeUnknownMessage(const std::optional<std::string>& key) {
  std::string message = kOutcomeUnknownMessage;
  if (key) message += std::string(kOutcomeUnknownKeyBefore) + *key + kOutcomeUnknownKeyAfter;
  return message;
}

bool ShowUnknownOutcome(const Error& error, const std::optional<std::string>& key) {
  if (error.number() != err::kCommitOutcomeUnknown) return false;
  ShowError(OutcomeUnknownMessage(key));
  return true;
}

bool CommitBooking(Transaction& transaction, const std::optional<std::string>& key) {
  try {
    transaction.Commit();
  } catch (const Error& e) {
    // False means the message has already been shown, so the caller must stop; the bare throw
    // passes the original error on.
    if (ShowUnknownOutcome(e, key)) return false;
    throw;
  }
  return true;
}

}  // namespace velmora
