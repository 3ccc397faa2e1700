// TarArchive: gzip-compressed tar archives (POSIX ustar, long names in pax "path" records) of
// regular files and folders, as the installation backup writes and reads them.
//
//   TarWriter out(CreatePrivateArchive("/srv/backup.tar.gz"));   // 0600, never an existing file
//   out.AddFolder("www", 0755, mtime);
//   out.AddFile("www/index.asp", "/srv/velmora/www/index.asp", 0644, mtime);
//   out.AddText("velmora-backup", "velmora backup 1\n", 0600, mtime);
//   out.Finish();
//
//   TarReader in("/srv/backup.tar.gz");
//   while (std::optional<TarEntry> entry = in.Next()) {
//     if (entry->kind == TarEntry::Kind::kFile) in.CopyTo("/restore/" + entry->name);
//   }
//
// The reader accepts only what the writer makes: regular files and folders with relative names
// whose parts are neither empty, "." nor "..". Links, devices and every other kind of entry, a
// name that would leave the target, a damaged header (wrong checksum) or a truncated archive throw
// velmora::Error, so a restore never writes outside its folder.
// Failure: every failure throws velmora::Error (kPathNotFound, kPermissionDenied, kFileNotFound
// for an unreadable source, kInvalidProcedureCall for a malformed archive).
// Thread-safety: one thread at a time per object.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Creates `file` for writing, readable by its owner only (0600); throws kFileAlreadyExists when it
// exists. Returns the open descriptor, which TarWriter takes.
int CreatePrivateArchive(const std::filesystem::path& file);

class TarWriter {
 public:
  // Takes ownership of `fd` (open for writing) and compresses into it.
  explicit TarWriter(int fd);
  ~TarWriter();  // an unfinished archive is closed; its contents are incomplete
  TarWriter(const TarWriter&) = delete;
  TarWriter& operator=(const TarWriter&) = delete;

  void AddFolder(std::string_view name, uint32_t mode, std::time_t mtime);
  // Streams the file's bytes; throws kFileNotFound when it cannot be read.
  void AddFile(std::string_view name, const std::filesystem::path& source, uint32_t mode, std::time_t mtime);
  // The same from an open regular file, read from its start; `fd` stays open and the caller's.
  void AddOpenFile(std::string_view name, int fd, uint32_t mode, std::time_t mtime);
  void AddText(std::string_view name, std::string_view bytes, uint32_t mode, std::time_t mtime);
  // Writes the end of the archive and closes it; throws when anything could not be written.
  void Finish();

 private:
  void WriteHeader(std::string_view name, char type, uint64_t size, uint32_t mode, std::time_t mtime);
  void Write(const void* data, size_t size);
  void Pad(uint64_t size);

  void* gz_ = nullptr;  // gzFile
};

struct TarEntry {
  enum class Kind { kFile, kFolder };
  std::string name;  // relative, "/"-separated, no trailing "/"
  Kind kind = Kind::kFile;
  uint32_t mode = 0;  // permission bits only (0777)
  uint64_t size = 0;
  std::time_t mtime = 0;
};

class TarReader {
 public:
  // Throws kFileNotFound when the archive cannot be opened.
  explicit TarReader(const std::filesystem::path& file);
  ~TarReader();
  TarReader(const TarReader&) = delete;
  TarReader& operator=(const TarReader&) = delete;

  // The next entry, or nullopt at the end of the archive. Data of the previous entry that was not
  // read is skipped.
  std::optional<TarEntry> Next();
  // The current file entry's bytes, into a new file `target` with mode `mode`.
  void CopyTo(const std::filesystem::path& target, uint32_t mode);
  // The current file entry's bytes; throws for an entry larger than `limit`.
  std::string ReadText(size_t limit);

 private:
  void ReadExact(void* data, size_t size);
  void ReadData(const std::function<void(const char*, size_t)>& sink);
  void Skip(uint64_t size);

  std::string file_;
  void* gz_ = nullptr;  // gzFile
  uint64_t left_ = 0;     // data bytes of the current entry not read yet
  uint64_t padding_ = 0;  // padding after them
};

}  // namespace velmora
