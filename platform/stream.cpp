/*
 * Collects UTF-8 text in memory and turns it into bytes of the chosen charset only when a size is
 * needed or the text is saved. Open starts an empty text, WriteText appends to it or, after a
 * rewind, replaces it, and SaveToFile writes the encoded whole without closing the stream. Size,
 * Position and saving share EncodedBytes, so they agree on the byte count. Scripts reach the same
 * methods by name through Invoke, GetProperty and SetProperty.
 */
#include "platform/stream.h"

#include "platform/code_page.h"
#include "platform/error.h"
#include "platform/file_io.h"

namespace velmora {
namespace {

constexpr const char* kSource = "Stream";

bool IsUnicodeName(std::string_view charset) {
  return EqualsIgnoreCase(charset, "unicode") || EqualsIgnoreCase(charset, "utf-16") ||
         EqualsIgnoreCase(charset, "utf-16le");
}

bool IsUtf8Name(std::string_view charset) {
  return EqualsIgnoreCase(charset, "utf-8") || EqualsIgnoreCase(charset, "utf8");
}

}  // namespace

// Also restarts a stream that is already open, dropping its text. The charset is kept, so it can
// be chosen before or after Open.
void Stream::Open() {
  open_ = true;
  text_.clear();
  rewound_ = false;
  written_ = false;
}

void Stream::SetCharset(std::string_view charset) {
  // Refuse a name no conversion knows now rather than when saving.
  if (!IsUnicodeName(charset) && !IsUtf8Name(charset)) CodePage::FromName(charset);
  charset_ = std::string(charset);
}

// The text stays UTF-8 and is encoded afresh on each call, so a new charset applies to text
// already written. "abc" gives 6 bytes as "utf-8" (3 for the mark) and 8 as "unicode" (2 for the
// mark, 2 for each letter).
std::string Stream::EncodedBytes() const {
  if (text_.empty() && !written_) return "";
  if (IsUtf8Name(charset_)) {
    if (!IsValidUtf8(text_)) throw Error(err::kTypeMismatch, "The stream's text is not valid UTF-8", kSource);
    return "\xEF\xBB\xBF" + text_;
  }
  if (IsUnicodeName(charset_)) return "\xFF\xFE" + CodePage::FromName("UTF-16LE").Encode(text_);
  return CodePage::FromName(charset_).Encode(text_);
}

int64_t Stream::Size() const {
  if (!open_)
    throw Error(err::kOperationOnClosed, "Operation is not allowed when the stream is closed", kSource);
  return static_cast<int64_t>(EncodedBytes().size());
}

int64_t Stream::Position() const {
  if (!open_)
    throw Error(err::kOperationOnClosed, "Operation is not allowed when the stream is closed", kSource);
  return rewound_ ? 0 : Size();
}

void Stream::SetPosition(int64_t position) {
  // Size() also refuses a closed stream. The end is compared first, so while nothing has been
  // written position 0 is the end and sets no rewind.
  const int64_t size = Size();
  if (position == size) {
    rewound_ = false;
  } else if (position == 0) {
    // Only the flag changes: Size and SaveToFile still see the old text until the next WriteText.
    rewound_ = true;
  } else {
    throw Error(err::kInvalidProcedureCall,
                "Stream position " + std::to_string(position) + " is neither 0 nor the end (" +
                    std::to_string(size) + ")",
                kSource);
  }
}

void Stream::WriteText(std::string_view utf8_text) {
  if (!open_)
    throw Error(err::kOperationOnClosed, "Operation is not allowed when the stream is closed", kSource);
  if (!IsValidUtf8(utf8_text))
    throw Error(err::kTypeMismatch, "Text written to the stream is not valid UTF-8", kSource);
  // The old text is dropped only after the new text has passed the checks, so a refused write
  // leaves the stream as it was.
  if (rewound_) {
    text_.clear();
    rewound_ = false;
  }
  text_ += utf8_text;
  written_ = true;
}

void Stream::SaveToFile(std::string_view path, SaveOptions options) const {
  if (!open_)
    throw Error(err::kOperationOnClosed, "Operation is not allowed when the stream is closed", kSource);
  const std::string file = file_io::ResolvePath(path);
  if (file.empty()) throw Error(err::kPathNotFound, "Path not found: empty file name", kSource);
  if (options == SaveOptions::kCreateNotExist && file_io::StatNoFollow(file)) {
    throw Error(err::kFileAlreadyExists, "File already exists: " + file, kSource);
  }
  std::string bytes;
  // Encoding comes before the file is written, so a failure here leaves an existing file
  // unchanged. The error keeps its number and gains the file name.
  try {
    bytes = EncodedBytes();
  } catch (const Error& e) {
    throw Error(e.number(), file + ": " + e.description(), kSource);
  }
  file_io::WriteFileReplacing(file, bytes);
}

void Stream::Close() {
  if (!open_)
    throw Error(err::kOperationOnClosed, "Operation is not allowed when the stream is closed", kSource);
  open_ = false;
  text_.clear();
  rewound_ = false;
  written_ = false;
}

Variant Stream::Invoke(std::string_view name, Args& args) {
  if (EqualsIgnoreCase(name, "Open")) {
    Open();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "WriteText")) {
    WriteText(Arg(args, 0).ToText());
    return Variant();
  }
  if (EqualsIgnoreCase(name, "SaveToFile")) {
    // A missing or empty option counts as 1, which refuses an existing file.
    const int32_t option = args.size() > 1 && !args[1].IsEmpty() ? args[1].ToLong() : 1;
    if (option != 1 && option != 2) {
      throw Error(err::kInvalidProcedureCall, "SaveToFile: invalid option " + std::to_string(option),
                  kSource);
    }
    SaveToFile(Arg(args, 0).ToText(), static_cast<SaveOptions>(option));
    return Variant();
  }
  if (EqualsIgnoreCase(name, "Close")) {
    Close();
    return Variant();
  }
  // A name that is no method is tried as a property, so Size can be read in call form too.
  return GetProperty(name);
}

Variant Stream::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "Charset")) return Variant(charset_);
  if (EqualsIgnoreCase(name, "Size")) return Variant::FromInt64(Size());
  if (EqualsIgnoreCase(name, "Position")) return Variant::FromInt64(Position());
  if (EqualsIgnoreCase(name, "State")) return Variant(static_cast<int32_t>(open_ ? 1 : 0));
  ThrowUnknown(name);
}

void Stream::SetProperty(std::string_view name, const Variant& value) {
  if (EqualsIgnoreCase(name, "Charset")) {
    SetCharset(value.ToText());
  } else if (EqualsIgnoreCase(name, "Position")) {
    SetPosition(value.ToLong());
  } else {
    ThrowUnknown(name);
  }
}

}  // namespace velmora
