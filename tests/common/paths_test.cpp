// Bounded appends and copies, path cutting and joining, and the file-system helpers.
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/paths.h"
#include "machine_fixture.h"

namespace {

using Paths = MachineTest;

// Each case fills a 16-byte buffer with '#' and copies the before text over it, so any byte
// written at or past the capacity still shows. The cases cover three results: complete; cut, where
// the source is kept only up to capacity minus one characters (for example "C:" plus "\Program
// Files" in 8 bytes gives the 7 characters "C:\Prog"); and no room, when the before text already
// fills capacity minus one, even for an empty source.
TEST(BoundedText, Append) {
  struct Case {
    const char* before;
    const char* source;
    size_t capacity;
    const char* after;
    int result;
  } const cases[] = {
      {"", "abc", 4, "abc", kAppendComplete},
      {"", "abc", 3, "ab", kAppendCut},
      {"C:", "\\Program Files", 8, "C:\\Prog", kAppendCut},
      {"ab", "", 3, "ab", kAppendNoRoom},  // full: no room even for nothing
      {"ab", "c", 3, "ab", kAppendNoRoom},
      {"ab", "c", 0, "ab", kAppendComplete},  // capacity 0 touches nothing
      {"ab", "", 4, "ab", kAppendComplete},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, c.before);
    EXPECT_EQ(AppendBounded(buffer, c.source, c.capacity), c.result)
        << c.before << "+" << c.source << "/" << c.capacity;
    EXPECT_STREQ(buffer, c.after);
    if (c.capacity > 0) {
      // The terminator must never land at index capacity. The check is skipped at capacity 0,
      // because index 0 then holds the before text.
      EXPECT_EQ(buffer[c.capacity], '#') << "written past the capacity";
    }
  }
  // With a capacity of 4, the old contents are replaced by the first three characters of the
  // source and a terminator.
  char copy[4] = "old";
  CopyBounded(copy, "abcdef", sizeof copy);
  EXPECT_STREQ(copy, "abc");
}

// A separator is added only when none ends the path. Either '\' or '/' counts, and an empty path
// gets none.
TEST(BoundedText, TrailingSeparatorStaysInsideTheBuffer) {
  struct Case {
    const char* before;
    const char* after;
  } const cases[] = {{"", ""}, {"C:\\dir", "C:\\dir\\"}, {"C:\\dir\\", "C:\\dir\\"}, {"C:/dir/", "C:/dir/"}};
  for (const Case& c : cases) {
    char path[MAX_PATH];
    std::strcpy(path, c.before);
    EnsureTrailingSeparator(path, sizeof path);
    EXPECT_STREQ(path, c.after);
  }
  // A buffer of 260 holding 259 characters has no room; the byte behind it stays as it was.
  char guarded[MAX_PATH + 1];
  std::memset(guarded, 'a', MAX_PATH - 1);
  guarded[MAX_PATH - 1] = '\0';
  // The guard sits one byte past the capacity that is passed, at index MAX_PATH.
  guarded[MAX_PATH] = '#';
  EnsureTrailingSeparator(guarded, MAX_PATH);
  EXPECT_EQ(std::strlen(guarded), size_t(MAX_PATH - 1));
  EXPECT_EQ(guarded[MAX_PATH], '#');
}

