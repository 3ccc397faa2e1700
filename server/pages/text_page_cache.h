// TextPageCache: the pages that write nothing but their text, kept as the bytes they write, so that
// the front answers them without a page worker (kept_page.h). The generated member sites are such
// pages: template text and the include of the site's conn.asp, which for an open site holds only a
// comment.
//
//   TextPageCache pages(installation);
//   std::shared_ptr<const KeptPage> kept = pages.Find(target.file);   // null: the page runs in a worker
//
// A page is text only when, its includes expanded (with the include rules and the powers of the page,
// page_source.h and page_policy.h), every part is literal text or a code block that holds nothing but
// comments (VBScript lines empty or starting with ' or Rem, JScript lines empty or starting with //);
// its <%@ %> directive may name the language and the code page. A page with any expression or
// statement, whose files cannot be loaded, or whose bytes pass kMaxKeptBytes runs in a worker. The
// bytes are the page's text encoded in the charset of its code page, as the page runner writes them.
//
// Both verdicts are kept with the stamps of every file the page was made from (file_value_cache.h)
// and checked on every Find, one stat per file: a change of any file (same size and time included,
// caught by the change time and inode), such as a member's lock putting the closed notice in place of
// conn.asp, is seen by the next request.
// Thread-safety: Find may be called from every event loop at once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "platform/file_value_cache.h"
#include "platform/installation.h"
#include "server/http/kept_page.h"
#include "server/pages/page_source.h"

namespace velmora {

class TextPageCache : public KeptPageSource {
 public:
  static constexpr size_t kMaxKeptBytes = 1 << 20;

  explicit TextPageCache(const Installation& installation) : installation_(installation) {}

  std::shared_ptr<const KeptPage> Find(const std::filesystem::path& file) override;

 private:
  // What was found out about one page: its kept answer, or null when it runs in a worker.
  struct Verdict {
    std::shared_ptr<const KeptPage> page;
  };

  std::shared_ptr<const Verdict> Build(const std::filesystem::path& file);

  Installation installation_;
  FileValueCache verdicts_;
};

// Whether the loaded page writes nothing but its text parts.
bool IsTextOnly(const PageSource& source);

}  // namespace velmora
