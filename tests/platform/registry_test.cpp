// The registry in the prefix's REGEDIT4 files: first use, values, escaping, sharing between
// processes and threads, interrupted writes and a machine hive without write rights.
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel_fixture.h"
#include "windows.h"

namespace {

using Registry = TempPrefix;

// Stores the text as REG_SZ with its terminating NUL counted in the size, so "abc" is written as 4
// bytes; this is why the expected strings below end in an explicit '\0', as in
// std::string("C:\\Other", 9).
LSTATUS SetString(HKEY key, const char* name, const std::string& text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
}

// The value's bytes, or the failure's status in front of an empty string.
std::string Query(HKEY root, const char* path, const char* name, LSTATUS* status = nullptr, DWORD* type = nullptr) {
  HKEY key;
  // Opens with KEY_READ only. If the open fails, no value is queried and the open's own status is
  // reported.
  LSTATUS result = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
  std::string data;
  if (result == ERROR_SUCCESS) {
    char buffer[512];
    // Size goes in as the buffer's capacity and comes back as the bytes written, so a string's
    // data includes its NUL.
    DWORD size = sizeof buffer;
    result = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(buffer), &size);
    // Data is kept only on success; a value longer than 512 bytes comes back empty, with
    // ERROR_MORE_DATA in status.
    if (result == ERROR_SUCCESS) data.assign(buffer, size);
    RegCloseKey(key);
  }
  // Callers that pass no status cannot tell an empty value from a miss; the tests that expect a
  // miss always ask for it.
  if (status != nullptr) *status = result;
  return data;
}

// If creation fails, EXPECT_EQ records the failure but the test goes on, and the caller gets a
// null handle. Disposition is optional.
HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, disposition),
            ERROR_SUCCESS);
  return key;
}

