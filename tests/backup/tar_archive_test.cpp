// The backup's archive format: what the writer puts in comes out of the reader (names of any
// length, modes, bytes), the system's tar reads it, and the reader refuses every archive that
// could write outside its target: links, names with "..", absolute names, damaged headers.
#include "backup/tar_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/error.h"
#include "tests/platform/temp_folder.h"

namespace velmora {
namespace {

using platform_test::TempFolder;

// What an archive held, by entry name. Folders appear in modes only, files in both maps.
struct Read {
  std::map<std::string, std::string> files;
  std::map<std::string, uint32_t> modes;
};

// Walks the archive to its end, so damage anywhere in it comes up as the reader's Error, which
// goes through to the caller. File contents are read up to 1 MiB each, well above the 200000 bytes
// of the largest file here.
Read ReadAll(const std::string& archive) {
  Read read;
  TarReader in(archive);
  while (std::optional<TarEntry> entry = in.Next()) {
    read.modes[entry->name] = entry->mode;
    if (entry->kind == TarEntry::Kind::kFile) read.files[entry->name] = in.ReadText(1 << 20);
  }
  return read;
}

TEST(TarArchive, WhatIsWrittenIsReadBackAndTheSystemTarAgrees) {
  TempFolder dir;
  // 330 bytes in all, and the last part alone has 114, more than the 100 of ustar's name field, so
  // no split at a slash can help.
  const std::string long_name = "www/" + std::string(120, 'a') + "/" + std::string(90, 'b') + "/" +
                                std::string(110, 'c') + ".htm";  // fits neither ustar field: a pax record
  // 149 bytes, too long for the name field alone, but it splits at a slash into a prefix of 84
  // bytes and a name of 64, within ustar's 155 and 100.
  const std::string split_name = "www/" + std::string(80, 'd') + "/" + std::string(60, 'e') + ".htm";
  std::string big(200000, '\0');
  // The pattern repeats every 251 bytes, which does not line up with tar's 512-byte blocks, so a
  // block lost, doubled or moved would show. The length is no multiple of 512 either (390 blocks
  // and 320 bytes), so the last block needs padding.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  dir.Put("source.bin", big);
  {
    // The writer has a block of its own, so it is finished and destroyed before the file is looked
    // at.
    TarWriter out(CreatePrivateArchive(dir.Path("a.tar.gz")));
    out.AddText("marker", "hello\n", 0600, 1700000000);
    out.AddFolder("www", 0755, 1700000000);
    out.AddFile("www/big.bin", dir.Path("source.bin"), 0644, 1700000000);
    out.AddText("www/empty.txt", "", 0640, 1700000000);
    out.AddText(long_name, "long", 0644, 1700000000);
    out.AddText(split_name, "split", 0644, 1700000000);
    out.AddText("www/中文.htm", "<p>中文</p>", 0644, 1700000000);
    out.Finish();
  }
  struct stat info {};
  ASSERT_EQ(stat(dir.Path("a.tar.gz").c_str(), &info), 0);
  // Only the owner may read or write the archive.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  Read read = ReadAll(dir.Path("a.tar.gz"));
  EXPECT_EQ(read.files["marker"], "hello\n");
  EXPECT_EQ(read.files["www/big.bin"], big);
  EXPECT_EQ(read.files["www/empty.txt"], "");
  EXPECT_EQ(read.files[long_name], "long");
  EXPECT_EQ(read.files[split_name], "split");
  EXPECT_EQ(read.files["www/中文.htm"], "<p>中文</p>");
  EXPECT_EQ(read.modes["www"], 0755u);
  // Looking up a missing name in files would give an empty text too; the mode shows that the empty
  // file's entry was really read.
  EXPECT_EQ(read.modes["www/empty.txt"], 0640u);

  // The system's tar takes the same archive, long names included.
  dir.MakeFolder("x");
  std::string command = "tar -xzf " + dir.Path("a.tar.gz") + " -C " + dir.Path("x") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(dir.Get("x/" + long_name), "long");
  EXPECT_EQ(dir.Get("x/www/big.bin"), big);
}

TEST(TarArchive, AnExistingArchiveFileIsNeverOverwritten) {
  TempFolder dir;
  dir.Put("a.tar.gz", "keep");
  try {
    CreatePrivateArchive(dir.Path("a.tar.gz"));
    FAIL() << "an existing file was opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kFileAlreadyExists);
  }
  EXPECT_EQ(dir.Get("a.tar.gz"), "keep");
}

// Archives made by the system's tar with entries that could reach outside the target folder.
TEST(TarArchive, EntriesThatCouldLeaveTheTargetAreRefused) {
  TempFolder dir;
  dir.MakeFolder("src/sub");
  dir.Put("src/sub/f.txt", "x");
  ASSERT_EQ(symlink("/etc/passwd", dir.Path("src/sub/link").c_str()), 0);
  // Tar stores the first of two hard-linked names as a file and the second as a link to it, so the
  // command below has to pack both names.
  ASSERT_EQ(link(dir.Path("src/sub/f.txt").c_str(), dir.Path("src/sub/hard").c_str()), 0);
  const std::string src = dir.Path("src");
  struct Case {
    const char* what;
    std::string command;
  } cases[] = {
      {"symbolic link", "tar -czf OUT -C " + src + " sub/link"},
      {"hard link", "tar -czf OUT -C " + src + " sub/f.txt sub/hard"},
      {"parent folder in the name", "tar -czf OUT -C " + src + " --transform=s,^sub,../sub, sub/f.txt"},
      {"absolute name", "tar -czf OUT -P " + src + "/sub/f.txt"},
      {"dot part", "tar -czf OUT -C " + src + " ./sub/f.txt"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string archive = dir.Path("evil" + std::to_string(n++) + ".tar.gz");
    std::string command = c.command;
    // The first OUT is the placeholder, as it stands before the source path in every command.
    command.replace(command.find("OUT"), 3, archive);
    // Tar must have succeeded, or the refusal below would be that of a missing or broken archive
    // and prove nothing about the entry.
    ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
    try {
      ReadAll(archive);
      ADD_FAILURE() << "the archive was read";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kInvalidProcedureCall) << e.description();
    }
  }
}

TEST(TarArchive, DamagedAndTruncatedArchivesAreRefused) {
  TempFolder dir;
  {
    TarWriter out(CreatePrivateArchive(dir.Path("a.tar.gz")));
    // 5000 bytes take ten blocks after the header. The cut at 2048 thus leaves the header and 1536
    // bytes of content, the cut at 512 the header alone.
    out.AddText("www/a.txt", std::string(5000, 'a'), 0644, 0);
    out.AddText("www/b.txt", "b", 0644, 0);
    out.Finish();
  }
  // The damage is done to the unpacked tar and the result is compressed again, so the gzip layer
  // is intact and the tar reader itself has to notice.
  ASSERT_EQ(std::system(("gzip -dc " + dir.Path("a.tar.gz") + " > " + dir.Path("a.tar")).c_str()), 0);
  std::string plain = dir.Get("a.tar");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut in the middle of a file", plain.substr(0, 2048)},
      {"cut after a header", plain.substr(0, 512)},
      {"a name changed under its checksum", [&] {
         // Byte 4 is the a of www/a.txt in the first header; the stored checksum still belongs to
         // the old name.
         std::string bytes = plain;
         bytes[4] = 'X';
         return bytes;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Put("bad.tar", c.bytes);
    ASSERT_EQ(std::system(("gzip -cf " + dir.Path("bad.tar") + " > " + dir.Path("bad.tar.gz")).c_str()), 0);
    try {
      ReadAll(dir.Path("bad.tar.gz"));
      ADD_FAILURE() << "the archive was read";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kInvalidProcedureCall) << e.description();
    }
  }
}

}  // namespace
}  // namespace velmora
