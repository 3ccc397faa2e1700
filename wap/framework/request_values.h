// Request values as the mobile pages use them: as text, as text fit for the page's markup, and as
// numbers.
//
// Every request value that a page writes back into its markup goes through RequestMarkup (or
// EscapeForMarkup): a crafted link could otherwise carry markup or script into a member's site.
// Ordinary values (names, numbers) come out unchanged.
//
//   RequestText("username")      // "" when absent
//   RequestMarkup("username")    // "a&amp;b" for a&b; in WML also "$" -> "$$"
//   RequestInteger("Page")       // 16-bit; absent 0; blank or not a number throws
//   RequestMemberId()            // the site's member, 32-bit; absent, blank or not whole throws
//
// The conversions throw velmora::Error (kTypeMismatch, kOverflow) naming the value; the error ends
// the page and reaches the host. Uses CurrentPage().request and IsXhtml() of the current page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::wap {

// Escapes text for an attribute value or element content: & < > " ' as references. For WML
// (wml = true) also doubles "$", which would otherwise start a variable reference. Characters that
// XML forbids (control characters other than TAB, LF, CR) are left out; bytes that are not UTF-8
// become U+FFFD.
std::string EscapeForMarkup(std::string_view text, bool wml);
// For WML doubles every "$" (text that goes through ToCharRefs afterwards); for XHTML unchanged.
std::string EscapeWmlDollars(std::string_view text, bool wml);

// The host's combined lookup (query string, form, cookies, server variables); "" when absent.
std::string RequestText(std::string_view name);
// RequestText escaped for the markup of the current page.
std::string RequestMarkup(std::string_view name);
// The value as a 16-bit signed integer (halves to the even neighbour); absent counts as 0.
int16_t RequestInteger(std::string_view name);
// The value as a 32-bit signed integer, same rules.
int32_t RequestLong(std::string_view name);
// The value as a 32-bit whole number (ParseWholeNumber). Absent, empty, "3.4" or "1e3" are refused:
// nothing is rounded.
int32_t RequestWholeNumber(std::string_view name);
// The member whose mobile site is shown: the request value "userid" as a 32-bit whole number.
int32_t RequestMemberId();
// Decimal digits with an optional sign, spaces around allowed, within the 32-bit signed range.
// Anything else throws velmora::Error (kTypeMismatch; kOverflow beyond the range).
int32_t ParseWholeNumber(std::string_view text);

}  // namespace velmora::wap
