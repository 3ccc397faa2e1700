// The name of a new account. A name is also the name of the account's site folder ("home/<name>")
// and of its language editions' accounts (name + "_Eng", ...), so it is kept to what every file
// system and URL carries unchanged: an ASCII letter, then letters, digits or "_", 2 to 20 in all.
// Names that end like a language edition are given only to editions (LanguageEditions); two
// accounts never have names that differ only in letter case.
//
//   if (const char* problem = AccountNameProblem(*page().connection, name)) return problem;
//
// Thread-safety: stateless; the uniqueness check reads the database (the unique index on m_name is
// what finally keeps two parallel creations apart).
#pragma once

#include <string_view>

#include "platform/database/connection.h"

namespace velmora {

inline constexpr char kAccountNameFormatMessage[] =
    "用户名须以英文字母开头，只能由英文字母、数字和下划线组成，长度2到20个字符。";
inline constexpr char kAccountNameEditionMessage[] =
    "用户名不能以 _Big5、_Eng、_Kor 或 _Jap 结尾：语言版本请在会员的语言版本页面建立。";
inline constexpr char kAccountNameTakenMessage[] =
    "该用户名已被使用（不区分大小写），请换一个用户名。";

inline constexpr size_t kShortestAccountName = 2;
inline constexpr size_t kLongestAccountName = 20;

// The message for a name that may not be given to a new account by its form, nullptr when it may.
const char* AccountNameFormatProblem(std::string_view name);

// True when an account already has the name, compared without regard to letter case.
bool AccountNameTaken(Connection& connection, std::string_view name);

// The format problem, else the taken message when the name is in use, else nullptr.
const char* AccountNameProblem(Connection& connection, std::string_view name);

}  // namespace velmora