// The fixture gives a fresh prefix, so this first registry use is what writes ProgramFilesDir and
// makes the folders checked below.
TEST_F(Registry, FirstUseLaysOutTheMachine) {
  DWORD type = 0;
  EXPECT_EQ(
      Query(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", nullptr, &type),
      std::string("C:\\Program Files", 17));
  EXPECT_EQ(type, DWORD(REG_SZ));
  // The user's folders are named after the login name of the running user.
  const std::string user = "drive_c/Users/" + std::string(getpwuid(getuid())->pw_name);
  for (const std::string& folder : {std::string("drive_c/Windows"), std::string("drive_c/Program Files"),
                                    std::string("drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"),
                                    user + "/Desktop", user + "/AppData/Roaming/Microsoft/Windows/Start Menu/Programs",
                                    user + "/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch"})
    EXPECT_EQ(access(HostPath(folder).c_str(), F_OK), 0) << folder;
}

// A prefix with a drive C: is in use already: what was taken away from it stays away.
TEST_F(Registry, ExistingPrefixIsNotLaidOutAgain) {
  // Making drive_c before any registry call is what marks the prefix as used: the query then
  // misses and no Windows folder appears.
  ASSERT_EQ(mkdir(HostPath("drive_c").c_str(), 0755), 0);
  LSTATUS status;
  Query(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", &status);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
  EXPECT_NE(access(HostPath("drive_c/Windows").c_str(), F_OK), 0);
}

TEST_F(Registry, KeysAndValuesIgnoreLetterCase) {
  DWORD disposition = 0;
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Quorvane", &disposition);
  // The disposition tells a new key from an opened one; the second Create below must report the
  // existing key.
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  ASSERT_EQ(SetString(key, "SMP", "C:\\Program Files\\Sample Tool"), ERROR_SUCCESS);
  // A name differing only in case replaces the first value rather than adding a second.
  ASSERT_EQ(SetString(key, "smp", "C:\\Other"), ERROR_SUCCESS);  // the same value
  RegCloseKey(key);
  RegCloseKey(Create(HKEY_CURRENT_USER, "SOFTWARE\\quorvane", &disposition));
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(Query(HKEY_CURRENT_USER, "software\\QUORVANE", "Smp"), std::string("C:\\Other", 9));
  // The file keeps the spelling of the first write ("SMP", "Quorvane") with the latest data. The
  // parent Software gets a section of its own although it holds no values, and backslashes in data
  // are doubled.
  EXPECT_EQ(ReadHostFile("user.reg"),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n"
            "[HKEY_CURRENT_USER\\Software\\Quorvane]\n\"SMP\"=\"C:\\\\Other\"\n\n");
}

TEST_F(Registry, QueriesReportSizesAndMisses) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Quorvane");
  ASSERT_EQ(SetString(key, "SMP", "abc"), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD size = 0;
  // A null data buffer with a size pointer asks only for the size: 3 characters plus the NUL make
  // 4.
  EXPECT_EQ(RegQueryValueExA(key, "SMP", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  char small[3] = {'x', 'x', 'x'};
  size = sizeof small;
  // A 3-byte buffer is too small: the call reports ERROR_MORE_DATA and the needed size, and leaves
  // the buffer as it was.
  EXPECT_EQ(RegQueryValueExA(key, "SMP", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::string(small, 3), "xxx");
  EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // The key was opened with KEY_READ, so writes through it are refused.
  EXPECT_EQ(RegSetValueExA(key, "SMP", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A handle closed once is invalid afterwards; closing it again reports this.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  LSTATUS status;
  Query(HKEY_CURRENT_USER, "Software\\Absent", "SMP", &status);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DeletedValueIsGone) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Quorvane");
  ASSERT_EQ(SetString(key, "SMP", "abc"), ERROR_SUCCESS);
  // Deletion matches names without regard to case, so the second delete finds nothing.
  EXPECT_EQ(RegDeleteValueA(key, "smp"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "SMP"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  LSTATUS status;
  Query(HKEY_CURRENT_USER, "Software\\Quorvane", "SMP", &status);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
}

// A key goes with its values, but not while it has subkeys; what a key holds is counted.
TEST_F(Registry, KeysAreDeletedWithoutTheirSubkeysOnly) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Quorvane\\Inner"));
  HKEY writer = Create(HKEY_CURRENT_USER, "Software\\Quorvane");
  ASSERT_EQ(SetString(writer, "SMP", "abc"), ERROR_SUCCESS);
  // The delete is refused while Inner exists, although the open writer handle is not what blocks
  // it.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Quorvane"), ERROR_ACCESS_DENIED);

  HKEY reader = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane", 0, KEY_READ, &reader), ERROR_SUCCESS);
  DWORD subKeys = 0, longestSubKey = 0, values = 0, longestName = 0, longestData = 0;
  // The lambda queries through the reader handle each time, so the counts reflect later deletions.
  const auto info = [&] {
    return RegQueryInfoKeyA(reader, nullptr, nullptr, nullptr, &subKeys, &longestSubKey, nullptr, &values, &longestName,
                            &longestData, nullptr, nullptr);
  };
  ASSERT_EQ(info(), ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 1u);
  // The longest subkey name is "Inner", 5 characters, and the longest value name is "SMP", 3;
  // longest data is "abc" plus NUL, 4 bytes.
  EXPECT_EQ(longestSubKey, 5u);
  EXPECT_EQ(values, 1u);
  EXPECT_EQ(longestName, 3u);
  EXPECT_EQ(longestData, 4u);

  // The subkey path matches in any case.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "software\\quorvane\\INNER"), ERROR_SUCCESS);
  ASSERT_EQ(info(), ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Quorvane"), ERROR_SUCCESS);
  // Once deleted, the key leaves no section or mention in user.reg.
  EXPECT_EQ(ReadHostFile("user.reg").find("Quorvane"), std::string::npos) << ReadHostFile("user.reg");
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Quorvane"), ERROR_FILE_NOT_FOUND);
  // Handles opened before the delete stay open but report ERROR_KEY_DELETED, for reads and writes
  // alike.
  EXPECT_EQ(info(), ERROR_KEY_DELETED);
  EXPECT_EQ(SetString(writer, "SMP", "again"), ERROR_KEY_DELETED);
  // An empty subkey path is refused rather than deleting the root.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_INVALID_PARAMETER);
  RegCloseKey(reader);
  RegCloseKey(writer);
}

// Each value's line in the file, and the same bytes read back.
TEST_F(Registry, ValuesAreWrittenAsRegedit4) {
  // Each case pairs a value with the exact line expected in the file. Quotes and backslashes are
  // escaped, the empty name is written as @, and a DWORD becomes eight lowercase hex digits. A
  // string holding CR/LF, or lacking its NUL, is written as hex(1) bytes instead.
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
    const char* line;
  } const cases[] = {
      {"Path", REG_SZ, std::string("C:\\Program Files\\Sample Tool", 29),
       "\"Path\"=\"C:\\\\Program Files\\\\Sample Tool\""},
      {"Uninstall", REG_SZ, std::string("\"C:\\A\\UnInst.exe\"", 18),
       "\"Uninstall\"=\"\\\"C:\\\\A\\\\UnInst.exe\\\"\""},
      {"Say \"hi\"", REG_SZ, std::string("M\xFCller", 7), "\"Say \\\"hi\\\"\"=\"M\xFCller\""},
      {"", REG_SZ, std::string("default", 8), "@=\"default\""},
      {"Count", REG_DWORD, std::string("\x2a\0\0\0", 4), "\"Count\"=dword:0000002a"},
      {"Lines", REG_SZ, std::string("a\r\nb", 5), "\"Lines\"=hex(1):61,0d,0a,62,00"},
      {"NoEnd", REG_SZ, std::string("ab", 2), "\"NoEnd\"=hex(1):61,62"},
      {"Blob", REG_BINARY, std::string("\x01\xff", 2), "\"Blob\"=hex:01,ff"},
  };
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Quorvane");
  for (const Case& c : cases)
    ASSERT_EQ(
        RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()), DWORD(c.data.size())),
        ERROR_SUCCESS);
  RegCloseKey(key);
  const std::string text = ReadHostFile("user.reg");
  for (const Case& c : cases) {
    // The line is searched with a newline on each side, so it must stand as a whole line, not just
    // appear inside one.
    EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos) << c.line << "\n" << text;
    // Another process's change makes the hive be read from the file again.
    WriteHostFile("user.reg", text);
    DWORD type = 0;
    // Both the bytes and the type must come back exactly as set, including the hex(1) strings with
    // and without their NUL.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Quorvane", c.name, nullptr, &type), c.data) << c.line;
    EXPECT_EQ(type, c.type) << c.line;
  }
}

// The file comes from another writer: CRLF line ends, a comment line, no section for the parent
// key, a DWORD without leading zeros in capitals, and hex data continued by a trailing backslash.
TEST_F(Registry, ReadsFilesOfOtherWriters) {
  WriteHostFile("user.reg",
                "REGEDIT4\r\n\r\n; a comment\r\n[HKEY_CURRENT_USER\\Software\\Quorvane]\r\n"
                "\"SMP\"=\"C:\\\\Tools\\\\\"\r\n\"Count\"=dword:2A\r\n"
                "\"Long\"=hex:01,02,\\\r\n  03\r\n");
  // The data is 9 characters plus NUL; the escaped backslash just before the closing quote must
  // not be read as escaping the quote.
  EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Quorvane", "SMP"), std::string("C:\\Tools\\", 10));
  EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Quorvane", "Count"), std::string("\x2a\0\0\0", 4));
  // The continued hex lines are joined into one 3-byte value.
  EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Quorvane", "Long"), std::string("\x01\x02\x03", 3));
  HKEY parent;
  // Software opens although the file only names it as part of a deeper key's path.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &parent), ERROR_SUCCESS);
  RegCloseKey(parent);
}

// What people write by hand and regedit reads: blank lines of any kind, blanks around the parts
// of a line, comments on lines of their own (a "\\" at their end continues nothing) and behind
// values, and hex data continued over lines. A write afterwards keeps every key's values where
// they were.
TEST_F(Registry, HandEditedFilesLoseNothing) {
  // Each data field counts the NUL the string form implies, e.g. "a" as 2 bytes.
  const struct {
    const char* text;  // the lines behind REGEDIT4
    const char* key;
    const char* name;
    std::string data;
  } cases[] = {
      {"[HKEY_CURRENT_USER\\A]\n; stored under C:\\\n[HKEY_CURRENT_USER\\B]\n\"V\"=\"b\"\n", "B", "V",
       std::string("b", 2)},
      {"[HKEY_CURRENT_USER\\A]\n   \n\t\n\"V\"=\"a\"\n", "A", "V", std::string("a", 2)},
      {"[HKEY_CURRENT_USER\\A]\r\n  \r\n\"V\"=\"a\"\r\n", "A", "V", std::string("a", 2)},
      {"[HKEY_CURRENT_USER\\A]\n\"V\"=\"a;b\" ; why it is set\n", "A", "V", std::string("a;b", 4)},
      {"[HKEY_CURRENT_USER\\A]\n\"V\"=dword:0000002a\t; 42\n", "A", "V", std::string("\x2a\0\0\0", 4)},
      {"[HKEY_CURRENT_USER\\A]\n\"V\"=hex:01,02 ;two bytes\n", "A", "V", std::string("\x01\x02", 2)},
      {"[HKEY_CURRENT_USER\\A]\n\"V\"=hex:01,\\ ; more below\n  02\n", "A", "V", std::string("\x01\x02", 2)},
      {"[HKEY_CURRENT_USER\\A]\n\"V\"=hex:01,\\\n\t02,\\\n  03\n", "A", "V", std::string("\x01\x02\x03", 3)},
      {"  [HKEY_CURRENT_USER\\A]  \n\t\"V\" = \"a\"\n  @=\"d\"\n", "A", "V", std::string("a", 2)},
      {"  [HKEY_CURRENT_USER\\A]  \n\t\"V\" = \"a\"\n  @=\"d\"\n", "A", "", std::string("d", 2)},
      {"\t; a comment first\n[HKEY_CURRENT_USER\\A]\n\"V\"=\"a\"\n", "A", "V", std::string("a", 2)},
  };
  for (const auto& c : cases) {
    // The REGEDIT4 header itself carries trailing blanks, which must be accepted.
    const std::string text = std::string("REGEDIT4  \n\n") + c.text;
    WriteHostFile("user.reg", text);
    LSTATUS status = ERROR_SUCCESS;
    EXPECT_EQ(Query(HKEY_CURRENT_USER, c.key, c.name, &status), c.data) << text;
    EXPECT_EQ(status, ERROR_SUCCESS) << text;
    // Writing a value into A makes the hive be written back. The case's value must then survive
    // that rewrite under its own key.
    HKEY key = Create(HKEY_CURRENT_USER, "A");
    EXPECT_EQ(SetString(key, "Written", "later"), ERROR_SUCCESS) << text;
    RegCloseKey(key);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, c.key, c.name), c.data) << text << "\nbecame\n" << ReadHostFile("user.reg");
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "A", "Written"), std::string("later", 6));
    // A value of a later key, such as B behind a comment ending in a backslash, must not have
    // moved into A during the rewrite.
    if (std::string(c.key) != "A") {
      Query(HKEY_CURRENT_USER, "A", c.name, &status);
      EXPECT_EQ(status, ERROR_FILE_NOT_FOUND) << "moved to the key before: " << ReadHostFile("user.reg");
    }
  }
}

