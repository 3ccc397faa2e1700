#include "wap/framework/request_values.h"

#include <optional>

#include "framework/page_context.h"
#include "platform/error.h"
#include "platform/variant.h"
#include "wap/framework/wap_page_state.h"

namespace velmora::wap {
namespace {

std::optional<std::string> Lookup(std::string_view name) { return CurrentPage().request->Item(name); }

// Runs a conversion, naming the request value in the error so that the host's log shows which one.
template <typename Convert>
auto Converted(std::string_view name, Convert convert) {
  try {
    return convert();
  } catch (const Error& e) {
    throw Error(e.number(), e.description() + " (request value '" + std::string(name) + "')", e.source());
  }
}

}  // namespace

std::string EscapeForMarkup(std::string_view text, bool wml) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '$':
        out += wml ? "$$" : "$";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EscapeWmlDollars(std::string_view text, bool wml) {
  if (!wml) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '$') out += '$';
  }
  return out;
}

std::string RequestText(std::string_view name) { return Lookup(name).value_or(""); }

std::string RequestMarkup(std::string_view name) { return EscapeForMarkup(RequestText(name), !IsXhtml()); }

int16_t RequestInteger(std::string_view name) {
  return Converted(name, [&] { return Variant::FromOptional(Lookup(name)).ToInteger(); });
}

int32_t RequestLong(std::string_view name) {
  return Converted(name, [&] { return Variant::FromOptional(Lookup(name)).ToLong(); });
}

int16_t RequestMemberId() {
  return Converted("userid", [&] { return Variant(Lookup("userid").value_or("")).ToInteger(); });
}

}  // namespace velmora::wap
