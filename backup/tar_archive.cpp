/*
 * Writes and reads gzip-compressed tar streams in 512-byte blocks through zlib. On the writing
 * side an entry is a header block, its data and zeros up to the next block, all passing through
 * Write; Finish adds the end mark and has to come last, since the destructor only closes. On the
 * reading side Next checks a header and notes how many data and padding bytes follow it. ReadData
 * uses up the data count, and the following Next skips whatever is left.
 */
#include "backup/tar_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/error.h"

namespace velmora {
namespace {

constexpr size_t kBlock = 512;
constexpr size_t kChunk = 64 * 1024;
// A pax record longer than this is no name of ours.
constexpr uint64_t kMaxPaxBytes = 64 * 1024;

gzFile Gz(void* handle) { return static_cast<gzFile>(handle); }

[[noreturn]] void Malformed(const std::string& file, const std::string& what) {
  throw Error(err::kInvalidProcedureCall, "the archive " + file + " is not a backup this program can read: " + what);
}

// Fills the digits from the right and leaves leading zeros: 0644 in a field of 8 becomes "0000644"
// and a NUL. Bits left over after the last digit throw instead of being cut off. A 12-byte field
// has 11 digits, so a size must stay below 8 GiB.
void PutOctal(char* field, size_t width, uint64_t value) {
  // width includes the terminating NUL.
  std::string digits(width - 1, '0');
  for (size_t i = width - 1; i-- > 0 && value != 0; value >>= 3) digits[i] = static_cast<char>('0' + (value & 7));
  if (value != 0) throw Error(err::kOverflow, "a value does not fit the archive's header");
  std::memcpy(field, digits.data(), width - 1);
  field[width - 1] = '\0';
}

// Accepts leading spaces, octal digits and then nothing but NULs or spaces. A field without digits
// gives nullopt, not 0, so that a blank field is not taken for a number.
std::optional<uint64_t> GetOctal(const char* field, size_t width) {
  uint64_t value = 0;
  size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  bool any = false;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Below 2^60 one more octal digit keeps the value under 2^63, so the multiplication cannot
    // wrap.
    if (value >> 60) return std::nullopt;
    value = value * 8 + static_cast<uint64_t>(field[i] - '0');
    any = true;
  }
  for (; i < width; ++i) {
    if (field[i] != '\0' && field[i] != ' ') return std::nullopt;
  }
  if (!any) return std::nullopt;
  return value;
}

// The checksum field itself, bytes 148 to 155, counts as eight spaces. That lets the writer sum
// the block before the field is filled and the reader get the same number afterwards.
uint32_t Checksum(const std::array<char, kBlock>& block) {
  uint32_t sum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    sum += (i >= 148 && i < 156) ? static_cast<uint32_t>(' ') : static_cast<unsigned char>(block[i]);
  }
  return sum;
}

// A name is kept only when it stays below the folder it is restored into.
bool SafeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.size() > 4096) return false;
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  // The comparison is <= so that a trailing slash is seen: "a/" has a second, empty part starting
  // at position 2, and the name is refused.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Splits a name into the ustar prefix and name fields; false when it does not fit.
bool SplitUstarName(std::string_view name, std::string_view& prefix, std::string_view& rest) {
  if (name.size() <= 100) {
    prefix = {};
    rest = name;
    return true;
  }
  for (size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
    // The first slash that leaves at most 155 bytes before it and 1 to 100 after it wins. For a
    // 130-byte name with slashes at 20 and 60, the first leaves 109 bytes and fails; the second
    // gives a prefix of 60 and a rest of 69. The slash is not stored; Next puts it back.
    if (slash <= 155 && name.size() - slash - 1 <= 100 && slash + 1 < name.size()) {
      prefix = name.substr(0, slash);
      rest = name.substr(slash + 1);
      return true;
    }
  }
  return false;
}

}  // namespace

int CreatePrivateArchive(const std::filesystem::path& file) {
  // O_EXCL makes the test for an existing file and the creation one step, so no other process can
  // slip a file in between.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) throw Error(err::kFileAlreadyExists, file.string() + " already exists");
    throw Error(err::kPermissionDenied, "cannot create " + file.string() + ": " + std::strerror(errno));
  }
  // The umask may have taken bits away, never added any; the archive holds the installation's secrets.
  ::fchmod(fd, 0600);
  return fd;
}