// The last component is cut away. A trailing separator goes first, so "C:\A\" gives "C:\A". A
// drive root keeps its separator, so "C:\A" and "C:\" both give "C:\". A bare name, or a name
// right after a leading separator, gives an empty string, and a UNC share cuts back to "\\server".
TEST(PathText, CutToParent) {
  struct Case {
    const char* path;
    const char* parent;
  } const cases[] = {
      {"C:\\A\\B", "C:\\A"},
      {"C:\\A", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:\\A\\", "C:\\A"},
      {"C:/A/B", "C:/A"},
      {"setup.exe", ""},
      {"\\setup.exe", ""},
      {"\\\\server\\share", "\\\\server"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char path[MAX_PATH];
    std::strcpy(path, c.path);
    CutToParent(path);
    EXPECT_STREQ(path, c.parent) << c.path;
  }
}

// Exactly one separator ends up between directory and name, whichever side had it and of either
// kind. An empty name leaves the directory as it is, and an empty directory takes the name with no
// separator. At the limit, 259 characters leave no room for anything. 258 characters fit the
// separator but not the name and still report no room. 257 characters plus "xy" fit the separator
// and 'x', so the result is cut.
TEST(PathText, JoinPath) {
  const std::string full(MAX_PATH - 1, 'd');
  struct Case {
    std::string directory;
    const char* name;
    std::string joined;
    int result;
  } const cases[] = {
      {"C:\\dir", "\\name", "C:\\dir\\name", kAppendComplete},
      {"C:\\dir/", "name", "C:\\dir/name", kAppendComplete},
      {"C:\\dir", "", "C:\\dir", kAppendComplete},
      {"", "name", "name", kAppendComplete},
      {"C:\\", "UnInst.exe", "C:\\UnInst.exe", kAppendComplete},
      {"\\\\server\\share", "/x", "\\\\server\\share\\x", kAppendComplete},
      {full, "x", full, kAppendNoRoom},  // a full buffer: no separator written past its end
      {full.substr(1), "x", full.substr(1) + "\\", kAppendNoRoom},
      {full.substr(2), "xy", full.substr(2) + "\\x", kAppendCut},
  };
  for (const Case& c : cases) {
    char directory[MAX_PATH + 1];
    std::strcpy(directory, c.directory.c_str());
    // The guard byte lies just past the capacity of MAX_PATH given to JoinPath.
    directory[MAX_PATH] = '#';
    EXPECT_EQ(JoinPath(directory, c.name, MAX_PATH), c.result) << c.directory.size() << " " << c.name;
    EXPECT_EQ(std::string(directory), c.joined);
    EXPECT_EQ(directory[MAX_PATH], '#');
  }
  // A null directory is accepted and reports complete.
  EXPECT_EQ(JoinPath(nullptr, "name", MAX_PATH), kAppendComplete);
}

// The offset is that of the character after the last '\' or '/', or 0 when there is none. A path
// that ends in a separator gives its full length, 7 for "C:\dir\".
TEST(PathText, FileNameOffset) {
  struct Case {
    const char* path;
    uint16_t offset;
  } const cases[] = {{"9x\\file.exe", 3}, {"file.exe", 0}, {"a/b\\c", 4}, {"C:\\dir\\", 7}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(FileNameOffset(c.path), c.offset) << c.path;
}

// PathMissing gives 0 for a path that exists, in either letter case, and INVALID_FILE_ATTRIBUTES
// for one that does not. FullPath resolves "." and ".." in place.
TEST_F(Paths, ExistenceAndFullPath) {
  EXPECT_EQ(PathMissing("C:\\Windows"), 0u);
  EXPECT_EQ(PathMissing("C:\\WINDOWS"), 0u);
  EXPECT_EQ(PathMissing("C:\\Windows\\absent.txt"), INVALID_FILE_ATTRIBUTES);
  char path[MAX_PATH] = "C:\\a\\.\\b\\..\\c";
  FullPath(path);
  EXPECT_STREQ(path, "C:\\a\\c");
  // A full form longer than a path buffer leaves the path as it was.
  const std::string longName(250, 'n');
  std::strcpy(path, longName.c_str());
  FullPath(path);
  EXPECT_EQ(std::string(path), longName);
}

// 600 characters into 512 wide slots keep 511 of them and a terminator. A capacity of 1 leaves
// only the terminator, a null source writes an empty string, and a null destination is accepted.
TEST(WideText, CutToTheBufferAndTerminated) {
  const std::string text(600, 'a');
  WCHAR wide[512];
  std::fill(std::begin(wide), std::end(wide), u'#');
  ToWide(wide, text.c_str(), 512);
  EXPECT_EQ(std::u16string(wide), std::u16string(511, u'a'));
  // Bytes above 0x7F map as the expected text shows: 0x80 to U+20AC, 0xFC to U+00FC and 0x9F to
  // U+0178, not to the code points of the same number.
  ToWide(wide, "\x80 M\xFCller \x9F", 512);
  EXPECT_EQ(std::u16string(wide), u"\u20AC M\u00FCller \u0178");
  ToWide(wide, "abc", 1);
  EXPECT_EQ(wide[0], 0);
  wide[0] = u'#';
  ToWide(wide, nullptr, 512);
  EXPECT_EQ(wide[0], 0);
  ToWide(nullptr, "abc", 512);  // nothing to write into
}

// Every missing level is created and the call reports kTreeCreated. A tree that is already there,
// or one on a drive that does not exist, reports kTreeFailed.
TEST_F(Paths, CreateDirectoryTreeResults) {
  EXPECT_EQ(CreateDirectoryTree("C:\\a\\b\\c"), kTreeCreated);
  EXPECT_EQ(access(HostPath("drive_c/a/b/c").c_str(), F_OK), 0);
  EXPECT_EQ(CreateDirectoryTree("C:\\a\\b\\c"), kTreeFailed);  // exists already
  EXPECT_EQ(CreateDirectoryTree("Q:\\no\\drive"), kTreeFailed);
  // With a trailing separator the parent is the folder itself: it gets made by the parent
  // step, and the final attempt finds it there.
  EXPECT_EQ(CreateDirectoryTree("C:\\x\\y\\"), kTreeParentsOnly);
  EXPECT_EQ(access(HostPath("drive_c/x/y").c_str(), F_OK), 0);
}

}  // namespace
