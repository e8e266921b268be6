// Files, times, attributes, folders and full paths of the layer, on a prefix of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class LayerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/layer-test-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("WINLAYER_ROOT", root_.c_str(), 1);
    std::filesystem::create_directories(root_ + "/drive_c/work");
  }
  void TearDown() override {
    std::error_code ignored;
    for (auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  std::string Host(const std::string& relative) const { return root_ + "/drive_c/" + relative; }
  void Write(const std::string& relative, const std::string& text) const { std::ofstream(Host(relative)) << text; }

  std::string root_;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

int64_t Ticks(const FILETIME& t) { return int64_t(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime); }
constexpr int64_t TicksAt(int64_t unixSeconds) { return (unixSeconds + 11644473600) * 10000000; }

TEST_F(LayerFiles, DosDateAndTimeBecomeAFileTime) {
  FILETIME t;
  ASSERT_TRUE(DosDateTimeToFileTime(WORD(44 << 9 | 5 << 5 | 17), WORD(12 << 11 | 34 << 5 | 28), &t));
  EXPECT_EQ(Ticks(t), TicksAt(1715949296));  // 2024-05-17 12:34:56
  ASSERT_TRUE(DosDateTimeToFileTime(WORD(0 << 9 | 1 << 5 | 1), 0, &t));
  EXPECT_EQ(Ticks(t), TicksAt(315532800));  // 1980-01-01
  EXPECT_FALSE(DosDateTimeToFileTime(WORD(44 << 9 | 13 << 5 | 1), 0, &t));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(LayerFiles, LocalTimeFollowsTheZoneOfTheDate) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  const struct {
    int64_t local;
    int64_t utc;
  } cases[] = {{1715949296, 1715949296 - 7200}, {1672628650, 1672628650 - 3600}};
  for (const auto& c : cases) {
    FILETIME local{DWORD(uint64_t(TicksAt(c.local)) & 0xFFFFFFFF), DWORD(uint64_t(TicksAt(c.local)) >> 32)}, utc, back;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    EXPECT_EQ(Ticks(utc), TicksAt(c.utc));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &back));
    EXPECT_EQ(Ticks(back), TicksAt(c.local));
  }
  unsetenv("TZ");
  tzset();
}

