// Kernel calls: languages, system error texts, code page 1252, the module path, version,
// folders, environment, MulDiv and threads.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>

#include "kernel_fixture.h"
#include "wait.h"
#include "windows.h"

namespace {

using Kernel = TempPrefix;

// The setting WINLAYER_LANGID wins when it parses as a number, decimal or with 0x ("0x410" gives
// 1040); otherwise the first non-empty of LC_ALL, LC_MESSAGES and LANG picks the language and
// country, and an unknown or missing locale gives 1033.
TEST_F(Kernel, LanguageIdsFromSettingAndLocale) {
  struct Case {
    const char* langid;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    LANGID expected;
  } const cases[] = {
      {"2055", nullptr, nullptr, "it_IT.UTF-8", 2055},  // the layer's setting comes first
      {"0x410", nullptr, nullptr, nullptr, 1040},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", 1031},
      {nullptr, nullptr, nullptr, "de_CH.UTF-8", 2055},
      {nullptr, nullptr, nullptr, "de_AT", 3079},
      {nullptr, nullptr, nullptr, "de_LU.ISO-8859-1", 4103},
      {nullptr, nullptr, nullptr, "de_LI.UTF-8", 5127},
      {nullptr, nullptr, nullptr, "it_IT@euro", 1040},
      {nullptr, nullptr, nullptr, "it_CH.UTF-8", 2064},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", 1033},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", 1036},
      {nullptr, nullptr, nullptr, "es_ES.UTF-8", 3082},
      {nullptr, nullptr, nullptr, "de", 1031},
      {nullptr, nullptr, nullptr, "C.UTF-8", 1033},
      {nullptr, nullptr, nullptr, "xx_YY.UTF-8", 1033},
      {nullptr, nullptr, nullptr, nullptr, 1033},
      {nullptr, "it_CH.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", 2064},  // LC_ALL, LC_MESSAGES, LANG
      {nullptr, "", "de_AT.UTF-8", "fr_FR.UTF-8", 3079},             // an empty one is not set
      {"junk", nullptr, nullptr, "de_CH.UTF-8", 2055},               // a setting that is no number
  };
  for (const Case& c : cases) {
    const std::pair<const char*, const char*> settings[] = {
        {"WINLAYER_LANGID", c.langid}, {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
    // Every case sets or unsets all four variables, so nothing from the previous case carries
    // over.
    for (const auto& [name, value] : settings)
      if (value != nullptr)
        setenv(name, value, 1);
      else
        unsetenv(name);
    EXPECT_EQ(GetSystemDefaultLangID(), c.expected) << (c.lang ? c.lang : "") << " " << (c.langid ? c.langid : "");
    EXPECT_EQ(GetUserDefaultLangID(), c.expected);
  }
  // The fixture clears only the WINLAYER settings, so the locale variables are cleared here.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
}

// System texts end in CR LF, and the returned length counts the characters without the terminator.
TEST_F(Kernel, SystemErrorTexts) {
  struct Case {
    DWORD code;
    const char* text;
  } const cases[] = {
      {2, "The system cannot find the file specified.\r\n"},
      {3, "The system cannot find the path specified.\r\n"},
      {5, "Access is denied.\r\n"},
      {32, "The process cannot access the file because it is being used by another process.\r\n"},
      {82, "The directory or file cannot be created.\r\n"},
      {112, "There is not enough space on the disk.\r\n"},
      {183, "Cannot create a file when that file already exists.\r\n"},
      {206, "The filename or extension is too long.\r\n"},
  };
  for (const Case& c : cases) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer that
    // receives a new buffer, hence the cast of &text; the buffer is later released with LocalFree.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, c.code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr) << c.code;
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(length, std::strlen(c.text));
    // LocalFree returns null when it succeeds.
    EXPECT_EQ(LocalFree(reinterpret_cast<HLOCAL>(text)), nullptr);
  }
  char* text = nullptr;
  // An unknown code returns 0, leaves the pointer null and reports ERROR_MR_MID_NOT_FOUND.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 12345, 0,
                           reinterpret_cast<LPSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
  char small[8] = "";
  // Without allocation the size is the buffer's: 8 bytes cannot hold the 19 characters plus
  // terminator, so the call fails.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, small, sizeof small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  char room[32];
  // "Access is denied." is 17 characters, plus CR LF makes 19.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, room, sizeof room, nullptr), 19u);
  EXPECT_STREQ(room, "Access is denied.\r\n");
}

// 0x80 and the other assigned bytes map to their code page 1252 characters, while bytes 1252
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the code point of the same value.
TEST_F(Kernel, CodePage1252BothWays) {
  struct Case {
    unsigned char byte;
    WCHAR wide;
  } const cases[] = {
      {0x41, 0x0041}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
      {0x92, 0x2019}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE4, 0x00E4}, {0xE8, 0x00E8}, {0xFF, 0x00FF},
  };
  for (const Case& c : cases) {
    const char text[2] = {char(c.byte), 0};
    WCHAR wide[2] = {};
    // A length of -1 converts up to and including the terminator, so one byte gives 2 characters.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 2), 2);
    EXPECT_EQ(wide[0], c.wide) << int(c.byte);
  }
  // Every byte survives the way there and back.
  char all[256];
  // Bytes 1 to 255 fill the first 255 places and the terminator the last, so the round trip counts
  // 256.
  for (int i = 0; i < 255; ++i) all[i] = char(i + 1);
  all[255] = 0;
  WCHAR wide[256];
  ASSERT_EQ(MultiByteToWideChar(1252, 0, all, -1, wide, 256), 256);
  char back[256];
  // Starting at TRUE proves the conversion itself clears the flag.
  BOOL usedDefault = TRUE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, 256, nullptr, &usedDefault), 256);
  EXPECT_EQ(std::memcmp(all, back, 256), 0);
  EXPECT_FALSE(usedDefault);
  // Characters that code page 1252 cannot hold become '?' and set the flag.
  const WCHAR foreign[] = {u'a', 0x4E2D, 0x0100, 0};
  char narrow[4];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, foreign, -1, narrow, 4, nullptr, &usedDefault), 4);
  EXPECT_STREQ(narrow, "a??");
  EXPECT_TRUE(usedDefault);
  // A null buffer of size 0 asks for the size needed: 3 characters plus terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, foreign, -1, nullptr, 0, nullptr, nullptr), 4);
}

