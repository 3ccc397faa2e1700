/*
 * Hands out a file's text or collects output for a file, with the content held in memory either
 * way. ForReading takes text that is already UTF-8. ForWriting encodes each piece as Write
 * receives it, and the file is replaced only by Close, which the destructor calls if nobody did.
 * writing_ fixes the direction when the stream is made and closed_ ends its use; the read and
 * write methods test both. Scripts call the same methods by name through Invoke.
 */
#include "platform/text_stream.h"

#include "platform/error.h"
#include "platform/file_io.h"

namespace velmora {
namespace {

constexpr const char* kSource = "TextStream";

}  // namespace

std::unique_ptr<TextStream> TextStream::ForReading(std::string path, std::string utf8_text) {
  std::unique_ptr<TextStream> stream(new TextStream());
  stream->path_ = std::move(path);
  stream->text_ = std::move(utf8_text);
  return stream;
}

std::unique_ptr<TextStream> TextStream::ForWriting(std::string path, CodePage code_page,
                                                   std::string initial_text) {
  std::unique_ptr<TextStream> stream(new TextStream());
  stream->path_ = std::move(path);
  // The code page and the mode must be set before Write, which encodes with the one and refuses
  // without the other.
  stream->code_page_ = std::move(code_page);
  stream->writing_ = true;
  stream->Write(initial_text);
  return stream;
}

TextStream::~TextStream() {
  if (writing_ && !closed_) {
    try {
      Close();
    } catch (...) {
      // Nothing can be reported from here; the target keeps its previous content.
    }
  }
}

std::string TextStream::ReadAll() {
  if (closed_) throw Error(err::kInvalidProcedureCall, "The text stream of " + path_ + " is closed", kSource);
  if (writing_)
    throw Error(err::kInvalidProcedureCall, "Bad file mode: " + path_ + " is open for writing", kSource);
  // At the end of the text this gives an empty string, where ReadLine throws.
  std::string rest = text_.substr(read_pos_);
  read_pos_ = text_.size();
  return rest;
}

std::string TextStream::ReadLine() {
  if (closed_) throw Error(err::kInvalidProcedureCall, "The text stream of " + path_ + " is closed", kSource);
  if (writing_)
    throw Error(err::kInvalidProcedureCall, "Bad file mode: " + path_ + " is open for writing", kSource);
  if (read_pos_ >= text_.size()) {
    throw Error(err::kInvalidProcedureCall, "Input past end of file: " + path_, kSource);
  }
  size_t end = text_.find('\n', read_pos_);
  // next lies past the line break, while end drops a '\r' before it. In "a\r\nb" the first call
  // finds end 2 and next 3, moves end back to 1 and returns "a"; the second finds no '\n' and
  // returns "b".
  const size_t next = end == std::string::npos ? text_.size() : end + 1;
  if (end == std::string::npos) end = text_.size();
  if (end > read_pos_ && text_[end - 1] == '\r') --end;
  std::string line = text_.substr(read_pos_, end - read_pos_);
  read_pos_ = next;
  return line;
}

bool TextStream::AtEndOfStream() const { return writing_ || closed_ || read_pos_ >= text_.size(); }

void TextStream::Write(std::string_view text) {
  if (closed_) throw Error(err::kInvalidProcedureCall, "The text stream of " + path_ + " is closed", kSource);
  if (!writing_)
    throw Error(err::kInvalidProcedureCall, "Bad file mode: " + path_ + " is open for reading", kSource);
  try {
    // Encode runs before anything is appended, so a piece it refuses leaves bytes_ as it was.
    bytes_ += code_page_.Encode(text);
  } catch (const Error& e) {
    throw Error(e.number(), path_ + ": " + e.description(), kSource);
  }
}

void TextStream::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void TextStream::Close() {
  if (closed_) return;
  // Set before the write, so that after a failed one neither a second Close nor the destructor
  // tries again.
  closed_ = true;
  if (writing_) {
    std::string bytes = std::move(bytes_);
    bytes_.clear();
    file_io::WriteFileReplacing(path_, bytes);
  }
  text_.clear();
}

Variant TextStream::Invoke(std::string_view name, Args& args) {
  if (EqualsIgnoreCase(name, "ReadAll")) return Variant(ReadAll());
  if (EqualsIgnoreCase(name, "ReadLine")) return Variant(ReadLine());
  if (EqualsIgnoreCase(name, "Write")) {
    Write(Arg(args, 0).ToText());
    return Variant();
  }
  if (EqualsIgnoreCase(name, "WriteLine")) {
    // Without an argument only the line break is written.
    WriteLine(args.empty() ? std::string() : args[0].ToText());
    return Variant();
  }
  if (EqualsIgnoreCase(name, "WriteBlankLines")) {
    const int32_t lines = Arg(args, 0).ToLong();
    // A count of zero or less writes nothing.
    for (int32_t i = 0; i < lines; ++i) Write("\r\n");
    return Variant();
  }
  if (EqualsIgnoreCase(name, "Close")) {
    Close();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "AtEndOfStream")) return Variant(AtEndOfStream());
  ThrowUnknown(name);
}

Variant TextStream::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "AtEndOfStream")) return Variant(AtEndOfStream());
  ThrowUnknown(name);
}

}  // namespace velmora
