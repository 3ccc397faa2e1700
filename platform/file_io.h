// File access shared by FileSystem, TextStream and Stream: path resolution without regard to letter
// case, whole-file reads, and writes that replace a file in one step.
//
//   std::string p = file_io::ResolvePath("/srv/www/Templet/Blue\\Index.htm");  //
//   ".../templet/blue/index.htm" file_io::WriteFileReplacing(p, bytes);   // temporary file in the same
//   folder, then rename
//
// Writes never leave a half-written file: the bytes go to a temporary file beside the target, which
// is renamed over the target only when complete; on failure the temporary file is removed and the
// target keeps its old content.
// Failure: throws velmora::Error (kFileNotFound, kPathNotFound, kPermissionDenied, kDeviceIoError)
// with a description naming the path. Thread-safety: no state; the disk is shared.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::file_io {

// A read or write the disk refused for a reason other than access or a missing path (disk full, I/O).
inline constexpr int32_t kDeviceIoError = 57;

// "\" becomes "/", repeated separators collapse, a trailing separator is dropped (except for "/").
std::string NormalizePath(std::string_view path);

// The existing path whose names match without regard to ASCII letter case, taking the exact name
// when it exists and else the first match in byte order; from the first name that matches nothing,
// the rest stays as given. The result is normalised.
std::string ResolvePath(std::string_view path);

// Folder part and last name of a normalised path ("/a/b" -> "/a", "b"; "b" -> "", "b").
std::string ParentOf(const std::string& path);
std::string NameOf(const std::string& path);
// Joins with one "/".
std::string JoinPath(const std::string& folder, std::string_view name);

// lstat of the path, or nullopt when nothing is there.
std::optional<struct stat> StatNoFollow(const std::string& path);
// stat of the path (following links), or nullopt.
std::optional<struct stat> StatFollow(const std::string& path);
// Read-only in the host's sense: the owner may not write.
inline bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// The bytes of a regular file. Missing -> kFileNotFound; a folder -> kFileNotFound; unreadable ->
// kPermissionDenied.
std::string ReadFileBytes(const std::string& path);

// Replaces (or creates) the file with the bytes. The parent folder must exist (kPathNotFound); an
// existing read-only file or a folder in the way -> kPermissionDenied. A replaced file keeps its
// permission bits; a new one gets the process's default.
void WriteFileReplacing(const std::string& path, std::string_view bytes);

// Copies a regular file onto the destination path in one step, keeping the source's permission bits
// and modification time. The destination's parent must exist; an existing destination is replaced
// (the caller checks overwrite and read-only first).
void CopyFileReplacing(const std::string& source, const std::string& destination);

// True for the name of a temporary file that a replacing write of a process no longer running left
// beside its target (the process was killed between creating it and renaming it into place).
bool IsAbandonedTemporary(std::string_view name);

// Throws the error matching errno for the operation on the path.
[[noreturn]] void ThrowErrno(int error, std::string_view operation, const std::string& path);

}  // namespace velmora::file_io
