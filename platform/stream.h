// Stream: an in-memory text stream saved to a file, for the one UTF-8 file the system writes.
//
//   Stream s; s.Open(); s.SetCharset("utf-8"); s.SetPosition(s.Size());
//   s.WriteText(xml); s.SaveToFile(path, SaveOptions::kCreateOverwrite); s.Close();
//
// With charset "utf-8" the saved file starts with the byte-order mark EF BB BF. Other charsets are
// encoded through CodePage, without a mark.
// Failure: SaveToFile with kCreateNotExist on an existing file, or a failing write, throws
// velmora::Error. Thread-safety: one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/component/dispatch.h"

namespace velmora {

enum class SaveOptions { kCreateNotExist = 1, kCreateOverwrite = 2 };

class Stream : public Dispatch {
 public:
  void Open();
  void SetCharset(std::string_view charset);
  int64_t Size() const;               // bytes of the encoded text, mark included
  void SetPosition(int64_t position);  // only Size() (append) and 0 are meaningful
  void WriteText(std::string_view utf8_text);
  void SaveToFile(std::string_view path, SaveOptions options) const;
  void Close();

  std::string_view TypeName() const override { return "Stream"; }
  Variant Invoke(std::string_view name, Args& args) override;
  Variant GetProperty(std::string_view name) override;
  void SetProperty(std::string_view name, const Variant& value) override;

 private:
  std::string EncodedBytes() const;
  bool open_ = false;
  std::string charset_ = "unicode";
  std::string text_;
};

}  // namespace velmora
