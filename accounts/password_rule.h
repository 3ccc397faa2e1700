// What a new login password must be, for every page that sets one: 6 to 64 characters (counted as
// UTF-8 bytes, so a Chinese character counts as three), typed the same way twice.
//
//   if (const char* problem = NewPasswordProblem(password, repeated)) return problem;
//
// Thread-safety: stateless.
#pragma once

#include <string_view>

namespace velmora {

inline constexpr char kPasswordLengthMessage[] =
    "密码长度须为6到64个字符。";
inline constexpr char kPasswordRepeatMessage[] =
    "两次输入的密码不一致。";

inline constexpr size_t kShortestPassword = 6;
inline constexpr size_t kLongestPassword = 64;

// The message for a password that may not be set, nullptr when it may.
const char* NewPasswordProblem(std::string_view password, std::string_view repeated);

}  // namespace velmora
