// The payload tool's commands, run as a program: output, messages and exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../platform/small_disk.h"
#include "archive_writer.h"
#include "payload_runner.h"
#include "process.h"

namespace {

using fixture::FileHeader;

// Every archive in these tests opens with the marker and then the main header; entries are
// appended after this.
std::string Head() { return fixture::Marker() + fixture::MainHeader(); }
// The header is built by Stored from the same name and data that follow it, so size and check
// agree unless a test edits the header first.
std::string StoredBlock(const std::string& name, const std::string& data) {
  return fixture::FileBlock(fixture::Stored(name, data), data);
}

TEST(PayloadList, ShowsOneLinePerEntry) {
  fixture::TempDir dir;
  FileHeader folder = fixture::Stored("docs", "");
  // Attributes 0x10 make this entry a folder, listed with D in the first column and size 0.
  folder.attributes = 0x10;
  FileHeader packed = fixture::Stored("docs\\\xC4nderung.txt", "abcd");  // cp1252 A-umlaut
  packed.method = 0x33;
  // The unpacked size stays 4 from abcd while the header records 2 packed bytes, so the ratio
  // column reads 2 / 4 = 50%; the empty entries show - instead.
  packed.packedSize = 2;
  packed.attributes = 0x21;
  fixture::WriteFile(dir / "a.rar",
                     Head() + fixture::FileBlock(folder, "") + fixture::FileBlock(packed, "xy") + StoredBlock("E", ""));
  const Outcome result = Payload(dir, {"list", dir / "a.rar"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The name keeps its backslashes and its code page 1252 byte becomes two UTF-8 bytes; the
  // attribute column shows 0x21 as .R..A and method 0x33 as m3.
  EXPECT_EQ(result.out,
            "D....          0          0     - store 00000000 2024-05-17 12:34:56 docs\n"
            ".R..A          4          2   50% m3    ED82CD11 2024-05-17 12:34:56 docs\\\xC3\x84nderung.txt\n"
            "....A          0          0     - store 00000000 2024-05-17 12:34:56 E\n");
}

TEST(PayloadTest, PassesAGoodArchiveAndWritesNothing) {
  fixture::TempDir dir;
  // The archive sits after 102400 bytes that begin with MZ, so test must find it past a leading
  // program image rather than at offset 0.
  const std::string image = fixture::Pattern(102400, 3).replace(0, 2, "MZ");
  fixture::WriteFile(dir / "setup.exe", image + fixture::Archive({{"A", "one"}, {"B", fixture::Pattern(100000)}}));
  const Outcome result = Payload(dir, {"test", dir / "setup.exe"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Only the runner's files and the input are left, showing that test unpacked nothing to disk.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4)
      << "prefix, setup.exe, stdout, stderr";
}

TEST(PayloadTest, NamesTheDamagedEntry) {
  fixture::TempDir dir;
  FileHeader damaged = fixture::Stored("lib\\ZELNET.DLL", "library");
  // Flipping one bit of the recorded CRC leaves the header readable but makes the stored data fail
  // its check.
  damaged.crc ^= 0x100;
  fixture::WriteFile(dir / "a.rar",
                     Head() + StoredBlock("A", "a") + fixture::FileBlock(damaged, "library") + StoredBlock("C", "c"));
  const Outcome result = Payload(dir, {"test", dir / "a.rar"});
  // Status 3 marks a damaged entry, and the message puts the archive name before the entry name.
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.err.find("a.rar: lib\\ZELNET.DLL: failed its check"), std::string::npos) << result.err;
}

TEST(PayloadCommands, ExitStatuses) {
  fixture::TempDir dir;
  fixture::WriteFile(dir / "text.txt", "no archive in here");
  FileHeader huge = fixture::Stored("HUGE", "a");
  // 0x80000000 is 2^31 bytes, exactly 2 GiB, the smallest size the message covers; the entry
  // itself holds one byte.
  huge.unpackedSize = 0x80000000;
  fixture::WriteFile(dir / "huge.rar", Head() + fixture::FileBlock(huge, "a"));
  // Statuses by kind, as the cases show: 1 for a bad command line, 2 when the file holds no
  // archive, 3 for a bad entry, 6 when the file cannot be opened.
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{}, 1, "usage"},
      {{"frobnicate"}, 1, "unknown command 'frobnicate'"},
      {{"test"}, 1, "usage: payload test ARCHIVE"},
      {{"extract", dir / "text.txt"}, 1, "usage: payload extract ARCHIVE DIR"},
      {{"test", dir / "text.txt"}, 2, "text.txt: no archive found"},
      {{"list", dir / "text.txt"}, 2, "text.txt: no archive found"},
      {{"test", dir / "missing.rar"}, 6, "missing.rar: cannot open"},
      {{"test", dir / "huge.rar"}, 3, "huge.rar: HUGE: entry of 2 GiB or more"},
  };
  // The extract case gets status 1 though text.txt holds no archive, so the argument count is
  // checked before the archive is read.
  for (const auto& c : cases) {
    const Outcome result = Payload(dir, c.arguments);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// Asked for, the usage and the version go to standard output and the run succeeds.
TEST(PayloadCommands, HelpAndVersion) {
  fixture::TempDir dir;
  for (const char* option : {"--help", "-h"}) {
    const Outcome result = Payload(dir, {option});
    EXPECT_EQ(result.status, 0) << option;
    EXPECT_EQ(result.err, "") << option;
    // Every command's synopsis line starts with payload and its name; for pack only the text up to
    // its first bracket is matched.
    for (const char* command : {"list ARCHIVE", "test ARCHIVE", "extract ARCHIVE DIR", "pack [", "attach SETUP"})
      EXPECT_NE(result.out.find(std::string("payload ") + command), std::string::npos) << option << "\n" << result.out;
  }
  const Outcome version = Payload(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  // WINSETUP_VERSION is a string literal joined to the others at compile time, so the whole output
  // must be exactly one line.
  EXPECT_EQ(version.out, "payload " WINSETUP_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

TEST(PayloadExtract, ExtractsWithFoldersTimesAndAttributes) {
  fixture::TempDir dir;
  FileHeader folder = fixture::Stored("empty", "");
  folder.attributes = 0x10;
  FileHeader readOnly = fixture::Stored("bin\\sub\\TOOL.EXE", "MZ tool");
  readOnly.attributes = 0x21;
  fixture::WriteFile(dir / "a.rar", Head() + fixture::FileBlock(folder, "") + StoredBlock("README.TXT", "read me") +
                                        fixture::FileBlock(readOnly, "MZ tool") +
                                        StoredBlock("\xE9t\xE9.txt", "summer"));
  const Outcome result = Payload(dir, {"extract", dir / "a.rar", dir / "out"});
  EXPECT_EQ(result.status, 0) << result.err;
  // A folder entry with attribute 0x10 is created even though nothing is extracted into it.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "out/empty"));
  EXPECT_EQ(fixture::ReadFile(dir / "out/README.TXT"), "read me");
  // Backslashes in names become path separators, and the missing bin and bin/sub folders are
  // created on the way.
  EXPECT_EQ(fixture::ReadFile(dir / "out/bin/sub/TOOL.EXE"), "MZ tool");
  // The name stored in code page 1252 is written to disk in UTF-8, each such byte becoming two.
  EXPECT_EQ(fixture::ReadFile(dir / "out/\xC3\xA9t\xC3\xA9.txt"), "summer");
  struct stat info;
  ASSERT_EQ(stat((dir / "out/bin/sub/TOOL.EXE").c_str(), &info), 0);
  // Attribute 0x21 includes read-only, which shows as a cleared owner write bit on the extracted
  // file.
  EXPECT_EQ(info.st_mode & S_IWUSR, 0u);
}

TEST(PayloadExtract, RefusesNamesThatLeaveTheFolderAndGoesOn) {
  fixture::TempDir dir;
  std::filesystem::create_directories(dir / "out");
  // Four kinds of escape: a parent step, a root path, a drive letter, and a path that climbs out
  // after first going down.
  fixture::WriteFile(dir / "a.rar",
                     Head() + StoredBlock("..\\escape.txt", "x") + StoredBlock("/abs.txt", "x") +
                         StoredBlock("C:\\drive.txt", "x") + StoredBlock("ok\\..\\..\\up.txt", "x") +
                         StoredBlock("good.txt", "good") + StoredBlock("dots..txt", "fine") +
                         StoredBlock(std::string(200, '\xE9'), "400 bytes of UTF-8: too long a host name"));
  const Outcome result = Payload(dir, {"extract", dir / "a.rar", dir / "out"});
  EXPECT_EQ(result.status, 7);
  // The root path /abs.txt is reported with a backslash in place of its slash.
  for (const char* name : {"..\\escape.txt", "\\abs.txt", "C:\\drive.txt", "ok\\..\\..\\up.txt"})
    EXPECT_NE(result.err.find(std::string(name) + ": unsafe name, refused"), std::string::npos) << name << "\n"
                                                                                                << result.err;
  // 200 bytes of 0xE9 become 400 bytes of UTF-8, past the 255-byte limit that the name-length test
  // below finds.
  EXPECT_NE(result.err.find(": name too long, refused"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "up.txt"));
  EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
  EXPECT_EQ(fixture::ReadFile(dir / "out/good.txt"), "good");
  EXPECT_EQ(fixture::ReadFile(dir / "out/dots..txt"), "fine");
  // Exactly the two accepted files exist: the refused entries left no file or folder in out.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 2);
}

TEST(PayloadExtract, LeavesNothingBehindForAFailedEntry) {
  fixture::TempDir dir;
  FileHeader damaged = fixture::Stored("new\\deep\\BAD.DAT", "bad data");
  // One flipped CRC bit makes BAD.DAT fail its check after GOOD.TXT has been written.
  damaged.crc ^= 1;
  fixture::WriteFile(dir / "a.rar", Head() + StoredBlock("GOOD.TXT", "good") + fixture::FileBlock(damaged, "bad data"));
  const Outcome result = Payload(dir, {"extract", dir / "a.rar", dir / "out"});
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.err.find("new\\deep\\BAD.DAT: failed its check"), std::string::npos) << result.err;
  EXPECT_EQ(fixture::ReadFile(dir / "out/GOOD.TXT"), "good");
  // No folder of the failed entry's path remains in out.
  EXPECT_FALSE(std::filesystem::exists(dir / "out/new"));

  // Extracting into the same folder again replaces a file that became read-only.
  fixture::WriteFile(dir / "b.rar", Head() + StoredBlock("GOOD.TXT", "again"));
  // Mode 0444 takes away every write bit; the second run must still replace the file and succeed.
  chmod((dir / "out/GOOD.TXT").c_str(), 0444);
  const Outcome readOnly = Payload(dir, {"extract", dir / "b.rar", dir / "out"});
  EXPECT_EQ(readOnly.status, 0) << readOnly.err;
  EXPECT_EQ(fixture::ReadFile(dir / "out/GOOD.TXT"), "again");
}

// A disk that fills up says so, and keeps nothing of the entry that did not fit.
TEST(PayloadExtract, AFullDiskSaysSoAndKeepsNoPartOfTheEntry) {
  fixture::TempDir dir;
  // 256 << 10 is 262144 bytes, 256 KiB, room for SMALL.TXT but not for the 1 MiB (1 << 20)
  // BIG.BIN.
  const SmallDisk disk(dir / "disk", 256 << 10);
  if (!disk.mounted()) GTEST_SKIP() << "a small disk of its own needs root";
  fixture::WriteFile(dir / "a.rar",
                     Head() + StoredBlock("SMALL.TXT", "small") + StoredBlock("BIG.BIN", fixture::Pattern(1 << 20, 7)));
  const Outcome result = Payload(dir, {"extract", dir / "a.rar", dir / "disk/out"});
  // A failed write gives status 6, as a file that cannot be opened does.
  EXPECT_EQ(result.status, 6);
  EXPECT_NE(result.err.find("cannot write BIG.BIN: no space left"), std::string::npos) << result.err;
  EXPECT_EQ(fixture::ReadFile(dir / "disk/out/SMALL.TXT"), "small");
  // One entry only: neither BIG.BIN nor a pending file for it remains on the full disk.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "disk/out"), {}), 1) << "SMALL.TXT alone";
}

// A symbolic link already inside DIR is never followed: an entry whose path leads through one,
// or whose name is one, is refused, and neither the link nor what it points to changes.
TEST(PayloadExtract, NeverFollowsALinkInsideTheFolder) {
  fixture::TempDir dir;
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_directories(dir / "elsewhere");
  fixture::WriteFile(dir / "target.txt", "linked");
  // out/sub points to elsewhere as a folder and out/leaf to target.txt, so writes that followed
  // either would land outside out.
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "out/sub");
  std::filesystem::create_symlink(dir / "target.txt", dir / "out/leaf");
  struct stat before;
  ASSERT_EQ(stat((dir / "target.txt").c_str(), &before), 0);
  FileHeader leaf = fixture::Stored("leaf", "overwritten");
  leaf.attributes = 0x21;  // read-only
  // A read-only attribute and a zero time would change target.txt's mode and time if extraction
  // followed the leaf link; the stat checks below compare them.
  leaf.time = 0;
  FileHeader folder = fixture::Stored("sub\\deeper", "");
  folder.attributes = 0x10;
  fixture::WriteFile(dir / "a.rar", Head() + fixture::FileBlock(folder, "") + StoredBlock("sub\\f", "escaped") +
                                        fixture::FileBlock(leaf, "overwritten") + StoredBlock("good.txt", "good"));
  const Outcome result = Payload(dir, {"extract", dir / "a.rar", dir / "out"});
  // Status 7: the three entries through or onto links are refused and good.txt is still extracted.
  EXPECT_EQ(result.status, 7) << result.err;
  for (const char* name : {"sub\\deeper", "sub\\f", "leaf"})
    EXPECT_NE(result.err.find(std::string(name) + ": path through a symbolic link, refused"), std::string::npos)
        << name << "\n"
        << result.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
  EXPECT_EQ(fixture::ReadFile(dir / "target.txt"), "linked");
  struct stat after;
  ASSERT_EQ(stat((dir / "target.txt").c_str(), &after), 0);
  // Mode and modification time of target.txt are unchanged, so neither the read-only attribute nor
  // the zero time reached it through the link.
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "out/sub"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "out/leaf"));
  EXPECT_EQ(fixture::ReadFile(dir / "out/good.txt"), "good");
}

// Every entry is extracted or refused by name: one whose name no file here can have is refused,
// and the rest are extracted.
TEST(PayloadExtract, RefusesNamesNoFileCanHaveAndGoesOn) {
  fixture::TempDir dir;
  // Control characters are shown as \x and two lower-case hex digits, 0x7F and, from code page
  // 1252, 0x9D included; a name of 255 bytes is extracted, one of 256 is refused whether alone or
  // after a folder step.
  const struct {
    std::string name;
    const char* reason;  // none: extracted
    std::string shown;   // in the message, when it differs from the name
  } cases[] = {
      {"", "empty name", ""},
      {"\x01NSTALL.INF", "name holding a control character", "\\x01NSTALL.INF"},
      {"\x1F", "name holding a control character", "\\x1f"},
      {"ok\x01.txt", "name holding a control character", "ok\\x01.txt"},
      {"\x1B[2Jclear\x07", "name holding a control character", "\\x1b[2Jclear\\x07"},
      {"del\x7F", "name holding a control character", "del\\x7f"},
      {"osc\x9D", "name holding a control character", "osc\\x9d"},  // C1 in code page 1252
      {std::string(256, 'a'), "name too long", ""},
      {"d\\" + std::string(256, 'b'), "name too long", ""},
      {std::string(255, 'c'), nullptr, ""},
      {"ok.txt", nullptr, ""},
  };
  std::string archive = Head();
  // Each entry holds content of plus its name, so reading a file back shows it came from the entry
  // of that name.
  for (const auto& c : cases) archive += StoredBlock(c.name, "content of " + c.name);
  fixture::WriteFile(dir / "a.rar", archive);
  const Outcome result = Payload(dir, {"extract", dir / "a.rar", dir / "out"});
  EXPECT_EQ(result.status, 7) << result.err;
  size_t extracted = 0;
  for (const auto& c : cases) {
    if (c.reason != nullptr) {
      // For the empty name, shown falls back to the name itself, so the expected text is a.rar: :
      // empty name, refused.
      const std::string shown = c.shown.empty() ? c.name : c.shown;
      EXPECT_NE(result.err.find("a.rar: " + shown + ": " + c.reason + ", refused"), std::string::npos) << shown << "\n"
                                                                                                       << result.err;
    } else {
      EXPECT_EQ(fixture::ReadFile(dir / ("out/" + c.name)), "content of " + c.name);
      extracted++;
    }
  }
  // The count in out equals the extracted names, so no refused entry left a file, and the too-long
  // name under d left no folder d.
  EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(dir / "out"), {})), extracted);
}

