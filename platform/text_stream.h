// TextStream: a text file opened by FileSystem, read or written in its code page.
//
// Writing streams encode each piece as it is written (a character the code page cannot hold fails
// that Write) and write the whole file on Close, or on destruction when not closed, through a
// temporary file renamed over the target, so a failure never leaves a half-written file.
//
//   auto out = fs.OpenTextFile(path, IoMode::kForWriting);
//   out->WriteLine("<%"); out->Write(text); out->Close();   // the file now holds the new text
//
// Failure: ReadAll on a writing stream, writes on a reading one, use after Close, or a failing disk
// write throw velmora::Error (kInvalidProcedureCall for misuse, the file errors of FileSystem for
// the disk). A failure while a stream is destroyed unclosed cannot be reported and loses the text:
// call Close to learn the outcome. Thread-safety: one thread.
#pragma once

#include <memory>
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
  static std::unique_ptr<TextStream> ForWriting(std::string path, CodePage code_page,
                                                std::string initial_text = "");
  ~TextStream() override;

  std::string ReadAll();   // the rest of the text ("" at the end)
  std::string ReadLine();  // up to the next line end (LF or CR LF), which is dropped
  bool AtEndOfStream() const;
  void Write(std::string_view text);
  void WriteLine(std::string_view text);  // text and CR LF
  void Close();

  // For page scripts: ReadAll, ReadLine, Write, WriteLine, WriteBlankLines, Close; AtEndOfStream.
  std::string_view TypeName() const override { return "TextStream"; }
  Variant Invoke(std::string_view name, Args& args) override;
  Variant GetProperty(std::string_view name) override;

 private:
  TextStream() = default;
  std::string path_;
  CodePage code_page_;
  std::string text_;   // reading: the decoded text
  std::string bytes_;  // writing: the encoded text so far
  size_t read_pos_ = 0;
  bool writing_ = false;
  bool closed_ = false;
};

}  // namespace velmora
