// Session values as text: what a stored session keeps of a visitor's Session between requests, so
// that another process (a restarted server, another host on the same database) continues it.
//
//   std::string text = WriteSessionValues(session.Contents());
//   for (auto& [key, value] : ReadSessionValues(text)) restored.Set(key, value);
//
// Every value a page may store comes back exactly: Empty, Null, Boolean, Integer, Long, Double (its
// bits), Currency, Date, text (its bytes) and arrays of those, nested; keys keep their spelling.
// Objects cannot be stored in a session (the host refuses them), so they are refused here too. An
// array that two keys shared comes back as two equal arrays.
// The text is valid UTF-8 without NUL, so any database's text column takes it: text values that are
// valid UTF-8 without NUL are written as they are, others as hexadecimal.
//
// Failure: WriteSessionValues throws velmora::Error kTypeMismatch for an object; ReadSessionValues
// throws kTypeMismatch for text it did not write.
// Thread-safety: pure functions.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/variant.h"

namespace velmora {

using SessionValues = std::vector<std::pair<std::string, Variant>>;

std::string WriteSessionValues(const SessionValues& values);
SessionValues ReadSessionValues(std::string_view text);

}  // namespace velmora
