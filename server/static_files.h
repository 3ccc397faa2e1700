// Static files: content types by extension and the sending of a file with validators, so that a
// browser's conditional GET (If-None-Match / If-Modified-Since) is answered with 304 Not Modified.
//
//   ContentTypeFor("logo.wbmp") == "image/vnd.wap.wbmp"
//   ServeStaticFile(req, res, "/srv/velmora/www/Templet/blue/style.css");
//
// The caller has already checked that the file may be served (see WebPathResolver).
// Failure: a file that cannot be read gives 404. Thread-safety: stateless.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

namespace velmora {

// The content type for a file name; "application/octet-stream" for unknown extensions.
std::string ContentTypeFor(const std::filesystem::path& file);

void ServeStaticFile(const httplib::Request& req, httplib::Response& res, const std::filesystem::path& file);

// HTTP dates (RFC 1123, GMT).
std::string FormatHttpDate(std::time_t t);
std::optional<std::time_t> ParseHttpDate(std::string_view text);

}  // namespace velmora
