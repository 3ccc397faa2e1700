// TextStream: a text file opened by FileSystem, read or written in its code page.
//
// Writing streams collect the text and write the encoded file on Close (or destruction), so a text
// that cannot be encoded leaves the previous file untouched instead of half-written.
//
// Failure: ReadAll on a writing stream, writes on a reading one, or a failing disk write throw
// velmora::Error. Thread-safety: one thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/component/dispatch.h"

namespace velmora {

class TextStream : public Dispatch {
 public:
  // Reading stream over already-decoded text.
  static std::unique_ptr<TextStream> ForReading(std::string path, std::string utf8_text);
  // Writing stream; append keeps the file's existing text first.
  static std::unique_ptr<TextStream> ForWriting(std::string path, CodePage code_page, std::string initial_text = "");
  ~TextStream() override;

  std::string ReadAll();
  void Write(std::string_view text);
  void WriteLine(std::string_view text);  // text and CR LF
  void Close();

  std::string_view TypeName() const override { return "TextStream"; }
  Variant Invoke(std::string_view name, Args& args) override;
  Variant GetProperty(std::string_view name) override;

 private:
  TextStream() = default;
  std::string path_;
  CodePage code_page_;
  std::string text_;
  size_t read_pos_ = 0;
  bool writing_ = false;
  bool closed_ = false;
};

}  // namespace velmora