TarWriter::TarWriter(int fd) {
  // Once gzdopen succeeds, gzclose closes the descriptor too. Only the failure path closes it by
  // hand, as the destructor does not run for a constructor that throws.
  gz_ = gzdopen(fd, "wb6");
  if (gz_ == nullptr) {
    ::close(fd);
    throw Error(err::kOutOfMemory, "cannot start the archive's compression");
  }
}

TarWriter::~TarWriter() {
  if (gz_ != nullptr) gzclose(Gz(gz_));
}

void TarWriter::Write(const void* data, size_t size) {
  if (gz_ == nullptr) throw Error(err::kInvalidProcedureCall, "the archive is already finished");
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // gzwrite takes an unsigned length, so larger data goes out in chunks that fit one.
    unsigned part = static_cast<unsigned>(std::min<size_t>(size, kChunk));
    int written = gzwrite(Gz(gz_), bytes, part);
    if (written <= 0) {
      int code = 0;
      const char* message = gzerror(Gz(gz_), &code);
      throw Error(err::kPermissionDenied,
                  std::string("writing the archive failed: ") + (code == Z_ERRNO ? std::strerror(errno) : message));
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
}

void TarWriter::Pad(uint64_t size) {
  static const char kZeros[kBlock] = {};
  // 1000 bytes leave a rest of 488 and get 24 zeros; a multiple of 512 gets none.
  if (size_t rest = size % kBlock; rest != 0) Write(kZeros, kBlock - rest);
}

void TarWriter::WriteHeader(std::string_view name, char type, uint64_t size, uint32_t mode, std::time_t mtime) {
  std::string_view prefix;
  std::string_view rest;
  if (!SplitUstarName(name, prefix, rest)) {
    // A pax extended header carries the long name; the ustar fields hold a shortened one.
    std::string record = " path=" + std::string(name) + "\n";
    // The length at the front of a pax record counts its own digits, so it is raised until it
    // agrees with itself. A 200-byte name gives a record of 207 bytes and a length of 210. A
    // record of 998 bytes goes to 1001 and, now with four digits, to 1002.
    size_t length = record.size();
    while (std::to_string(length).size() + record.size() != length) length = std::to_string(length).size() + record.size();
    record = std::to_string(length) + record;
    // This recursion goes one level deep, because "PaxHeader" fits the name field. The 'x' header
    // describes the entry whose header follows, so nothing may be written between the two.
    WriteHeader("PaxHeader", 'x', record.size(), 0644, mtime);
    Write(record.data(), record.size());
    Pad(record.size());
    // Only the last 100 bytes go into the plain name field; Next prefers the pax path to it.
    rest = name.substr(name.size() - std::min<size_t>(name.size(), 100));
    prefix = {};
  }
  std::array<char, kBlock> block{};
  if (!rest.empty()) std::memcpy(block.data(), rest.data(), rest.size());
  PutOctal(block.data() + 100, 8, mode & 07777);
  PutOctal(block.data() + 108, 8, 0);  // uid
  PutOctal(block.data() + 116, 8, 0);  // gid
  PutOctal(block.data() + 124, 12, size);
  // The octal field has no sign, so a time before 1970 is stored as 0; cast as it is, it would be
  // too large for PutOctal.
  PutOctal(block.data() + 136, 12, static_cast<uint64_t>(std::max<std::time_t>(mtime, 0)));
  block[156] = type;
  std::memcpy(block.data() + 257, "ustar", 6);
  std::memcpy(block.data() + 263, "00", 2);
  if (!prefix.empty()) std::memcpy(block.data() + 345, prefix.data(), prefix.size());
  // The sum has to come after the other fields are set. Six digits and a NUL fill bytes 148 to 154
  // and a space follows. The largest possible sum, 512 times 255 or 130560, fits six octal digits.
  PutOctal(block.data() + 148, 7, Checksum(block));
  block[155] = ' ';
  Write(block.data(), block.size());
}

void TarWriter::AddFolder(std::string_view name, uint32_t mode, std::time_t mtime) {
  WriteHeader(std::string(name) + "/", '5', 0, mode, mtime);
}

void TarWriter::AddFile(std::string_view name, const std::filesystem::path& source, uint32_t mode,
                        std::time_t mtime) {
  int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(err::kFileNotFound, "cannot read " + source.string() + ": " + std::strerror(errno));
  try {
    AddOpenFile(name, fd, mode, mtime);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

void TarWriter::AddOpenFile(std::string_view name, int fd, uint32_t mode, std::time_t mtime) {
  const std::string what(name);
  struct stat info {};
  // The header needs the size before any data is read, and st_size gives the number of bytes to
  // read only for a regular file.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    throw Error(err::kFileNotFound, "cannot read the file for " + what + ": not a regular file");
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    throw Error(err::kFileNotFound, "cannot read the file for " + what + ": " + std::strerror(errno));
  }
  // The size in the header is the one read now; a file that changes meanwhile is cut or padded to it.
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  WriteHeader(name, '0', size, mode, mtime);
  std::string buffer(kChunk, '\0');
  uint64_t left = size;
  while (left > 0) {
    ssize_t n = ::read(fd, buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, kChunk)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error(err::kFileNotFound, "cannot read the file for " + what + ": " + std::strerror(errno));
    // The file ended before the size its header announces. Zeros take the place of the missing
    // bytes, a chunk per turn, because a shorter body would make the reader take the next header
    // for data.
    if (n == 0) {
      std::fill(buffer.begin(), buffer.end(), '\0');
      n = static_cast<ssize_t>(std::min<uint64_t>(left, kChunk));
    }
    Write(buffer.data(), static_cast<size_t>(n));
    left -= static_cast<uint64_t>(n);
  }
  Pad(size);
}

void TarWriter::AddText(std::string_view name, std::string_view bytes, uint32_t mode, std::time_t mtime) {
  WriteHeader(name, '0', bytes.size(), mode, mtime);
  Write(bytes.data(), bytes.size());
  Pad(bytes.size());
}

void TarWriter::Finish() {
  static const char kZeros[2 * kBlock] = {};
  // Two zero blocks mark the end of a tar archive.
  Write(kZeros, sizeof kZeros);
  int result = gzclose(Gz(gz_));
  // gzclose frees the handle even when it fails, so the pointer is cleared before the result is
  // judged; otherwise the destructor would close it a second time. The result matters because the
  // last compressed bytes are written only during the close.
  gz_ = nullptr;
  if (result != Z_OK) throw Error(err::kPermissionDenied, "writing the archive failed when closing it");
}

TarReader::TarReader(const std::filesystem::path& file) : file_(file.string()) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(err::kFileNotFound, "cannot read " + file_ + ": " + std::strerror(errno));
  gz_ = gzdopen(fd, "rb");
  if (gz_ == nullptr) {
    ::close(fd);
    throw Error(err::kOutOfMemory, "cannot start reading " + file_);
  }
}

TarReader::~TarReader() {
  if (gz_ != nullptr) gzclose(Gz(gz_));
}

// Returns only with the full count: gzread may deliver less than asked, and an end of data before
// that is an error, not a short read.
void TarReader::ReadExact(void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    int n = gzread(Gz(gz_), bytes, static_cast<unsigned>(std::min<size_t>(size, kChunk)));
    if (n < 0) {
      int code = 0;
      Malformed(file_, gzerror(Gz(gz_), &code));
    }
    if (n == 0) Malformed(file_, "it ends early");
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// Reads the bytes and drops them, so an archive that breaks off inside a skipped part is noticed.
void TarReader::Skip(uint64_t size) {
  std::string buffer(kChunk, '\0');
  while (size > 0) {
    size_t part = static_cast<size_t>(std::min<uint64_t>(size, kChunk));
    ReadExact(buffer.data(), part);
    size -= part;
  }
}

std::optional<TarEntry> TarReader::Next() {
  Skip(left_ + padding_);
  left_ = padding_ = 0;
  // Lives for one call, so a long name applies to the entry right after its extended header and to
  // no later one.
  std::optional<std::string> long_name;
  for (;;) {
    std::array<char, kBlock> block{};
    ReadExact(block.data(), block.size());
    // The first zero block already ends the archive. This test must precede the checksum, since a
    // zero block has no digits in that field and would count as damaged.
    if (std::all_of(block.begin(), block.end(), [](char c) { return c == '\0'; })) return std::nullopt;
    std::optional<uint64_t> stored_sum = GetOctal(block.data() + 148, 8);
    if (!stored_sum || *stored_sum != Checksum(block)) Malformed(file_, "a header's checksum is wrong");
    std::optional<uint64_t> size = GetOctal(block.data() + 124, 12);
    std::optional<uint64_t> mode = GetOctal(block.data() + 100, 8);
    std::optional<uint64_t> mtime = GetOctal(block.data() + 136, 12);
    if (!size || !mode || !mtime) Malformed(file_, "a header holds no number where one belongs");
    const char type = block[156];
    if (type == 'x') {
      // Checked before the allocation, because the size comes from the archive.
      if (*size > kMaxPaxBytes) Malformed(file_, "an extended header is too long");
      std::string records(static_cast<size_t>(*size), '\0');
      ReadExact(records.data(), records.size());
      Skip((kBlock - *size % kBlock) % kBlock);
      // Records: "<length> <key>=<value>\n"; only the name is taken.
      for (size_t at = 0; at < records.size();) {
        size_t space = records.find(' ', at);
        if (space == std::string::npos) Malformed(file_, "an extended header is damaged");
        size_t length = 0;
        try {
          length = std::stoul(records.substr(at, space - at));
        } catch (...) {
          Malformed(file_, "an extended header is damaged");
        }
        if (length == 0 || at + length > records.size()) Malformed(file_, "an extended header is damaged");
        // Cuts off the digits, the space and the final newline. In "210 path=..." the space is at
        // 3, so 205 bytes are taken from position 4: "path=" and a name of 200.
        std::string record = records.substr(space + 1, at + length - space - 2);
        if (record.starts_with("path=")) long_name = record.substr(5);
        at += length;
      }
      continue;
    }
    TarEntry entry;
    if (long_name) {
      entry.name = *long_name;
    } else {
      // A full ustar field has no terminating NUL, so the length is bounded by the field's width.
      std::string prefix(block.data() + 345, strnlen(block.data() + 345, 155));
      std::string name(block.data(), strnlen(block.data(), 100));
      entry.name = prefix.empty() ? name : prefix + "/" + name;
    }
    if (type == '0' || type == '\0') {
      entry.kind = TarEntry::Kind::kFile;
    } else if (type == '5') {
      entry.kind = TarEntry::Kind::kFolder;
      while (!entry.name.empty() && entry.name.back() == '/') entry.name.pop_back();
    } else {
      Malformed(file_, "\"" + entry.name + "\" is neither a file nor a folder");
    }
    // Runs after the folder's trailing slashes are gone, as SafeName refuses an empty last part.
    if (!SafeName(entry.name)) Malformed(file_, "the name \"" + entry.name + "\" would leave the target folder");
    entry.mode = static_cast<uint32_t>(*mode & 0777);
    entry.size = entry.kind == TarEntry::Kind::kFile ? *size : 0;
    entry.mtime = static_cast<std::time_t>(*mtime);
    left_ = entry.size;
    // The outer modulo turns a full block into none: 1024 bytes need 0, not 512.
    padding_ = (kBlock - left_ % kBlock) % kBlock;
    return entry;
  }
}

void TarReader::ReadData(const std::function<void(const char*, size_t)>& sink) {
  std::string buffer(kChunk, '\0');
  while (left_ > 0) {
    size_t part = static_cast<size_t>(std::min<uint64_t>(left_, kChunk));
    ReadExact(buffer.data(), part);
    // Lowered before the sink runs, so the count still matches the stream's position if the sink
    // throws.
    left_ -= part;
    sink(buffer.data(), part);
  }
}

void TarReader::CopyTo(const std::filesystem::path& target, uint32_t mode) {
  // Created for the owner only; the wanted mode is set once all the data is written, so nobody
  // else can open a half-written file. An existing file or link at the target makes the open fail.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw Error(err::kPermissionDenied, "cannot create " + target.string() + ": " + std::strerror(errno));
  try {
    ReadData([&](const char* data, size_t size) {
      while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Error(err::kPermissionDenied, "cannot write " + target.string() + ": " + std::strerror(errno));
        data += n;
        size -= static_cast<size_t>(n);
      }
    });
    if (::fchmod(fd, mode & 0777) != 0 || ::close(fd) != 0) {
      fd = -1;
      throw Error(err::kPermissionDenied, "cannot finish " + target.string() + ": " + std::strerror(errno));
    }
  } catch (...) {
    if (fd >= 0) ::close(fd);
    throw;
  }
}

std::string TarReader::ReadText(size_t limit) {
  // Judged by the header's size, before any of the data is read into memory.
  if (left_ > limit) Malformed(file_, "an entry is larger than expected");
  std::string text;
  ReadData([&](const char* data, size_t size) { text.append(data, size); });
  return text;
}

}  // namespace velmora