// Names and texts from a payload never reach the terminal as control sequences: list, test and
// extract write every control character of a name as \xNN, in the form the installer's script
// front end uses.
TEST(PayloadCommands, ControlCharactersOfNamesAreWrittenVisibly) {
  fixture::TempDir dir;
  // The name literal is split after \x9B because a hex escape takes every hex digit that follows,
  // and 2 would join it.
  fixture::WriteFile(dir / "a.rar", Head() + StoredBlock("red\x1B[31m.txt", "red") +
                                        StoredBlock("csi\x9B"
                                                    "2J\x9D",
                                                    "c1"));
  FileHeader damaged = fixture::Stored("bad\x1B]0;title\x07", "data");
  damaged.crc ^= 1;
  fixture::WriteFile(dir / "b.rar", Head() + fixture::FileBlock(damaged, "data"));
  const Outcome listed = Payload(dir, {"list", dir / "a.rar"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find(" red\\x1b[31m.txt\n"), std::string::npos) << listed.out;
  // 0x9B is a printable character of code page 1252, 0x9D a C1 control character.
  EXPECT_NE(listed.out.find(" csi\xE2\x80\xBA"
                            "2J\\x9d\n"),
            std::string::npos)
      << listed.out;
  const Outcome tested = Payload(dir, {"test", dir / "b.rar"});
  EXPECT_EQ(tested.status, 3);
  EXPECT_NE(tested.err.find("b.rar: bad\\x1b]0;title\\x07: failed its check"), std::string::npos) << tested.err;
  const Outcome extracted = Payload(dir, {"extract", dir / "a.rar", dir / "out"});
  EXPECT_EQ(extracted.status, 7) << extracted.err;
  EXPECT_NE(extracted.err.find("a.rar: red\\x1b[31m.txt: name holding a control character, refused"), std::string::npos)
      << extracted.err;
  EXPECT_NE(extracted.err.find("a.rar: csi\xE2\x80\xBA"
                               "2J\\x9d: name holding a control character, refused"),
            std::string::npos)
      << extracted.err;
  // Both names in a.rar are refused, so extract writes no file at all.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
  for (const Outcome* outcome : {&listed, &tested, &extracted})
    for (const std::string* text : {&outcome->out, &outcome->err}) {
      // Across all six texts no byte below 0x20 except newline remains, and C2 9D, the UTF-8 form
      // 0x9D would take if converted instead of escaped, never appears.
      EXPECT_EQ(std::count_if(text->begin(), text->end(), [](char c) { return c != '\n' && uint8_t(c) < 0x20; }), 0)
          << *text;
      EXPECT_EQ(text->find("\xC2\x9D"), std::string::npos) << *text;
    }
}

// The file a failed entry would replace stays as it was.
TEST(PayloadExtract, AFailedEntryLeavesTheFileItWouldReplace) {
  fixture::TempDir dir;
  std::filesystem::create_directories(dir / "out");
  fixture::WriteFile(dir / "out/keep.txt", "precious");
  FileHeader damaged = fixture::Stored("keep.txt", "replacement");
  damaged.crc ^= 1;
  fixture::WriteFile(dir / "a.rar", Head() + fixture::FileBlock(damaged, "replacement"));
  const Outcome result = Payload(dir, {"extract", dir / "a.rar", dir / "out"});
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.err.find("keep.txt: failed its check"), std::string::npos) << result.err;
  // keep.txt still holds its old text and is the only file, so the damaged data left neither a
  // replacement nor a pending file.
  EXPECT_EQ(fixture::ReadFile(dir / "out/keep.txt"), "precious");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 1);
}

