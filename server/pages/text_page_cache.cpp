/*
 * Decides whether a page can be answered from memory and, if so, prepares the encoded body with
 * its headers' values. Find asks the verdict cache first and calls Build on a miss; Build loads
 * the page with its includes, lets IsTextOnly judge the parts, and stores the verdict under the
 * stamps of the files it read. A stored verdict with a null page means "run it in a worker" and is
 * kept like a positive one, while a failed load stores nothing.
 */
#include "server/pages/text_page_cache.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "server/webroot/page_policy.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string_view TrimSpace(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r\f\v");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\f\v") - first + 1);
}

bool IsVbComment(std::string_view line) {
  if (line.empty() || line.front() == '\'') return true;
  if (line.size() < 3) return false;
  const bool rem = std::tolower(static_cast<unsigned char>(line[0])) == 'r' &&
                   std::tolower(static_cast<unsigned char>(line[1])) == 'e' &&
                   std::tolower(static_cast<unsigned char>(line[2])) == 'm';
  // The word must end after Rem, so "Rem note" is a comment but "Remark = 1" is a statement.
  return rem && (line.size() == 3 || line[3] == ' ' || line[3] == '\t');
}

// A code block that does nothing when it runs: only comments and blank lines.
bool CommentsOnly(std::string_view code, ScriptLanguage language) {
  size_t start = 0;
  // The bound is inclusive so that empty code, or code ending in a newline, yields one last empty
  // line, which counts as a comment.
  while (start <= code.size()) {
    size_t end = code.find('\n', start);
    if (end == std::string_view::npos) end = code.size();
    const std::string_view line = TrimSpace(code.substr(start, end - start));
    const bool comment = language == ScriptLanguage::kVbScript ? IsVbComment(line)
                                                              : line.empty() || line.starts_with("//");
    if (!comment) return false;
    start = end + 1;
  }
  return true;
}

// An entity tag that changes with any stamp of any of the page's files.
std::string EtagOf(const std::vector<FileStamp>& files) {
  // FNV-1a over 64 bits: each value goes in byte by byte, lowest byte first, so the tag depends on
  // the order of the files too.
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash ^= (value >> (8 * i)) & 0xff;
      hash *= 1099511628211ull;
    }
  };
  for (const FileStamp& f : files) {
    mix(static_cast<uint64_t>(f.modified_ns));
    mix(static_cast<uint64_t>(f.changed_ns));
    mix(static_cast<uint64_t>(f.size));
    mix(f.device);
    mix(f.inode);
  }
  char etag[40];
  std::snprintf(etag, sizeof etag, "\"p%zx-%llx\"", files.size(), static_cast<unsigned long long>(hash));
  return etag;
}

}  // namespace

bool IsTextOnly(const PageSource& source) {
  for (const PageSource::Part& part : source.parts) {
    switch (part.segment.kind) {
      case AspSegment::Kind::kText:
        break;
      case AspSegment::Kind::kCode:
        if (!CommentsOnly(part.segment.text, source.files[part.file].language)) return false;
        break;
      case AspSegment::Kind::kExpression:
      case AspSegment::Kind::kInclude:
        return false;
    }
  }
  return true;
}

std::shared_ptr<const KeptPage> TextPageCache::Find(const fs::path& file) {
  std::shared_ptr<const Verdict> verdict = verdicts_.Find<Verdict>(file.native());
  // Only a missing verdict leads to a build; testing verdict->page instead would reload every
  // worker page on each request.
  if (!verdict) verdict = Build(file);
  return verdict ? verdict->page : nullptr;
}

std::shared_ptr<const TextPageCache::Verdict> TextPageCache::Build(const fs::path& file) {
  PageSource source;
  try {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(installation_.web_root, ec);
    const fs::path page = fs::weakly_canonical(file, ec);
    // The policy wants the path as seen from the web root: with root /srv/web, the file
    // /srv/web/a/b.asp gives "/a/b.asp". Both sides are made canonical first so that the relative
    // path compares like with like.
    PagePolicy policy = PagePolicy::ForPage("/" + page.lexically_relative(root).generic_string(),
                                            installation_.member_page_progids);
    source = LoadPageSource(installation_.web_root, file, installation_.code_page, &policy);
  } catch (const std::exception&) {
    // The worker loads it again and answers what the failure calls for; nothing is kept, as a
    // missing include leaves no stamp to notice its arrival by.
    return nullptr;
  }
  std::vector<FileStamp> stamps;
  stamps.reserve(source.files.size());
  // Moves the stamps out of the source; after this only the language of its files is still read,
  // by IsTextOnly.
  for (PageSource::File& f : source.files) stamps.push_back(std::move(f.stamp));

  auto verdict = std::make_shared<Verdict>();
  if (IsTextOnly(source)) {
    std::string text;
    for (const PageSource::Part& part : source.parts) {
      if (part.segment.kind == AspSegment::Kind::kText) text += part.segment.text;
    }
    try {
      const CodePage out = CodePage::FromName(source.code_page.charset());
      auto kept = std::make_shared<KeptPage>();
      kept->body = out.Encode(text);
      kept->content_type = "text/html; charset=" + source.code_page.charset();
      kept->code_page = source.code_page;
      kept->etag = EtagOf(stamps);
      // The change time too: a file put back with an older modification time still moves it on.
      int64_t latest_ns = 0;
      for (const FileStamp& f : stamps) latest_ns = std::max({latest_ns, f.modified_ns, f.changed_ns});
      kept->modified = static_cast<std::time_t>(latest_ns / 1000000000);
      // A body above the limit leaves the page null, as a failed encoding does, and that verdict
      // is stored below until a file changes.
      if (kept->body.size() <= kMaxKeptBytes) verdict->page = std::move(kept);
    } catch (const std::exception&) {
      // Text the charset cannot write: the worker answers the failed page.
    }
  }
  // The stamps are given away here, so the tag and the modification time have to be computed
  // before this call.
  verdicts_.Store(file.native(), std::move(stamps), verdict);
  return verdict;
}

}  // namespace velmora