// A name with a line end has no place in the text: it is refused, and the hive stays readable
// for every process.
TEST_F(Registry, NamesWithLineEndsAreRefused) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Quorvane");
  ASSERT_EQ(SetString(key, "SMP", "kept"), ERROR_SUCCESS);
  // The names cover a lone LF, a CRLF followed by a section header, a lone CR, and a name that is
  // nothing but LF.
  for (const char* name : {"a\nb", "a\r\n[HKEY_CURRENT_USER\\X]", "a\r", "\n"}) {
    EXPECT_EQ(SetString(key, name, "x"), ERROR_INVALID_PARAMETER) << name;
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, name, 0, nullptr, 0, KEY_WRITE, nullptr, &created, nullptr), ERROR_INVALID_PARAMETER)
        << name;
    // A refused create leaves the output handle null.
    EXPECT_EQ(created, nullptr);
  }
  RegCloseKey(key);
  WriteHostFile("user.reg", ReadHostFile("user.reg"));  // as another process reads it
  // Reading "kept" back from the file shows that none of the refused names reached the text.
  EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Quorvane", "SMP"), std::string("kept", 5));
}

// A file that is not REGEDIT4 is reported and never overwritten.
TEST_F(Registry, DamagedFileIsLeftAlone) {
  // The cases are a missing REGEDIT4 header, a value before any section, a section of another root
  // in user.reg, an unterminated string, and a DWORD of nine hex digits.
  for (const char* text : {"garbage\n", "REGEDIT4\n\n\"SMP\"=\"x\"\n", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n",
                           "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"SMP\"=\"unterminated\n",
                           "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"SMP\"=dword:123456789\n"}) {
    WriteHostFile("user.reg", text);
    LSTATUS status;
    Query(HKEY_CURRENT_USER, "Software", "SMP", &status);
    // A read of the damaged hive reports ERROR_BADDB, and so does a create.
    EXPECT_EQ(status, ERROR_BADDB) << text;
    HKEY key;
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_BADDB);
    // The failed create must leave the file byte for byte as written.
    EXPECT_EQ(ReadHostFile("user.reg"), text);
  }
}

