/*
 * Makes and cuts off the language part of a member's init.js. InitHeadOf keeps what precedes the
 * marker, and BuildLanguageBlock starts a new block with that same marker, so its output can be
 * cut again later. Each block costs one query per edition.
 */
#include "generator/language_script.h"

#include <optional>

#include "generator/generator_text.h"
#include "platform/database/recordset.h"
#include "platform/error.h"

namespace velmora::generator {
namespace {

struct Edition {
  std::string_view suffix;
  std::string_view variable;
};

// The order here is the order of the script lines. A suffix serves twice: in the account name
// looked up and at the end of the default address.
constexpr Edition kEditions[] = {
    {"", "lgGB2312"}, {"_Big5", "lgBig5"}, {"_Eng", "lgEnglish"}, {"_Kor", "lgKorean"}, {"_Jap", "lgJapanese"}};

// The edition's trimmed w_domain, or nullopt when no site of that name exists.
std::optional<std::string> EditionDomain(Connection& connection, const std::string& name) {
  Recordset rs;
  rs.Open("select w_domain from v_website where m_name=?", connection, CursorType::kKeyset, LockType::kReadOnly,
          {Variant(name)});
  // No row and an empty domain must stay distinct: the first becomes null in the script, the
  // second the default address.
  if (rs.Eof()) return std::nullopt;
  return TrimmedText(rs.Field("w_domain"));
}

}  // namespace

std::string BaseName(std::string_view member_name) {
  // Without "_" find gives npos and substr takes the whole name; "shop_Eng" gives "shop".
  return std::string(member_name.substr(0, member_name.find('_')));
}

std::string BuildLanguageBlock(Connection& connection, const LanguageSite& site) {
  std::string base = BaseName(site.member_name);
  std::string common = "http://" + site.server_name;
  if (!site.server_port.empty()) common += ":" + site.server_port;
  common += "/Home/" + base;

  std::string text = "\r\n" + std::string(kLanguageMarker) + "\r\n";
  for (const Edition& edition : kEditions) {
    std::string opening = " " + std::string(edition.variable) + "=";
    std::optional<std::string> domain = EditionDomain(connection, base + std::string(edition.suffix));
    if (!domain) {
      text += opening + "null;\r\n";
    } else if (domain->empty()) {
      // For base "shop", port "8080" and "_Big5" the address ends in ":8080/Home/shop_Big5". The
      // quote passed to JsStringText matches the double quotes around the value.
      text += opening + "\"" + JsStringText(common + std::string(edition.suffix), '"') + "\";\r\n";
    } else {
      text += opening + "\"" + JsStringText(*domain, '"') + "\";\r\n";
    }
  }
  return text;
}

std::string InitHeadOf(std::string_view init_js) {
  size_t marker = init_js.find(kLanguageMarker);
  if (marker == std::string_view::npos) {
    throw Error(err::kInvalidProcedureCall,
                "common/init.js lacks the language marker " + std::string(kLanguageMarker));
  }
  return std::string(init_js.substr(0, marker));
}

}  // namespace velmora::generator
