// Files, times, attributes, folders and full paths of the layer, on a prefix of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fresh_machine.h"

namespace {

class LayerFiles : public FreshMachine {
 protected:
  LayerFiles() : FreshMachine("layer-test") {}

  void SetUp() override {
    FreshMachine::SetUp();
    std::filesystem::create_directories(root_ + "/drive_c/work");
  }
  std::string Host(const std::string& relative) const { return root_ + "/drive_c/" + relative; }
  void Write(const std::string& relative, const std::string& text) const { std::ofstream(Host(relative)) << text; }
  void SeeChangesBehindTheLayersBack();
  void SeeOwnChanges();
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
  HANDLE file = CreateFileA("C:\\WORK\\A.TXT", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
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
    EXPECT_EQ(CreateFileA(c.path, c.access, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE)
        << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
  HANDLE reader = CreateFileA("C:\\work\\ro.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
}

TEST_F(LayerFiles, ReadOnlyIsTheWritePermission) {
  Write("work/f.txt", "f");
  EXPECT_EQ(GetFileAttributesA("C:\\work\\f.txt"), DWORD(FILE_ATTRIBUTE_ARCHIVE));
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
  // The archive bit, which every new file has, comes back as it went.
  ASSERT_TRUE(SetFileAttributesA("C:\\work\\f.txt", FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetFileAttributesA("C:\\work\\f.txt"), DWORD(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(DeleteFileA("C:\\work\\f.txt"));
  EXPECT_FALSE(std::filesystem::exists(Host("work/f.txt")));

  EXPECT_EQ(GetFileAttributesA("C:\\work"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA("C:\\work\\gone.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileA("C:\\work\\gone.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// A symbolic link is described as itself, as Windows describes one, and its attributes are never
// changed through it: what it names keeps its own.
TEST_F(LayerFiles, LinksAreDescribedAndNeverChangedThrough) {
  Write("work/target.txt", "kept");
  chmod(Host("work/target.txt").c_str(), 0444);
  std::filesystem::create_directories(Host("work/folder"));
  const struct {
    const char* link;
    const char* names;
    DWORD attributes;
  } cases[] = {
      {"file.lnk", "target.txt", FILE_ATTRIBUTE_REPARSE_POINT},
      {"folder.lnk", "folder", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
      {"dangling.lnk", "gone.txt", FILE_ATTRIBUTE_REPARSE_POINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    std::filesystem::create_symlink(c.names, Host(std::string("work/") + c.link));
    const std::string path = std::string("C:\\work\\") + c.link;
    EXPECT_EQ(GetFileAttributesA(path.c_str()), c.attributes);
    EXPECT_FALSE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(std::filesystem::is_symlink(Host(std::string("work/") + c.link)));
  }
  EXPECT_EQ(GetFileAttributesA("C:\\work\\target.txt"), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(ReadWhole(Host("work/target.txt")), "kept");
  EXPECT_TRUE(std::filesystem::is_directory(Host("work/folder")));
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

// A file written new and moved into place, as the engine writes every file: a new file's name is
// taken by any spelling of it, and the move finds its target in any spelling, whether the targets
// before it were there or not; a holder of the new file stops its move.
TEST_F(LayerFiles, NewFilesMovedIntoPlace) {
  Write("work/taken.BIN", "other");
  errno = 0;
  EXPECT_EQ(_fsopen("C:\\work\\Taken.bin", "w+bx", _SH_DENYNO), nullptr);
  EXPECT_EQ(errno, EEXIST);
  const struct {
    const char* existing;  // under drive C:, made before the move; empty for none
    const char* target;
    const char* landed;
  } cases[] = {
      {"", "C:\\work\\one.txt", "work/one.txt"},
      {"", "C:\\work\\two.txt", "work/two.txt"},
      {"work/Three.TXT", "C:\\work\\three.txt", "work/Three.TXT"},
      {"work/four.txt", "C:\\work\\FOUR.TXT", "work/four.txt"},
      {"", "C:\\work\\five.txt", "work/five.txt"},
      {"work/SIX.txt", "C:\\work\\six.txt", "work/SIX.txt"},
  };
  for (const auto& c : cases) {
    if (c.existing[0] != '\0') Write(c.existing, "old");
    FILE* stream = _fsopen("C:\\work\\~0000.pending", "w+bx", _SH_DENYNO);
    ASSERT_NE(stream, nullptr) << c.target;
    std::fputs("new", stream);
    std::fclose(stream);
    ASSERT_TRUE(MoveFileExA("C:\\work\\~0000.pending", c.target, MOVEFILE_REPLACE_EXISTING)) << c.target;
    EXPECT_EQ(ReadWhole(Host(c.landed)), "new") << c.target;
    EXPECT_FALSE(std::filesystem::exists(Host("work/~0000.pending"))) << c.target;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("work")), {}), 7) << "no second spelling";

  FILE* stream = _fsopen("C:\\work\\~0001.pending", "w+bx", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  FILE* holder = _fsopen("C:\\work\\~0001.pending", "rb", _SH_DENYWR);
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(MoveFileExA("C:\\work\\~0001.pending", "C:\\work\\held.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  std::fclose(holder);
  EXPECT_FALSE(std::filesystem::exists(Host("work/held.txt")));

  // All files written before any is moved, as an installation commits them: each is still asked
  // whether it is held, and one replaced meanwhile by a link is moved as the link.
  for (const char* name : {"C:\\work\\~0002.pending", "C:\\work\\~0003.pending", "C:\\work\\~0004.pending"}) {
    FILE* written = _fsopen(name, "w+bx", _SH_DENYNO);
    ASSERT_NE(written, nullptr) << name;
    std::fclose(written);
  }
  holder = _fsopen("C:\\work\\~0002.pending", "rb", _SH_DENYWR);
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(MoveFileExA("C:\\work\\~0002.pending", "C:\\work\\first.txt", 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  std::fclose(holder);
  std::filesystem::remove(Host("work/~0003.pending"));
  std::filesystem::create_symlink("first.txt", Host("work/~0003.pending"));
  EXPECT_TRUE(MoveFileExA("C:\\work\\~0003.pending", "C:\\work\\link.txt", 0));
  EXPECT_TRUE(std::filesystem::is_symlink(Host("work/link.txt")));
  EXPECT_TRUE(MoveFileExA("C:\\work\\~0002.pending", "C:\\work\\first.txt", 0));
  EXPECT_TRUE(MoveFileExA("C:\\work\\~0004.pending", "C:\\work\\last.txt", 0));
  std::filesystem::remove(Host("work/link.txt"));

  // A link put in the new file's place is moved itself, as any link.
  stream = _fsopen("C:\\work\\~0002.pending", "w+bx", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  std::filesystem::remove(Host("work/~0002.pending"));
  std::filesystem::create_symlink(Host("work/one.txt"), Host("work/~0002.pending"));
  ASSERT_TRUE(MoveFileExA("C:\\work\\~0002.pending", "C:\\work\\link.txt", 0));
  EXPECT_TRUE(std::filesystem::is_symlink(Host("work/link.txt")));
  EXPECT_EQ(ReadWhole(Host("work/one.txt")), "new");
}

// A FIFO, a socket or a device where a file should be is refused at once, never waited for: no
// writer or reader ever comes to these.
TEST_F(LayerFiles, SpecialFilesAreRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(Host("work/fifo").c_str(), 0644), 0);
  Write("work/file", "text");
  const char* fifo = "C:\\work\\fifo";
  for (const DWORD access : {GENERIC_READ, GENERIC_WRITE}) {
    for (const DWORD disposition : {DWORD(OPEN_EXISTING), DWORD(CREATE_ALWAYS)}) {
      EXPECT_EQ(CreateFileA(fifo, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr),
                INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
  }
  for (const char* mode : {"rb", "wb", "r+b"}) {
    EXPECT_EQ(_fsopen(fifo, mode, _SH_DENYWR), nullptr) << mode;
    EXPECT_EQ(errno, EACCES) << mode;
  }
  EXPECT_FALSE(MoveFileExA("C:\\work\\file", fifo, MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadWhole(Host("work/file")), "text");
  EXPECT_TRUE(DeleteFileA(fifo)) << "a FIFO is no file that anyone holds";
}

TEST_F(LayerFiles, HardLinksAndFreeSpace) {
  Write("work/old", "old");
  EXPECT_TRUE(CreateHardLinkA("C:\\work\\second", "C:\\work\\OLD", nullptr));
  EXPECT_EQ(ReadWhole(Host("work/second")), "old");
  EXPECT_FALSE(CreateHardLinkA("C:\\work\\second", "C:\\work\\old", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateHardLinkA("C:\\work\\third", "C:\\work\\missing", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  ULARGE_INTEGER available{}, total{};
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\work", &available, &total, nullptr));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(available.QuadPart, total.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceExA("C:\\missing", &available, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

// A file's handle and a drive's volume handle are flushed; a drive the prefix does not have has no
// volume, and a handle that is none is refused.
TEST_F(LayerFiles, FlushingFilesAndVolumes) {
  const HANDLE file =
      CreateFileA("C:\\work\\flushed", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FlushFileBuffers(file));
  CloseHandle(file);
  for (const char* name : {"\\\\.\\C:", "\\\\.\\c:"}) {
    const HANDLE volume =
        CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(volume, INVALID_HANDLE_VALUE) << name;
    EXPECT_TRUE(FlushFileBuffers(volume)) << name;
    EXPECT_TRUE(CloseHandle(volume)) << name;
  }
  EXPECT_EQ(CreateFileA("\\\\.\\Q:", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(FlushFileBuffers(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// A named mutex is one for every process of the machine, and a process that ends, even by a
// kill, lets go of it.
TEST_F(LayerFiles, NamedMutexesAreSharedAndFreedByAnEndingProcess) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Quorvane setup: Tool");
    const char taken = WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0 ? 'y' : 'n';
    if (write(ready[1], &taken, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char taken = 0;
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  EXPECT_EQ(taken, 'y');
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "Quorvane setup: Tool");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
  close(ready[0]);
  close(ready[1]);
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

TEST_F(LayerFiles, RemoveDirectoryTakesOnlyAnEmptyFolder) {
  std::filesystem::create_directories(Host("work/full/inner"));
  Write("work/file.txt", "f");
  const struct {
    const char* path;
    DWORD error;  // 0: removed
  } cases[] = {
      {"C:\\work\\full", ERROR_DIR_NOT_EMPTY},
      {"C:\\WORK\\Full\\Inner", 0},
      {"C:\\work\\full", 0},
      {"C:\\work\\full", ERROR_FILE_NOT_FOUND},
      {"C:\\work\\file.txt", ERROR_DIRECTORY},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(RemoveDirectoryA(c.path), c.error == 0 ? TRUE : FALSE) << c.path;
    if (c.error != 0) {
      EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Host("work/full")));
  EXPECT_TRUE(std::filesystem::exists(Host("work/file.txt")));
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
  EXPECT_EQ(CreateFileA("C:\\work\\s.bin", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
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

// Windows runs a program by its name: a program written through the layer can be run on the host.
TEST_F(LayerFiles, WrittenProgramsCanBeRun) {
  for (const char* name : {"tool.exe", "SETUP.EXE", "notes.txt", "tool.exe.txt"}) {
    FILE* stream = _fsopen(("C:\\work\\" + std::string(name)).c_str(), "w+b", _SH_DENYNO);
    ASSERT_NE(stream, nullptr) << name;
    std::fclose(stream);
    const bool program = std::string(name).find(".txt") == std::string::npos;
    EXPECT_EQ(access(Host("work/" + std::string(name)).c_str(), X_OK) == 0, program) << name;
  }
  // A program written under a temporary name, as the engine writes every file, is one once renamed.
  FILE* stream = _fsopen("C:\\work\\~0001.tmp", "w+b", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_NE(access(Host("work/~0001.tmp").c_str(), X_OK), 0);
  ASSERT_TRUE(MoveFileExA("C:\\work\\~0001.tmp", "C:\\work\\uninst.exe", 0));
  EXPECT_EQ(access(Host("work/uninst.exe").c_str(), X_OK), 0);
}

// Names are UTF-8 on the host and come back through the layer as they were written; letter case
// counts for nothing in the ASCII letters.
TEST_F(LayerFiles, NamesAreUtf8OnTheHost) {
  ASSERT_TRUE(
      CreateDirectoryA("C:\\\xDC"
                       "ber Tool",
                       nullptr));
  HANDLE file = CreateFileA(
      "C:\\\xDC"
      "ber Tool\\GR\xDCN.TXT",
      GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_TRUE(
      std::filesystem::is_regular_file(Host("\xC3\x9C"
                                            "ber Tool/GR\xC3\x9CN.TXT")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("")), {}), 2) << "work and the new folder only";
  EXPECT_EQ(GetFileAttributesA("C:\\\xDC"
                               "BER TOOL\\gr\xDCn.txt"),
            DWORD(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(
      DeleteFileA("C:\\\xDC"
                  "ber tool\\Gr\xDCn.Txt"));
  EXPECT_FALSE(
      std::filesystem::exists(Host("\xC3\x9C"
                                   "ber Tool/GR\xC3\x9CN.TXT")));

  // Every byte of the code page, the five it leaves undefined too, survives the way there and back.
  const auto previous = std::filesystem::current_path();
  for (const int first : {0x80, 0xC0}) {
    std::string name;
    for (int byte = first; byte < first + 0x40; ++byte) name += char(byte);
    const std::string path = "C:\\work\\" + name;
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << first;
    EXPECT_EQ(GetFileAttributesA(path.c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY)) << first;
    for (const auto& entry : std::filesystem::directory_iterator(Host("work"))) {
      std::filesystem::current_path(entry.path());
      char full[MAX_PATH];
      EXPECT_EQ(GetFullPathNameA(".", sizeof full, full, nullptr), DWORD(path.size())) << first;
      EXPECT_EQ(full, path);
      std::filesystem::current_path(previous);
      std::filesystem::remove(entry.path());
    }
  }
}

// Host names that other programs made: a name that is not UTF-8 reads as code page 1252 byte for
// byte (as the layer once wrote names); a character code page 1252 lacks reads as '?', and no
// Windows name reaches such a name. Those reached are found in any case of their ASCII letters.
TEST_F(LayerFiles, HostNamesOfOtherPrograms) {
  const struct {
    const char* host;
    const char* windows;
    bool reached;
  } cases[] = {
      {"\xC3\x9C"
       "ber",
       "\xDC"
       "ber",
       true},
      {"\xDC"
       "ber",
       "\xDC"
       "ber",
       true},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80", true},
      {"\xC2\x81", "\x81", true},
      {"\xE4\xB8\xAD x", "? x", false},
      {"\xF0\x9F\x98\x80", "?", false},
  };
  const auto previous = std::filesystem::current_path();
  int index = 0;
  for (const auto& c : cases) {
    const std::string folder = "work/" + std::to_string(index++);
    std::filesystem::create_directories(Host(folder + "/" + c.host));
    std::filesystem::current_path(Host(folder + "/" + c.host));
    char full[MAX_PATH];
    const std::string expected = "C:\\" + std::string(folder).replace(4, 1, "\\") + "\\" + c.windows;
    EXPECT_EQ(GetFullPathNameA(".", sizeof full, full, nullptr), DWORD(expected.size())) << c.host;
    EXPECT_EQ(full, expected);
    std::filesystem::current_path(previous);
    std::string upper = expected;
    for (char& letter : upper)
      if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    EXPECT_EQ(GetFileAttributesA(upper.c_str()) != INVALID_FILE_ATTRIBUTES, c.reached) << c.host;
  }
}

// Another process that changes files on request with plain system calls, behind the layer's back;
// each change is done when Change returns.
class OtherProcess {
 public:
  OtherProcess() {
    if (pipe(requests_) != 0 || pipe(answers_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(requests_[1]);
      close(answers_[0]);
      Serve();
      _exit(0);
    }
    close(requests_[0]);
    close(answers_[1]);
  }
  ~OtherProcess() {
    close(requests_[1]);
    if (child_ > 0) waitpid(child_, nullptr, 0);
    close(answers_[0]);
  }

  // 'c' creates file a, 'm' makes folder a, 'r' renames a to b, 'u' removes file a, 'x' folder a.
  bool Change(char what, const std::string& a, const std::string& b = "") {
    Request request{what, {}, {}};
    a.copy(request.a, sizeof request.a - 1);
    b.copy(request.b, sizeof request.b - 1);
    char done = 0;
    return child_ > 0 && write(requests_[1], &request, sizeof request) == sizeof request &&
           read(answers_[0], &done, 1) == 1 && done == 1;
  }

 private:
  struct Request {
    char what;
    char a[1024];
    char b[1024];
  };

  void Serve() {
    Request request;
    while (read(requests_[0], &request, sizeof request) == sizeof request) {
      int result = -1;
      switch (request.what) {
        case 'c': {
          const int file = open(request.a, O_WRONLY | O_CREAT | O_EXCL, 0644);
          result = file < 0 ? -1 : close(file);
          break;
        }
        case 'm':
          result = mkdir(request.a, 0777);
          break;
        case 'r':
          result = rename(request.a, request.b);
          break;
        case 'u':
          result = unlink(request.a);
          break;
        case 'x':
          result = rmdir(request.a);
          break;
      }
      const char done = result == 0 ? 1 : 0;
      if (write(answers_[1], &done, 1) != 1) break;
    }
  }

  int requests_[2] = {-1, -1};
  int answers_[2] = {-1, -1};
  pid_t child_ = -1;
};

bool WriteText(const char* path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.flush();
  return bool(file);
}

// Makes the calling process's user one of its own, that may add no inotify watch: the state of a
// machine whose watches are all taken.
bool TakeAllWatches() {
  const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
  return unshare(CLONE_NEWUSER) == 0 && WriteText("/proc/self/setgroups", "deny") &&
         WriteText("/proc/self/uid_map", "0 " + uid + " 1") && WriteText("/proc/self/gid_map", "0 " + gid + " 1") &&
         WriteText("/proc/sys/user/max_inotify_watches", "0");
}

// Runs body in a child process that can have no inotify watch. Skipped where no user namespace
// of its own is to be had.
void WithoutWatches(const std::function<void()>& body) {
  constexpr int Unavailable = 77;
  const pid_t child = fork();
  if (child == 0) {
    if (!TakeAllWatches()) _exit(Unavailable);
    body();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == Unavailable) GTEST_SKIP() << "no user namespace to take the watches away in";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failures in the child without watches, above";
}

// The layer finds names without regard to case without listing a folder on every call; what
// another process changed is found, or not found, at once, however close together the changes
// come (many rounds within the same second, the same tick of the file system's clock). So it is
// when no inotify watch is to be had, where a folder's change time tells of changes.
TEST_F(LayerFiles, ChangesBehindTheLayersBackAreSeenAtOnce) {
  SeeChangesBehindTheLayersBack();
  WithoutWatches([this] { SeeChangesBehindTheLayersBack(); });
}

void LayerFiles::SeeChangesBehindTheLayersBack() {
  OtherProcess other;
  struct Lookup {
    const char* path;
    bool found;
  };
  const struct {
    char what;
    const char* a;
    const char* b;
    std::vector<Lookup> lookups;  // after the change
  } steps[] = {
      {0, "", "", {{"C:\\work\\NOTE.TXT", false}, {"C:\\WORK\\SUB\\DEEP.TXT", false}}},
      {'c', "work/note.txt", "", {{"C:\\work\\NOTE.TXT", true}, {"C:\\WORK\\note.txt", true}}},
      {'r', "work/note.txt", "work/Memo.txt", {{"C:\\work\\NOTE.TXT", false}, {"C:\\work\\MEMO.TXT", true}}},
      {'u', "work/Memo.txt", "", {{"C:\\work\\memo.txt", false}}},
      {'m', "work/Sub", "", {{"C:\\WORK\\SUB", true}, {"C:\\WORK\\SUB\\DEEP.TXT", false}}},
      {'c', "work/Sub/deep.txt", "", {{"C:\\WORK\\SUB\\DEEP.TXT", true}}},
      {'r', "work/Sub", "work/Other", {{"C:\\work\\sub\\deep.txt", false}, {"C:\\work\\OTHER\\DEEP.TXT", true}}},
      {'u', "work/Other/deep.txt", "", {{"C:\\work\\OTHER\\DEEP.TXT", false}}},
      {'x', "work/Other", "", {{"C:\\work\\OTHER", false}}},
      // A new folder of the same name, with other contents.
      {'m', "work/other", "", {{"C:\\work\\OTHER", true}, {"C:\\work\\OTHER\\DEEP.TXT", false}}},
      {'c', "work/other/New.txt", "", {{"C:\\work\\OTHER\\NEW.TXT", true}, {"C:\\work\\OTHER\\DEEP.TXT", false}}},
      {'u', "work/other/New.txt", "", {{"C:\\work\\OTHER\\NEW.TXT", false}}},
      {'x', "work/other", "", {{"C:\\work\\OTHER", false}}},
  };
  for (int round = 0; round < 20; ++round) {
    for (const auto& step : steps) {
      if (step.what != 0) {
        ASSERT_TRUE(other.Change(step.what, Host(step.a), step.b[0] != 0 ? Host(step.b) : ""));
      }
      for (const Lookup& lookup : step.lookups)
        ASSERT_EQ(GetFileAttributesA(lookup.path) != INVALID_FILE_ATTRIBUTES, lookup.found)
            << "round " << round << ", after " << step.what << " " << step.a << ": " << lookup.path;
    }
  }
}

// The layer's own creations and deletions are found as another process's are, with inotify
// watches and without.
TEST_F(LayerFiles, OwnChangesAreSeenAtOnce) {
  SeeOwnChanges();
  WithoutWatches([this] { SeeOwnChanges(); });
}

void LayerFiles::SeeOwnChanges() {
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(GetFileAttributesA("C:\\work\\own.txt"), INVALID_FILE_ATTRIBUTES);
    HANDLE file = CreateFileA("C:\\WORK\\Own.Txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_NE(GetFileAttributesA("C:\\work\\OWN.TXT"), INVALID_FILE_ATTRIBUTES);
    FILE* stream = _fsopen("C:\\work\\own.txt", "w+b", _SH_DENYNO);
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    EXPECT_TRUE(std::filesystem::exists(Host("work/Own.Txt")));
    EXPECT_FALSE(std::filesystem::exists(Host("work/own.txt"))) << "the existing file is written, no second one made";
    ASSERT_EQ(_unlink("C:\\work\\OWN.TXT"), 0);
  }
}

// A forked child that looks names up takes none of the changes its parent has yet to hear of.
TEST_F(LayerFiles, AForkedChildLeavesTheParentsNewsAlone) {
  EXPECT_EQ(GetFileAttributesA("C:\\work\\NOTE.TXT"), INVALID_FILE_ATTRIBUTES);
  Write("work/note.txt", "made behind the layer's back");
  const pid_t child = fork();
  if (child == 0) _exit(GetFileAttributesA("C:\\work\\NOTE.TXT") != INVALID_FILE_ATTRIBUTES ? 0 : 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(GetFileAttributesA("C:\\work\\NOTE.TXT"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