TEST_F(Registry, ChangesReachOtherProcesses) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Quorvane");
  ASSERT_EQ(SetString(key, "SMP", "before"), ERROR_SUCCESS);
  // The child process opens its own key handle, so the change travels only through the file.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    HKEY own = nullptr;
    const bool written = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane", 0, KEY_WRITE, &own) == ERROR_SUCCESS &&
                         SetString(own, "SMP", "from the other process") == ERROR_SUCCESS;
    // _exit leaves the child without running the test framework's teardown. Exit code 0 means both
    // the open and the write succeeded.
    _exit(written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The data is 22 characters plus NUL.
  EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Quorvane", "SMP"), std::string("from the other process", 23));
  // Our own open key still works on the hive as the other process left it.
  ASSERT_EQ(SetString(key, "ID2", "x"), ERROR_SUCCESS);
  // Writing ID2 through the old handle must not bring back this process's earlier "before" for
  // SMP.
  EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Quorvane", "SMP"), std::string("from the other process", 23));
  RegCloseKey(key);
}

// Threads of one process write at once, each through its own open key: every value of each is
// kept, in memory and in the file another process reads.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
  // Four threads write 25 values each, 100 distinct names such as "W2V17", each value's data equal
  // to its name.
  constexpr int kWriters = 4, kValues = 25;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([writer] {
      // Each thread creates or opens the same key itself, so the threads share the hive but no
      // handle.
      HKEY key = Create(HKEY_CURRENT_USER, "Software\\Quorvane");
      for (int value = 0; value < kValues; ++value) {
        const std::string name = "W" + std::to_string(writer) + "V" + std::to_string(value);
        EXPECT_EQ(SetString(key, name.c_str(), name), ERROR_SUCCESS) << name;
      }
      RegCloseKey(key);
    });
  }
  for (std::thread& writer : writers) writer.join();
  const std::string file = ReadHostFile("user.reg");
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int value = 0; value < kValues; ++value) {
      const std::string name = "W" + std::to_string(writer) + "V" + std::to_string(value);
      // The expected string adds '\0' because SetString counts the NUL.
      EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Quorvane", name.c_str()), name + '\0');
      // The file is read only after every thread has joined, so every value must be in it.
      EXPECT_NE(file.find("\"" + name + "\"=\"" + name + "\""), std::string::npos) << name;
    }
  }
}