// The files of pending entries that an interrupted run left go before the next extraction, in DIR
// and in the folders the archive writes to; files of the old temporary-looking name, and any file
// of a folder the archive does not write to, stay; an entry named like a pending file is refused.
TEST(PayloadExtract, RemovesThePendingFilesAnInterruptedRunLeft) {
  fixture::TempDir dir;
  std::filesystem::create_directories(dir / "out/sub");
  std::filesystem::create_directories(dir / "out/other");
  // ~0000.tmp has the old temporary-looking name and must survive as a product file.
  fixture::WriteFile(dir / "out/~0000.tmp", "a file of the product's");
  fixture::WriteFile(dir / "out/~0000.pending", "left");
  // Upper-case PENDING is removed too, so the match on the pending name ignores case.
  fixture::WriteFile(dir / "out/sub/~1A2B.PENDING", "left");
  // other receives no entry from the archive, so its pending-named file is left.
  fixture::WriteFile(dir / "out/other/~0000.pending", "in a folder the archive does not write to");
  fixture::WriteFile(dir / "a.rar", Head() + StoredBlock("A.TXT", "a") + StoredBlock("sub\\~0001.tmp", "tmp") +
                                        StoredBlock("sub\\~0002.pending", "refused"));
  const Outcome result = Payload(dir, {"extract", dir / "a.rar", dir / "out"});
  // Status 7 comes from the refused entry named like a pending file; the other two entries are
  // extracted.
  EXPECT_EQ(result.status, 7) << result.err;
  EXPECT_NE(result.err.find("sub\\~0002.pending: name of a pending file, refused"), std::string::npos) << result.err;
  EXPECT_EQ(fixture::ReadFile(dir / "out/~0000.tmp"), "a file of the product's");
  EXPECT_EQ(fixture::ReadFile(dir / "out/sub/~0001.tmp"), "tmp");
  EXPECT_EQ(fixture::ReadFile(dir / "out/A.TXT"), "a");
  EXPECT_FALSE(std::filesystem::exists(dir / "out/~0000.pending"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/sub/~1A2B.PENDING"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/sub/~0002.pending"));
  EXPECT_EQ(fixture::ReadFile(dir / "out/other/~0000.pending"), "in a folder the archive does not write to");
}

