// FileSystem: folders and text files on real disk, in the manner of the host's file-system object.
//
// Paths are physical (as Server::MapPath gives them); "\" and "/" both separate. Every name along a
// path is matched without regard to letter case against what exists on disk ("Templet/x" finds an
// existing "templet/X"); names that do not exist yet are created as given. Text files are read and
// written in the installation's code page (GB2312 as GB18030 by default); text in and out is UTF-8.
//
//   FileSystem fs(CodePage::FromName("GB2312"));
//   if (!fs.FolderExists(root + "/home/anna")) fs.CreateFolder(root + "/home/anna");
//   fs.CopyFolder(root + "/Templet/blue", root + "/home/anna", true);
//   std::string html = fs.ReadAllText(root + "/home/anna/index.htm");
//
// Failure: every failed operation throws velmora::Error (kPathNotFound, kFileNotFound,
// kFileAlreadyExists, kPermissionDenied) with a description naming the path.
// Thread-safety: no state besides the code page; the disk is shared.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/component/dispatch.h"

namespace velmora {

class TextStream;

struct FileEntry {
  std::string name;  // as on disk
  std::string path;  // physical path, "/" separated
};

enum class IoMode { kForReading = 1, kForWriting = 2, kForAppending = 8 };

class FileSystem : public Dispatch {
 public:
  explicit FileSystem(CodePage code_page) : code_page_(std::move(code_page)) {}

  // The existing path that matches without regard to case, or the path as given (normalised to "/")
  // where a part does not exist yet.
  std::string Resolve(std::string_view path) const;

  bool FolderExists(std::string_view path) const;
  bool FileExists(std::string_view path) const;
  // The parent must exist; fails when the folder exists.
  void CreateFolder(std::string_view path) const;
  // Recursive copy; creates the destination and missing parents; replaces same-named files when
  // overwrite (else kFileAlreadyExists); keeps files the source lacks. Symbolic links are not followed.
  void CopyFolder(std::string_view source, std::string_view destination, bool overwrite = true) const;
  // One file, or every file directly in a folder when source ends in "\*.*" or "/*.*" (destination is
  // then a folder). Fails with kFileNotFound when no file matches.
  void CopyFile(std::string_view source, std::string_view destination, bool overwrite = true) const;
  // Fail when missing; force includes read-only items.
  void DeleteFolder(std::string_view path, bool force = false) const;
  void DeleteFile(std::string_view path, bool force = false) const;
  // Files lying directly in the folder, sorted by name.
  std::vector<FileEntry> GetFolderFiles(std::string_view path) const;
  std::vector<FileEntry> GetSubFolders(std::string_view path) const;

  std::unique_ptr<TextStream> OpenTextFile(std::string_view path, IoMode mode = IoMode::kForReading,
                                           bool create = false) const;
  std::unique_ptr<TextStream> CreateTextFile(std::string_view path, bool overwrite = true) const;

  // Whole-file conveniences in the code page.
  std::string ReadAllText(std::string_view path) const;
  void WriteAllText(std::string_view path, std::string_view utf8_text) const;

  const CodePage& code_page() const { return code_page_; }

  // For page scripts: the operations above by their host names.
  std::string_view TypeName() const override { return "FileSystemObject"; }
  Variant Invoke(std::string_view name, Args& args) override;

 private:
  CodePage code_page_;
};

}  // namespace velmora
