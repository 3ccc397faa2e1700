#include "generator/placeholder_replacer.h"

#include "generator/generator_text.h"

namespace velmora::generator {

Replacements HeaderReplacements(const HeaderValues& values) {
  return {{std::string(kLogo), values.logo},         {std::string(kCompany), values.company},
          {std::string(kBanner), values.banner},     {std::string(kTitle), values.title},
          {std::string(kFootNote), values.footnote}, {std::string(kIcp), values.icp}};
}

void ReplacePlaceholders(const FileSystem& fs, std::string_view file, const Replacements& replacements) {
  if (!fs.FileExists(file)) return;
  std::string text = fs.ReadAllText(file);
  // In a page the host runs, members' values are page text: they may never open a script block.
  const bool page = IsAspPageName(file);
  for (const auto& [from, to] : replacements) text = ReplaceAll(text, from, page ? AspPageText(to) : to);
  text += "\r\n";
  fs.WriteAllText(file, text);
}

}  // namespace velmora::generator
