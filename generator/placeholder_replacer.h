// Placeholders of template pages and their replacement in one page file.
//
// Placeholders are short words framed by ⑨ (U+2468; the bytes A2 E1 in GB2312 files). A rewrite
// reads the whole file in the code page, applies the replacements in the order given (each on the
// text the one before left, every occurrence, exact comparison), and writes the file back whole
// followed by one CR LF, so every rewrite makes the file one line end longer. A missing file is
// skipped. In a page the host runs (".asp") each value is written through AspPageText, so that a
// member's value can never open a script block or an include there; other pages get it as it is.
//
//   ReplacePlaceholders(fs, page, {{kThisPage, "News"}, {kMenuId, "7"}});
//   ReplacePlaceholders(fs, page, HeaderReplacements(values));
//
// Failure: a file that cannot be read, decoded or written throws velmora::Error; the file keeps its
// old text when the failure comes before the write.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/header_values.h"
#include "platform/file_system.h"

namespace velmora::generator {

inline constexpr std::string_view kLogo = "\u2468logo\u2468";
inline constexpr std::string_view kCompany = "\u2468company\u2468";
inline constexpr std::string_view kBanner = "\u2468banner\u2468";
inline constexpr std::string_view kTitle = "\u2468title\u2468";
inline constexpr std::string_view kFootNote = "\u2468footnote\u2468";
inline constexpr std::string_view kDescription = "\u2468description\u2468";
inline constexpr std::string_view kKeywords = "\u2468keywords\u2468";
inline constexpr std::string_view kIcp = "\u2468ICP\u2468";
inline constexpr std::string_view kContent = "\u2468content\u2468";
inline constexpr std::string_view kThisPage = "\u2468thispage\u2468";
inline constexpr std::string_view kMenuId = "\u2468menuid\u2468";

using Replacements = std::vector<std::pair<std::string, std::string>>;

// The six header placeholders of a generated site, in their order: logo, company, banner, title,
// footnote, ICP.
Replacements HeaderReplacements(const HeaderValues& values);

void ReplacePlaceholders(const FileSystem& fs, std::string_view file, const Replacements& replacements);

}  // namespace velmora::generator
