// Stream: an in-memory text stream saved to a file, for the one UTF-8 file the system writes.
//
//   Stream s; s.Open(); s.SetCharset("utf-8"); s.SetPosition(s.Size());
//   s.WriteText(xml); s.SaveToFile(path, SaveOptions::kCreateOverwrite); s.Close();
//
// With charset "utf-8" the saved file starts with the byte-order mark EF BB BF; with "unicode" (the
// initial charset) it starts with FF FE and holds UTF-16LE. Other charsets are encoded through
// CodePage, without a mark. Position is Size() (writing appends) or 0 (the next WriteText replaces
// the text). SaveToFile matches the names along the path without regard to letter case and replaces
// the file in one step (temporary file, then rename).
// Failure: use of a stream that is not open (kOperationOnClosed), an unknown charset or a text it
// cannot hold (kTypeMismatch), another position (kInvalidProcedureCall), SaveToFile with
// kCreateNotExist on an existing file (kFileAlreadyExists), a missing folder (kPathNotFound) or a
// failing write throw velmora::Error. Thread-safety: one thread.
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
  int64_t Size() const;  // bytes of the encoded text, mark included
  int64_t Position() const;
  void SetPosition(int64_t position);  // Size() (append) or 0 (replace)
  void WriteText(std::string_view utf8_text);
  void SaveToFile(std::string_view path, SaveOptions options) const;
  void Close();

  // For page scripts: Open, WriteText, SaveToFile(path[, options]), Close; Charset, Position, Size.
  std::string_view TypeName() const override { return "Stream"; }
  Variant Invoke(std::string_view name, Args& args) override;
  Variant GetProperty(std::string_view name) override;
  void SetProperty(std::string_view name, const Variant& value) override;

 private:
  std::string EncodedBytes() const;
  bool open_ = false;
  std::string charset_ = "unicode";
  std::string text_;
  bool rewound_ = false;  // Position was set to 0: the next WriteText replaces the text
  bool written_ = false;  // WriteText ran: the mark is saved even when the text is empty
};

}  // namespace velmora
