// Request guards and readers shared by the control-panel components (and the mobile library's
// keyword filter). Each works on CurrentPage(); none throws to its caller.
//
//   if (!CheckReferer() || !CheckUserLevel(6)) return;   // refused: the response has ended
//   ShowError("<b>saved</b>");                          // redirect to error.asp?msg=...; return after
//   std::optional<std::string> v = SafeForm("title");   // nullopt when the form lacks the field
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/state_store.h"

namespace velmora {

// The refused whole values, in order.
const std::vector<std::string>& RequestKeywords();

bool CheckRequestKeywords();
bool CheckReferer();
bool CheckUserLevel(int16_t level);
void ShowError(std::string_view message);
std::optional<std::string> SafeForm(std::string_view name);
std::optional<std::string> SafeQuery(std::string_view name);
// A query-string value as SafeQuery gives it: every ";" and "--" taken out.
std::string CleanQueryValue(std::string value);

// True when the session's "UserID" and "UserName" are both non-empty after trimming spaces.
bool IsLoggedIn(const Session& session);
// The session's "UserCode" access level; absent, or not a whole number, counts as 0.
int16_t SessionUserLevel(const Session& session);

// The guard messages.
extern const char* const kRefererMessage;
extern const char* const kNotLoggedInMessage;
extern const char* const kLevelTooLowMessage;

}  // namespace velmora