// A write cut short before its rename leaves a temporary file behind; it is neither read nor
// in the way of the next write, and the next write to either hive removes it.
TEST_F(Registry, LeftoverTemporaryFileIsIgnoredAndRemovedByTheNextWrite) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Quorvane");
  ASSERT_EQ(SetString(key, "SMP", "kept"), ERROR_SUCCESS);
  // The leftovers are named after their hive file plus ".tmp" and end in an unterminated string.
  WriteHostFile("user.reg.tmp", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvane]\n\"SMP\"=\"half");
  WriteHostFile("system.reg.tmp", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane]\n\"SMP\"=\"half");
  // Still reading "kept" shows that the half-written temporary file was not loaded.
  EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Quorvane", "SMP"), std::string("kept", 5));
  // This writes only the user hive, yet both leftovers must be gone afterwards.
  ASSERT_EQ(SetString(key, "Next", "value"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_NE(access(HostPath("user.reg.tmp").c_str(), F_OK), 0);
  EXPECT_NE(access(HostPath("system.reg.tmp").c_str(), F_OK), 0);
  EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Quorvane", "SMP"), std::string("kept", 5));
  EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Quorvane", "Next"), std::string("value", 6));
}

TEST_F(Registry, ReadOnlyMachineRefusesWrites) {
  // The value and system.reg are captured before the machine hive is made read-only, to compare
  // them after the refused writes.
  const std::string before =
      Query(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
  const std::string file = ReadHostFile("system.reg");
  setenv("WINLAYER_READONLY", "hklm", 1);
  HKEY key = nullptr;
  // A KEY_WRITE create below HKEY_LOCAL_MACHINE is refused and the output handle stays null.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sample", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_WRITE, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  // Creating an existing key with KEY_READ only still succeeds, since it changes nothing.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // A value set directly on the root handle is refused as well.
  EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "Direct", "x"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"), before);
  // Not one refused call may have touched system.reg.
  EXPECT_EQ(ReadHostFile("system.reg"), file);
  // The read-only setting names the machine hive only, so the user hive stays writable.
  key = Create(HKEY_CURRENT_USER, "Software\\Quorvane");
  EXPECT_EQ(SetString(key, "SMP", "still writable"), ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