TEST_F(LayerFiles, FileTimesThroughAHandle) {
  Write("work/a.txt", "a");
  HANDLE file = CreateFileA("C:\\WORK\\A.TXT", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME created, accessed, written;
  ASSERT_TRUE(GetFileTime(file, &created, &accessed, &written));
  FILETIME old{};
  ASSERT_TRUE(DosDateTimeToFileTime(WORD(20 << 9 | 2 << 5 | 3), 0, &old));
  ASSERT_TRUE(SetFileTime(file, &created, &accessed, &old));
  FILETIME created2, accessed2, written2;
  ASSERT_TRUE(GetFileTime(file, &created2, &accessed2, &written2));
  EXPECT_EQ(Ticks(written2), Ticks(old));
  EXPECT_EQ(Ticks(accessed2), Ticks(accessed));
  EXPECT_EQ(Ticks(created2), Ticks(created));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(LayerFiles, OpeningFailuresCarryWindowsErrors) {
  Write("work/ro.txt", "r");
  chmod(Host("work/ro.txt").c_str(), 0444);
  const struct {
    const char* path;
    DWORD access;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {"C:\\work\\missing.txt", GENERIC_WRITE, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"C:\\nowhere\\x.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"C:\\work\\ro.txt", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\work", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\work\\ro.txt", GENERIC_READ, CREATE_NEW, ERROR_FILE_EXISTS},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CreateFileA(c.path, c.access, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr), INVALID_HANDLE_VALUE) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
  HANDLE reader = CreateFileA("C:\\work\\ro.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
}

TEST_F(LayerFiles, ReadOnlyIsTheWritePermission) {
  Write("work/f.txt", "f");
  EXPECT_EQ(GetFileAttributesA("C:\\work\\f.txt"), DWORD(FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(SetFileAttributesA("C:\\work\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  struct stat info;
  ASSERT_EQ(stat(Host("work/f.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH), 0u);
  EXPECT_TRUE(GetFileAttributesA("C:\\work\\f.txt") & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileA("C:\\work\\f.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(_unlink("C:\\work\\f.txt"), -1);
  ASSERT_TRUE(SetFileAttributesA("C:\\work\\f.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA("C:\\work\\f.txt"), DWORD(FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA("C:\\work\\f.txt"));
  EXPECT_FALSE(std::filesystem::exists(Host("work/f.txt")));

  EXPECT_EQ(GetFileAttributesA("C:\\work"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA("C:\\work\\gone.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileA("C:\\work\\gone.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(LayerFiles, MovingFiles) {
  Write("work/ro.txt", "kept");
  chmod(Host("work/ro.txt").c_str(), 0444);
  std::filesystem::create_directories(Host("work/folder"));
  const struct {
    const char* from;
    const char* to;
    DWORD flags;
    DWORD error;         // 0: the move succeeds
    const char* landed;  // where the moved file is then, under drive C:
  } cases[] = {
      {"C:\\work\\a.txt", "C:\\work\\c.txt", 0, 0, "work/c.txt"},
      {"C:\\work\\a.txt", "C:\\work\\B.TXT", 0, ERROR_ALREADY_EXISTS, ""},  // found without regard to case
      {"C:\\work\\a.txt", "C:\\work\\B.TXT", MOVEFILE_REPLACE_EXISTING, 0, "work/b.txt"},
      {"C:\\work\\a.txt", "C:\\work\\ro.txt", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED, ""},
      {"C:\\work\\a.txt", "C:\\work\\folder", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED, ""},
      {"C:\\work\\a.txt", "C:\\nowhere\\b.txt", MOVEFILE_REPLACE_EXISTING, ERROR_PATH_NOT_FOUND, ""},
      {"C:\\work\\missing.txt", "C:\\work\\d.txt", 0, ERROR_FILE_NOT_FOUND, ""},
  };
  for (const auto& c : cases) {
    Write("work/a.txt", "moved");
    Write("work/b.txt", "old");
    const bool moved = MoveFileExA(c.from, c.to, c.flags);
    EXPECT_EQ(moved, c.error == 0) << c.from << " to " << c.to;
    if (c.error != 0) {
      EXPECT_EQ(GetLastError(), c.error) << c.from << " to " << c.to;
      EXPECT_EQ(ReadWhole(Host("work/a.txt")), "moved") << c.to;
      EXPECT_EQ(ReadWhole(Host("work/b.txt")), "old") << c.to;
    } else {
      EXPECT_EQ(ReadWhole(Host(c.landed)), "moved") << c.to;
      EXPECT_FALSE(std::filesystem::exists(Host("work/a.txt"))) << c.to;
    }
  }
  EXPECT_EQ(ReadWhole(Host("work/ro.txt")), "kept");
  EXPECT_TRUE(std::filesystem::is_directory(Host("work/folder")));
}

TEST_F(LayerFiles, CreateDirectory) {
  // A name the prefix's first-use layout does not make.
  EXPECT_TRUE(CreateDirectoryA("C:\\Sample Apps", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(Host("Sample Apps")));
  EXPECT_FALSE(CreateDirectoryA("C:\\sample apps", nullptr));  // found without regard to case
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryA("C:\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(LayerFiles, FullPathNames) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(Host("work"));
  const struct {
    const char* name;
    const char* full;
    const char* filePart;
  } cases[] = {
      {"C:\\a\\b\\..\\c.txt", "C:\\a\\c.txt", "c.txt"},
      {"C:/x/./y/", "C:\\x\\y\\", nullptr},
      {"C:\\..\\..", "C:\\", nullptr},
      {"f.txt", "C:\\work\\f.txt", "f.txt"},
      {"..\\up", "C:\\up", "up"},
      {"\\top\\t", "C:\\top\\t", "t"},
  };
  for (const auto& c : cases) {
    char buffer[MAX_PATH];
    char* part = nullptr;
    EXPECT_EQ(GetFullPathNameA(c.name, MAX_PATH, buffer, &part), DWORD(std::strlen(c.full))) << c.name;
    EXPECT_STREQ(buffer, c.full);
    if (c.filePart == nullptr)
      EXPECT_EQ(part, nullptr) << c.name;
    else
      EXPECT_STREQ(part, c.filePart);
  }
  char small[4];
  EXPECT_EQ(GetFullPathNameA("C:\\a\\b", sizeof small, small, nullptr), 7u);  // the size needed, with the zero
  std::filesystem::current_path(previous);
}

// Sharing is advisory: a holder that denies writing makes opens for writing, deleting and
// replacing fail, not reading.
TEST_F(LayerFiles, StreamsThatDenyWriting) {
  Write("work/s.bin", "shared");
  Write("work/new.bin", "replacement");
  FILE* holder = _fsopen("C:\\work\\s.bin", "rb", _SH_DENYWR);
  ASSERT_NE(holder, nullptr);
  FILE* reader = _fsopen("C:\\work\\s.bin", "rb", _SH_DENYNO);
  EXPECT_NE(reader, nullptr);
  if (reader != nullptr) std::fclose(reader);
  errno = 0;
  EXPECT_EQ(_fsopen("C:\\work\\s.bin", "w+b", _SH_DENYNO), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(CreateFileA("C:\\work\\s.bin", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileA("C:\\work\\s.bin"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  errno = 0;
  EXPECT_EQ(_unlink("C:\\work\\s.bin"), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(MoveFileExA("C:\\work\\new.bin", "C:\\work\\s.bin", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileExA("C:\\work\\s.bin", "C:\\work\\moved.bin", 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(ReadWhole(Host("work/s.bin")), "shared");
  EXPECT_EQ(ReadWhole(Host("work/new.bin")), "replacement");
  std::fclose(holder);
  FILE* writer = _fsopen("C:\\work\\s.bin", "w+b", _SH_DENYNO);
  ASSERT_NE(writer, nullptr);
  std::fclose(writer);
  EXPECT_EQ(_unlink("C:\\work\\s.bin"), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("work/s.bin")));
}

}  // namespace
