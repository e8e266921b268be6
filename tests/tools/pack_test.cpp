// payload pack and payload attach, run as a program: what the archives hold, the order of
// entries, names, times and attributes, refusals and exit statuses, and that a refused or failed
// run leaves no output behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "payload_runner.h"

namespace {

namespace fs = std::filesystem;

// 2024-05-17 12:34:56 local time.
std::time_t SampleTime() {
  std::tm local{};
  // std::tm counts years from 1900 and months from zero, so these fields hold offsets rather than
  // the calendar numbers in the comment above.
  local.tm_year = 124;
  local.tm_mon = 4;
  local.tm_mday = 17;
  local.tm_hour = 12;
  local.tm_min = 34;
  local.tm_sec = 56;
  // A negative tm_isdst lets mktime work out whether daylight saving applies, so the result is
  // this wall-clock time in the local zone in any season.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

void SetTime(const std::string& path, std::time_t time) {
  // The first timespec sets the access time and the second the modification time, both to the same
  // whole second with no nanoseconds.
  const timespec times[2] = {{time, 0}, {time, 0}};
  // An ASSERT in a void helper returns only from this helper, so the calling test goes on after a
  // failure here.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::time_t ModifiedTime(const std::string& path) {
  struct stat status {};
  // The stat result is not checked; for a missing path the zero-initialised status makes this
  // return 0, which never equals SampleTime.
  stat(path.c_str(), &status);
  return status.st_mtime;
}

// A small product tree: folders, a name outside ASCII, an empty file, text and a binary.
void MakeTree(const fixture::TempDir& dir) {
  // create_directories also makes tree and tree/xp on the way.
  fs::create_directories(dir / "tree/xp/lib");
  fs::create_directories(dir / "tree/9x");
  fixture::WriteFile(dir / "tree/FILE_ID.DIZ", "Sample Tool Version 2.1\r\n");
  fixture::WriteFile(dir / "tree/\xC3\x84nderung.txt", fixture::Pattern(5000, 2));
  fixture::WriteFile(dir / "tree/empty.txt", "");
  // Takes up to 300000 bytes of a real program, so the tree holds binary code that compresses;
  // substr returns the whole file if it is shorter.
  fixture::WriteFile(dir / "tree/xp/lib/tool.bin", fixture::ReadFile("/bin/bash").substr(0, 300000));
  fixture::WriteFile(dir / "tree/9x/readme.txt", "read me\n");
  // This read-only mode is what the listing later shows as the R attribute on 9x\readme.txt.
  chmod((dir / "tree/9x/readme.txt").c_str(), 0444);
  // Times are set last, after every write and the chmod, because adding files changes a folder's
  // modification time; setting folders as well gives every entry the same time.
  for (const auto& entry : fs::recursive_directory_iterator(dir / "tree")) SetTime(entry.path(), SampleTime());
}

// Compares the sets of relative paths and the bytes of regular files; folders match by name only,
// and times and modes are not compared.
bool SameTree(const std::string& a, const std::string& b) {
  std::vector<std::string> left, right;
  // Sorting both lists afterwards makes the comparison independent of the order the iterators
  // visit entries.
  for (const auto& e : fs::recursive_directory_iterator(a)) left.push_back(fs::relative(e.path(), a));
  for (const auto& e : fs::recursive_directory_iterator(b)) right.push_back(fs::relative(e.path(), b));
  std::sort(left.begin(), left.end());
  std::sort(right.begin(), right.end());
  if (left != right) return false;
  for (const std::string& name : left)
    if (fs::is_regular_file(a + "/" + name) && fixture::ReadFile(a + "/" + name) != fixture::ReadFile(b + "/" + name))
      return false;
  return true;
}

TEST(PayloadPack, KeepsContentOrderNamesTimesAndAttributes) {
  fixture::TempDir dir;
  MakeTree(dir);
  const Outcome packed = Payload(dir, {"pack", dir / "tree", dir / "a.rar"});
  ASSERT_EQ(packed.status, 0) << packed.err;

  const Outcome listed = Payload(dir, {"list", dir / "a.rar"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> names, lines;
  std::istringstream in(listed.out);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    // The name is the text after the last space on each line; none of the tree's names contain a
    // space, so each name comes through whole.
    names.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_NE(line.find("2024-05-17 12:34:56"), std::string::npos) << line;
  }
  // The root's files first, the description leading them, then each folder before its contents.
  EXPECT_EQ(names, (std::vector<std::string>{"FILE_ID.DIZ", "empty.txt", "\xC3\x84nderung.txt", "9x", "9x\\readme.txt",
                                             "xp", "xp\\lib", "xp\\lib\\tool.bin"}));
  // Indexes follow the order asserted above: 3 is the 9x folder, 4 the read-only readme and 0
  // FILE_ID.DIZ, and the first five columns are attribute flags.
  EXPECT_EQ(lines[3].substr(0, 5), "D....");
  EXPECT_EQ(lines[4].substr(0, 5), ".R..A");
  EXPECT_EQ(lines[0].substr(0, 5), "....A");
  EXPECT_NE(lines[7].find(" m3 "), std::string::npos) << "default level 3: " << lines[7];

  const Outcome extracted = Payload(dir, {"extract", dir / "a.rar", dir / "out"});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_TRUE(SameTree(dir / "tree", dir / "out"));
  // Extraction must restore the recorded modification time, not just the contents.
  EXPECT_EQ(ModifiedTime(dir / "out/xp/lib/tool.bin"), SampleTime());
}

TEST(PayloadPack, OptionsChooseTheMethodAndTheSameTreeGivesTheSameBytes) {
  fixture::TempDir dir;
  MakeTree(dir);
  // Each method word is padded with spaces so that find matches the method column and not part of
  // a name.
  const struct {
    std::vector<std::string> options;
    const char* method;
  } cases[] = {{{"--store"}, " store "}, {{"--level", "1"}, " m1 "}, {{"--level", "5", "--no-solid"}, " m5 "}};
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"pack"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // Packing the same tree twice under different names and comparing the bytes checks that the
    // output depends only on the tree and the options.
    for (const char* name : {"a.rar", "b.rar"}) {
      std::vector<std::string> run = arguments;
      run.push_back(dir / "tree");
      run.push_back(dir / name);
      ASSERT_EQ(Payload(dir, run).status, 0) << c.method;
    }
    EXPECT_EQ(fixture::ReadFile(dir / "a.rar"), fixture::ReadFile(dir / "b.rar")) << c.method;
    const Outcome listed = Payload(dir, {"list", dir / "a.rar"});
    EXPECT_NE(listed.out.find(c.method), std::string::npos) << listed.out;
    EXPECT_EQ(Payload(dir, {"test", dir / "a.rar"}).status, 0) << c.method;
  }
}

// One entry as `payload list` shows it.
struct Listed {
  uint64_t size;
  uint64_t packed;
  std::string method;
  std::string time;
};

std::map<std::string, Listed> ListEntries(const fixture::TempDir& dir, const std::string& archive) {
  const Outcome listed = Payload(dir, {"list", archive});
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::map<std::string, Listed> entries;
  std::istringstream in(listed.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string attributes, ratio, check, date, clock, name;
    Listed entry;
    // The columns are read by whitespace in order; ratio and check are read only to step past
    // them.
    fields >> attributes >> entry.size >> entry.packed >> ratio >> entry.method >> check >> date >> clock >> name;
    entry.time = date + " " + clock;
    // The map is keyed by entry name, so a repeated name keeps the later line.
    entries[name] = entry;
  }
  return entries;
}

// An entry whose compressed form is not smaller than its file is stored, so no entry is larger
// than its file: tiny text files, random data; a program's code is compressed.
TEST(PayloadPack, NoEntryIsLargerThanItsFile) {
  fixture::TempDir dir;
  MakeTree(dir);
  // A patterned file of 4000 bytes that the test expects to be stored under every option set
  // below.
  fixture::WriteFile(dir / "tree/xp/noise.bin", fixture::Pattern(4000, 9));
  fixture::WriteFile(dir / "tree/xp/a.txt", "a");
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--no-solid"}, {"--level", "5"}}) {
    std::vector<std::string> arguments{"pack"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(dir / "tree");
    arguments.push_back(dir / "a.rar");
    ASSERT_EQ(Payload(dir, arguments).status, 0);
    const auto entries = ListEntries(dir, dir / "a.rar");
    // The eight entries MakeTree makes plus the two files added above.
    ASSERT_EQ(entries.size(), 10u);
    for (const auto& [name, entry] : entries) EXPECT_LE(entry.packed, entry.size) << name;
    for (const char* name : {"FILE_ID.DIZ", "9x\\readme.txt", "xp\\noise.bin", "xp\\a.txt"})
      EXPECT_EQ(entries.at(name).method, "store") << name;
    EXPECT_NE(entries.at("xp\\lib\\tool.bin").method, "store");
    EXPECT_EQ(Payload(dir, {"test", dir / "a.rar"}).status, 0);
    // Clears the previous pass's output so that each extraction goes into an empty folder.
    fs::remove_all(dir / "out");
    ASSERT_EQ(Payload(dir, {"extract", dir / "a.rar", dir / "out"}).status, 0);
    EXPECT_TRUE(SameTree(dir / "tree", dir / "out"));
  }
}

// The reproducible-builds convention: with SOURCE_DATE_EPOCH set, times later than it are
// recorded as it, so the same folder gives the same bytes however recently its files were
// touched; earlier times stay. A value that is no count of seconds stops the run.
TEST(PayloadPack, TimesLaterThanSourceDateEpochAreClamped) {
  fixture::TempDir dir;
  MakeTree(dir);
  // epoch is one day before SampleTime and older ten days before, so clamped entries show
  // SampleTime's clock one day back while empty.txt keeps its own time ten days back.
  const std::time_t epoch = SampleTime() - 86400;
  const std::time_t older = SampleTime() - 10 * 86400;
  // The variable is set in this process, and the payload runs started afterwards see it.
  ASSERT_EQ(setenv("SOURCE_DATE_EPOCH", std::to_string(epoch).c_str(), 1), 0);
  for (const char* name : {"a.rar", "b.rar"}) {
    for (const auto& entry : fs::recursive_directory_iterator(dir / "tree"))
      SetTime(entry.path(), std::time(nullptr) - (name[0] == 'a' ? 0 : 3600 * 24 * 30));
    // Set after the loop so that this one file stays earlier than epoch and keeps its time.
    SetTime(dir / "tree/empty.txt", older);
    ASSERT_EQ(Payload(dir, {"pack", dir / "tree", dir / name}).status, 0);
  }
  EXPECT_EQ(fixture::ReadFile(dir / "a.rar"), fixture::ReadFile(dir / "b.rar"));
  const auto entries = ListEntries(dir, dir / "a.rar");
  EXPECT_EQ(entries.at("FILE_ID.DIZ").time, "2024-05-16 12:34:56");
  EXPECT_EQ(entries.at("9x").time, "2024-05-16 12:34:56");
  EXPECT_EQ(entries.at("empty.txt").time, "2024-05-07 12:34:56");

  // Empty, non-numeric, signed, space-led and suffixed values are each refused, as is a digit
  // string too large for a 64-bit count.
  for (const char* wrong : {"", "soon", "-5", "+5", " 5", "5s", "99999999999999999999"}) {
    ASSERT_EQ(setenv("SOURCE_DATE_EPOCH", wrong, 1), 0);
    // Runs make rather than pack, so the refusal is also checked for the make command, which must
    // not leave a c.exe.
    const Outcome refused = Payload(dir, {"make", dir / "tree", dir / "c.exe"});
    EXPECT_EQ(refused.status, 1) << wrong;
    EXPECT_NE(refused.err.find(std::string("SOURCE_DATE_EPOCH=") + wrong + ": not a count of seconds"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(dir / "c.exe"));
  }
  // Cleared so later tests in the same process pack without clamping.
  unsetenv("SOURCE_DATE_EPOCH");
}

TEST(PayloadPack, RefusesNamesAndUsageWithoutLeavingOutput) {
  fixture::TempDir dir;
  MakeTree(dir);
  // pack refuses this name with status 2 and names the file in its error.
  fixture::WriteFile(dir / "tree/\xE6\x97\xA5\xE6\x9C\xAC.txt", "not in code page 1252");
  const Outcome refused = Payload(dir, {"pack", dir / "tree", dir / "a.rar"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("\xE6\x97\xA5\xE6\x9C\xAC.txt"), std::string::npos) << refused.err;

  // Each of these exits 1: missing arguments, levels 0 and 6 (the tests accept 1 to 5), and an
  // unknown option.
  const std::vector<std::string> usages[] = {{"pack"},
                                             {"pack", dir / "tree"},
                                             {"pack", "--level", "0", dir / "tree", dir / "a.rar"},
                                             {"pack", "--level", "6", dir / "tree", dir / "a.rar"},
                                             {"pack", "--fast", dir / "tree", dir / "a.rar"}};
  for (const auto& usage : usages) EXPECT_EQ(Payload(dir, usage).status, 1) << usage.size();
  EXPECT_EQ(Payload(dir, {"pack", dir / "missing", dir / "a.rar"}).status, 6);
  // A missing source gives status 6 and an output folder that does not exist gives 5.
  EXPECT_EQ(Payload(dir, {"pack", dir / "tree/xp", dir / "no/such/folder/a.rar"}).status, 5);

  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  // None of the refused runs above may have left an a.rar or any other file in the folder.
  EXPECT_EQ(left, (std::vector<std::string>{"prefix", "stderr", "stdout", "tree"}))
      << "nothing but the test's own files";
}

// Each test starts with a fresh archive of one 20000-byte file; Attach rewrites the setup image
// before every run, so one test can loop over several images.
class PayloadAttach : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "tree");
    fixture::WriteFile(dir / "tree/a.txt", fixture::Pattern(20000, 5));
    ASSERT_EQ(Payload(dir, {"pack", dir / "tree", dir / "a.rar"}).status, 0);
  }
  Outcome Attach(const std::string& setup) {
    fixture::WriteFile(dir / "setup", setup);
    return Payload(dir, {"attach", dir / "setup", dir / "a.rar", dir / "setup.exe"});
  }
  fixture::TempDir dir;
};

TEST_F(PayloadAttach, WritesAnExecutableTheScanFindsUpToTheLastOffset) {
  // 249996 bytes is the largest image accepted here; the next test refuses 249997.
  for (size_t size : {size_t(0), size_t(7), size_t(102400), size_t(249996)}) {
    std::string image = fixture::Pattern(size, 9);
    // Images of two or more bytes start with MZ; the empty image has no header at all.
    if (size >= 2) image.replace(0, 2, "MZ");
    const Outcome attached = Attach(image);
    ASSERT_EQ(attached.status, 0) << size << attached.err;
    // The output must be exactly the image followed by the archive's bytes.
    EXPECT_EQ(fixture::ReadFile(dir / "setup.exe"), image + fixture::ReadFile(dir / "a.rar"));
    struct stat status {};
    stat((dir / "setup.exe").c_str(), &status);
    EXPECT_NE(status.st_mode & S_IXUSR, 0u);
    EXPECT_EQ(Payload(dir, {"test", dir / "setup.exe"}).status, 0) << size;
  }
}

TEST_F(PayloadAttach, RefusesWhatTheScanWouldNotFind) {
  std::string early = fixture::Pattern(5000, 9);
  early.replace(1000, 10, std::string("Rar!\x1A\x07\x00\x00\x00\x73", 10));  // a marker the scan takes first
  // An image one byte past the largest accepted size, a three-byte pattern image and the
  // early-marker image must each be refused with status 2 and no output.
  const std::string cases[] = {fixture::Pattern(249997, 9), fixture::Pattern(3, 9), early};
  for (const std::string& setup : cases) {
    const Outcome refused = Attach(setup);
    EXPECT_EQ(refused.status, 2) << setup.size();
    EXPECT_FALSE(fs::exists(dir / "setup.exe")) << setup.size();
  }
  // With the archive replaced by plain text, even an MZ image is refused.
  fixture::WriteFile(dir / "a.rar", "not an archive");
  EXPECT_EQ(Attach("MZ").status, 2);
  // Too few arguments give status 1 and a missing setup image gives 6, and neither leaves a
  // setup.exe.
  EXPECT_EQ(Payload(dir, {"attach", dir / "setup"}).status, 1);
  EXPECT_EQ(Payload(dir, {"attach", dir / "missing", dir / "a.rar", dir / "setup.exe"}).status, 6);
  EXPECT_FALSE(fs::exists(dir / "setup.exe"));
}

}  // namespace