TEST_F(Kernel, ConversionIntoTooSmallBufferFails) {
  const char* text = "Sample";
  // With -1 the terminator is counted (6 + 1); an explicit length of 3 counts just those 3.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 7);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 3, nullptr, 0), 3);
  WCHAR wide[6];
  std::fill(std::begin(wide), std::end(wide), u'#');
  SetLastError(0);
  // Six places cannot hold 7 characters: the call fails and, as the next check shows, writes
  // nothing.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 6), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(wide[0], u'#');
  char narrow[3] = "##";
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // An input length of 0 is refused as a parameter error, as is code page 65001 below.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 0, wide, 6), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(65001, 0, text, -1, wide, 6), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(Kernel, ModulePathIsAWindowsPathAndAlwaysTerminated) {
  char host[PATH_MAX] = "";
  ASSERT_GT(readlink("/proc/self/exe", host, sizeof host - 1), 0);
  std::string expected = std::string("Z:") + host;
  for (char& c : expected)
    if (c == '/') c = '\\';
  char path[MAX_PATH + 4096];
  // On success the length excludes the terminator.
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof path), expected.size());
  EXPECT_EQ(path, expected);
  char cut[8];
  std::memset(cut, '#', sizeof cut);
  SetLastError(0);
  // When cut short the call returns the full buffer size, keeps 7 characters and still terminates
  // them.
  EXPECT_EQ(GetModuleFileNameA(nullptr, cut, sizeof cut), sizeof cut);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(cut), expected.substr(0, 7));
}

TEST_F(Kernel, VersionFollowsTheSetting) {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
  // With no setting the layer reports an NT platform of major version 5; the value "9x" switches
  // to the Windows platform, version 4.
  EXPECT_EQ(info.dwMajorVersion, 5u);
  setenv("WINLAYER_WINVER", "9x", 1);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_WINDOWS));
  EXPECT_EQ(info.dwMajorVersion, 4u);
  // A structure size of 12 is not one the call accepts, so it fails.
  info.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExA(&info));
}

TEST_F(Kernel, StringResultsReportTheSizeNeeded) {
  char buffer[16];
  // Success returns the length without terminator; too small a buffer returns the size needed with
  // it, 10 + 1.
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\Windows");
  EXPECT_EQ(GetWindowsDirectoryA(buffer, 10), 11u);
  EXPECT_EQ(access(HostPath("drive_c/Windows").c_str(), F_OK), 0);
  setenv("WINLAYER_KERNEL_TEST", "C:\\Tools", 1);
  EXPECT_EQ(GetEnvironmentVariableA("WINLAYER_KERNEL_TEST", buffer, sizeof buffer), 8u);
  EXPECT_STREQ(buffer, "C:\\Tools");
  // "C:\Tools" is 8 characters, so a buffer of 8 gets the answer 9.
  EXPECT_EQ(GetEnvironmentVariableA("WINLAYER_KERNEL_TEST", buffer, 8), 9u);
  unsetenv("WINLAYER_KERNEL_TEST");
  EXPECT_EQ(GetEnvironmentVariableA("WINLAYER_KERNEL_TEST", buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
}

// The product is kept wider than int, as the last case shows, and the quotient rounds half away
// from zero: 1*1/2 gives 1, -1*1/2 gives -1, 2*1/3 gives 1; a zero divisor and a result too large
// for int both give -1.
TEST_F(Kernel, MulDivRoundsHalfAwayFromZero) {
  struct Case {
    int number, numerator, denominator, expected;
  } const cases[] = {
      {-18, 96, 72, -24}, {-18, 120, 72, -30}, {1, 1, 2, 1},  {-1, 1, 2, -1},      {1, 1, 3, 0},
      {2, 1, 3, 1},       {-2, 1, -3, 1},      {5, 5, 0, -1}, {INT_MAX, 2, 1, -1}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << "*" << c.numerator << "/" << c.denominator;
}

TEST_F(Kernel, ThreadRunsWithItsOwnId) {
  // Static, so the captureless lambda, which must convert to a plain thread function, can reach
  // them.
  static std::atomic<DWORD> seenId{0};
  static DWORD offset = 0;
  DWORD id = 0;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID parameter) -> DWORD {
        // The parameter points at offset, which is 0, so seenId becomes the new thread's own id.
        seenId = GetCurrentThreadId() + *static_cast<DWORD*>(parameter);
        return 0;
      },
      &offset, 0, &id);
  ASSERT_NE(thread, nullptr);
  // Waits at most five seconds; the loop relies on thread ids being non-zero.
  ASSERT_TRUE(fixture::WaitUntil([] { return seenId != 0; }, std::chrono::seconds(5)));
  EXPECT_EQ(seenId, id);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));
  // SetErrorMode returns the previous mode: 0 at first, then the flag set here.
  EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
  EXPECT_EQ(SetErrorMode(0), UINT(SEM_FAILCRITICALERRORS));
  const DWORD start = GetTickCount();
  Sleep(20);
  // Tick counts are unsigned, so the difference stays correct across a wrap.
  EXPECT_GE(GetTickCount() - start, 20u);
}

}  // namespace
