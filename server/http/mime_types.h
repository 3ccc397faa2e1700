// MimeTypes: the content type of a static file by its extension, from the system's table
// (/etc/mime.types) with the mobile types the sites rely on (.wml, .wmls, .wbmp) always present.
//
//   MimeTypes types = MimeTypes::Load();                 // reads /etc/mime.types once
//   types.For("logo.wbmp") == "image/vnd.wap.wbmp"
//   types.For("x.unknown") == "application/octet-stream"
//
// Extensions match without regard to letter case. Where the system table is missing, a small built-in
// table of common web types stands in for it.
// Failure: never throws for a missing or malformed table. Thread-safety: immutable after Load.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora {

class MimeTypes {
 public:
  static MimeTypes Load(const std::filesystem::path& table = "/etc/mime.types");

  // The content type for a file name; "application/octet-stream" for unknown extensions.
  const std::string& For(const std::filesystem::path& file) const;

 private:
  std::unordered_map<std::string, std::string> by_extension_;  // lower-case extension without the dot
};

}  // namespace velmora