// Killed inside a large entry, an extraction leaves the entries before it whole, no part of the
// large one under its name, and its pending file; the next extraction removes that and completes.
TEST(PayloadExtract, AKilledExtractionLeavesAPendingFileThatTheNextOneRemoves) {
  if (fixture::RunShell("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace stops the tool at a chosen call";
  fixture::TempDir dir;
  // 4 MiB makes BIG.BIN long enough that the 20th write falls inside it, after SMALL.TXT is whole,
  // as the checks below require.
  const std::string big = fixture::Pattern(4 << 20, 3);
  fixture::WriteFile(dir / "a.rar", Head() + StoredBlock("SMALL.TXT", "small") + StoredBlock("BIG.BIN", big));
  // strace follows child processes, logs only write calls to trace.log, and kills the process with
  // SIGKILL at its 20th write instead of running it.
  const std::vector<std::string> tracer = {
      "env", "ASAN_OPTIONS=detect_leaks=0",     "strace", "-f", "-qq", "-o", dir / "trace.log", "-e", "trace=write",
      "-e",  "inject=write:signal=KILL:when=20"};
  const Outcome killed = PayloadThrough(dir, tracer, {"extract", dir / "a.rar", dir / "out"});
  // Killed by a signal, the run has no exit status, so the runner reports -1 here.
  EXPECT_NE(killed.status, 0) << killed.err;
  EXPECT_EQ(fixture::ReadFile(dir / "out/SMALL.TXT"), "small");
  EXPECT_FALSE(std::filesystem::exists(dir / "out/BIG.BIN"));
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
    if (entry.path().filename() != "SMALL.TXT") others.push_back(entry.path().filename());
  ASSERT_EQ(others.size(), 1u) << "the large entry's pending file";
  // The pending file is named ~0000.pending, the form the previous test removes.
  EXPECT_EQ(others[0], "~0000.pending");

  const Outcome next = Payload(dir, {"extract", dir / "a.rar", dir / "out"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(fixture::ReadFile(dir / "out/BIG.BIN"), big);
  // Two files only: the second run removed the pending file before completing BIG.BIN.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 2) << "SMALL.TXT and BIG.BIN";
}

// A download cut short is damage wherever the cut falls inside a block; a cut exactly between two
// blocks cannot be told from the archive's end.
TEST(PayloadTest, AnArchiveCutShortIsDamaged) {
  fixture::TempDir dir;
  std::string whole = Head();
  for (int i = 1; i <= 9; i++) whole += StoredBlock("ENTRY" + std::to_string(i) + ".TXT", "entry " + std::to_string(i));
  // nine is the offset right after the ninth block, where a cut looks like the archive's end.
  const size_t nine = whole.size();
  whole += StoredBlock("ENTRY10.TXT", "the tenth entry");
  // nine + 20 ends inside the tenth block's header and nine + 32 + 3 three bytes into its name;
  // both name ENTRY9.TXT, the last entry read whole, while a cut in the data names ENTRY10.TXT,
  // whose header was read.
  const struct {
    const char* what;
    size_t size;
    int status;
    const char* message;
  } cases[] = {
      {"whole", whole.size(), 0, ""},
      {"cut between the ninth and the tenth block", nine, 0, ""},
      {"cut inside the tenth header", nine + 20, 3, "cut short: the file ends inside a block, at or after ENTRY9.TXT"},
      {"cut inside the tenth name", nine + 32 + 3, 3,
       "cut short: the file ends inside a block, at or after ENTRY9.TXT"},
      {"cut inside the tenth entry's data", whole.size() - 1, 3,
       "cut short: the file ends inside a block, at or after ENTRY10.TXT"},
  };
  for (const auto& c : cases) {
    fixture::WriteFile(dir / "a.rar", whole.substr(0, c.size));
    const Outcome tested = Payload(dir, {"test", dir / "a.rar"});
    EXPECT_EQ(tested.status, c.status) << c.what << "\n" << tested.err;
    EXPECT_NE(tested.err.find(c.message), std::string::npos) << c.what << "\n" << tested.err;
    // Standard output holds OK exactly when the run succeeds.
    EXPECT_EQ(tested.out.find("OK") != std::string::npos, c.status == 0) << c.what << "\n" << tested.out;
    // list and extract must agree with test on every cut, giving the same status.
    const Outcome listed = Payload(dir, {"list", dir / "a.rar"});
    EXPECT_EQ(listed.status, c.status) << c.what;
    const Outcome extracted = Payload(dir, {"extract", dir / "a.rar", dir / "out"});
    EXPECT_EQ(extracted.status, c.status) << c.what;
  }
}

}  // namespace
