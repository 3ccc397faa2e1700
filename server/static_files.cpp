/*
 * Answers a request for one file with its content, a 304 or a 404. ServeStaticFile derives both
 * validators from one stat call and compares them with the request's headers. If the browser's
 * copy is out of date, it registers a callback that streams the file in pieces. The helpers before
 * it pick the content type, compare entity tags and convert dates.
 */
#include "server/static_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <utility>

namespace velmora {
namespace {

struct TypeEntry {
  std::string_view extension;
  std::string_view type;
};

constexpr TypeEntry kTypes[] = {
    {".html", "text/html"},
    {".htm", "text/html"},
    {".css", "text/css"},
    {".js", "application/javascript"},
    {".gif", "image/gif"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".bmp", "image/bmp"},
    {".ico", "image/x-icon"},
    {".swf", "application/x-shockwave-flash"},
    {".wml", "text/vnd.wap.wml"},
    {".wmls", "text/vnd.wap.wmlscript"},
    {".wbmp", "image/vnd.wap.wbmp"},
    {".xml", "text/xml"},
    {".mid", "audio/midi"},
    {".midi", "audio/midi"},
    {".mp3", "audio/mpeg"},
    {".txt", "text/plain"},
    {".pdf", "application/pdf"},
    {".zip", "application/zip"},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// If-None-Match is a list of entity tags or "*"; weak comparison, as GET allows.
bool MatchesEtag(std::string_view header, std::string_view etag) {
  auto strip_weak = [](std::string_view t) { return t.starts_with("W/") ? t.substr(2) : t; };
  size_t start = 0;
  // Equality is let through so that an empty last element is still looked at; start then becomes
  // size + 1 and the loop ends.
  while (start <= header.size()) {
    size_t comma = header.find(',', start);
    if (comma == std::string_view::npos) comma = header.size();
    std::string_view tag = Trim(header.substr(start, comma - start));
    if (tag == "*" || (!tag.empty() && strip_weak(tag) == strip_weak(etag))) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

std::string ContentTypeFor(const std::filesystem::path& file) {
  std::string extension = Lower(file.extension().string());
  for (const TypeEntry& entry : kTypes) {
    if (entry.extension == extension) return std::string(entry.type);
  }
  return "application/octet-stream";
}

std::string FormatHttpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  std::string s(Trim(text));
  std::tm tm{};
  const char* end = strptime(s.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // strptime returns where it stopped, so text after GMT makes the date invalid.
  if (end == nullptr || *end != '\0') return std::nullopt;
  // timegm reads the fields as UTC; mktime would shift them by the server's time zone.
  return timegm(&tm);
}

void ServeStaticFile(const httplib::Request& req, httplib::Response& res, const std::filesystem::path& file) {
  struct stat st {};
  // The provider below runs after this function has returned, so the lambda shares ownership of
  // the stream and keeps it open.
  auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
  if (!*stream || ::stat(file.c_str(), &st) != 0) {
    res.status = 404;
    return;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  const std::time_t modified = st.st_mtim.tv_sec;
  // Size and modification time in nanoseconds, both in hex: 255 bytes changed at second 1 give
  // "ff-3b9aca00".
  char etag[64];
  std::snprintf(etag, sizeof etag, "\"%zx-%llx\"", size,
                static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(st.st_mtim.tv_nsec));

  res.set_header("ETag", etag);
  res.set_header("Last-Modified", FormatHttpDate(modified));

  bool not_modified = false;
  // The entity tag takes precedence: the date is looked at only when no If-None-Match came.
  if (req.has_header("If-None-Match")) {
    not_modified = MatchesEtag(req.get_header_value("If-None-Match"), etag);
  } else if (req.has_header("If-Modified-Since")) {
    std::optional<std::time_t> since = ParseHttpDate(req.get_header_value("If-Modified-Since"));
    // Both sides are whole seconds, so a browser that sends Last-Modified back compares equal. An
    // unreadable date leaves the flag false and the file is sent.
    not_modified = since && modified <= *since;
  }
  if (not_modified) {
    res.status = 304;
    return;
  }

  res.status = 200;
  res.set_content_provider(size, ContentTypeFor(file),
                           [stream](size_t offset, size_t length, httplib::DataSink& sink) {
                             char buffer[64 * 1024];
                             // A read that ran into the end leaves the stream failed, and seekg
                             // would then not move, so the flags are cleared first.
                             stream->clear();
                             stream->seekg(static_cast<std::streamoff>(offset));
                             while (length > 0) {
                               size_t chunk = std::min(length, sizeof buffer);
                               stream->read(buffer, static_cast<std::streamsize>(chunk));
                               std::streamsize got = stream->gcount();
                               // The file ended before the announced size or could not be read;
                               // false ends the transfer.
                               if (got <= 0) return false;
                               if (!sink.write(buffer, static_cast<size_t>(got))) return false;
                               length -= static_cast<size_t>(got);
                             }
                             return true;
                           });
}

}  // namespace velmora
