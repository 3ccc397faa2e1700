/*
 * Builds a map from lower-case file extension to content type and answers lookups from it. Loading
 * fills the map in order of precedence: the table file first, the built-in list only if that gave
 * nothing, and the mobile types last, over whatever is there. Lookups lower-case the extension in
 * the same way, so both sides of the map agree.
 */
#include "server/http/mime_types.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace velmora {
namespace {

struct TypeEntry {
  const char* extension;
  const char* type;
};

// Used only when the system table cannot be read.
constexpr TypeEntry kBuiltIn[] = {
    {"html", "text/html"},  {"htm", "text/html"},        {"css", "text/css"},        {"js", "text/javascript"},
    {"gif", "image/gif"},   {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},     {"png", "image/png"},
    {"bmp", "image/bmp"},   {"xml", "application/xml"},  {"mp3", "audio/mpeg"},      {"txt", "text/plain"},
    {"pdf", "application/pdf"}, {"zip", "application/zip"},
};

// The mobile sites' types, whatever the system table says.
constexpr TypeEntry kMobile[] = {
    {"wml", "text/vnd.wap.wml"},
    {"wmls", "text/vnd.wap.wmlscript"},
    {"wbmp", "image/vnd.wap.wbmp"},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: tolower is undefined for a negative char, which a byte
  // above 127 can be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

MimeTypes MimeTypes::Load(const std::filesystem::path& table) {
  MimeTypes types;
  std::ifstream in(table);
  if (in) {
    // Lines: a type followed by its extensions; "#" starts a comment. The first type naming an
    // extension keeps it.
    std::string line;
    while (std::getline(in, line)) {
      if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
      std::istringstream words(line);
      std::string type;
      // Blank and comment-only lines yield no word, and a first word without "/" is not a type.
      if (!(words >> type) || type.find('/') == std::string::npos) continue;
      std::string extension;
      while (words >> extension) types.by_extension_.emplace(Lower(extension), type);
    }
  }
  // Also true for a table that opened but held no usable line.
  if (types.by_extension_.empty()) {
    for (const TypeEntry& entry : kBuiltIn) types.by_extension_.emplace(entry.extension, entry.type);
  }
  // Assignment, unlike the emplace calls above, replaces an entry the table already supplied.
  for (const TypeEntry& entry : kMobile) types.by_extension_[entry.extension] = entry.type;
  return types;
}

const std::string& MimeTypes::For(const std::filesystem::path& file) const {
  static const std::string kUnknown = "application/octet-stream";
  std::string extension = file.extension().string();
  // extension() keeps the dot: "a.html" gives ".html", "a" gives "" and "a." gives ".".
  if (extension.size() < 2) return kUnknown;
  auto it = by_extension_.find(Lower(std::string_view(extension).substr(1)));
  return it == by_extension_.end() ? kUnknown : it->second;
}

}  // namespace velmora
