// The shell link object writes .lnk files that standard readers take as Windows would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/codepage.h"
#include "link_reader.h"
#include "process.h"
#include "shell_fixture.h"

namespace {

constexpr int kShowNormal = 1;
constexpr int kShow = 5;
constexpr int kShowMinNoActive = 7;

struct LinkObject {
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  ~LinkObject() {
    if (file != nullptr) file->Release();
    if (link != nullptr) link->Release();
  }
};

// Creates a link object the way the setup program does and gets its persist-file interface.
void CreateLink(LinkObject& object) {
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&object.link)),
            S_OK);
  ASSERT_EQ(object.link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&object.file)), S_OK);
}

std::u16string Wide(const std::string& ansi) { return std::u16string(ansi.begin(), ansi.end()); }

// Writes a link with target, working directory and show command to the Windows path linkPath.
HRESULT SaveLink(const std::string& linkPath, const char* target, const char* directory, int show) {
  LinkObject object;
  CreateLink(object);
  if (object.file == nullptr) return E_FAIL;
  object.link->SetPath(target);
  object.link->SetWorkingDirectory(directory);
  object.link->SetShowCmd(show);
  return object.file->Save(Wide(linkPath).c_str(), TRUE);
}

std::vector<BYTE> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

DWORD U32At(const std::vector<BYTE>& bytes, size_t offset) {
  DWORD value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

uint64_t U64At(const std::vector<BYTE>& bytes, size_t offset) {
  uint64_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

std::vector<BYTE> FromHex(const char* hex) {
  std::vector<BYTE> bytes;
  for (const char* p = hex; p[0] != '\0';) {
    if (p[0] == ' ' || p[0] == '\n') {
      ++p;
      continue;
    }
    bytes.push_back(BYTE(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return bytes;
}

TEST_F(ShellTest, LinkFileHasTheMinimalLayout) {
  const std::vector<BYTE> expected = FromHex(
      // header: size 0x4C, the shell link class id, flags HasLinkInfo | HasWorkingDir
      "4c000000 0114020000000000c000000000000046 12000000"
      // attributes, creation, access and write time, file size, icon index: none, the target is missing
      "00000000 0000000000000000 0000000000000000 0000000000000000 00000000 00000000"
      // show command 5, hot key, reserved
      "05000000 0000 00000000000000000000"
      // link info: size 0x44, header size, volume id and local base path, their offsets, no
      // network location, offset of the common path suffix
      "44000000 1c000000 01000000 1c000000 2d000000 00000000 43000000"
      // volume id: size 17, fixed drive, serial, label offset, empty label
      "11000000 03000000 43004c57 10000000 00"
      // local base path C:\Apps\Tool\ORBA.EXE, empty common path suffix
      "433a5c417070735c546f6f6c5c4f5242412e45584500 00"
      // working directory: 12 characters C:\Apps\Tool
      "0c00 433a5c417070735c546f6f6c"
      // terminal block
      "00000000");
  ASSERT_EQ(
      SaveLink("C:\\Users\\" + user_ + "\\Desktop\\ORBA.lnk", "C:\\Apps\\Tool\\ORBA.EXE", "C:\\Apps\\Tool", kShow),
      S_OK);
  EXPECT_EQ(ReadFile(DriveC("Users/" + user_ + "/Desktop/ORBA.lnk")), expected);
}

TEST_F(ShellTest, LinkHeaderRecordsTheTargetsFacts) {
  std::filesystem::create_directories(DriveC("Apps/Tool"));
  const std::filesystem::path target = DriveC("Apps/Tool/ORBA.EXE");
  std::ofstream(target) << std::string(1234, 'x');
  // 2001-09-09 01:46:40 UTC write time, 2009-02-13 23:31:30 UTC access time
  const timespec times[2] = {{1234567890, 500000000}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), times, 0), 0);

  const struct {
    const char* target;
    DWORD attributes;
    DWORD size;
  } cases[] = {
      {"C:\\Apps\\Tool\\ORBA.EXE", 0x20, 1234},
      {"c:\\apps\\tool\\orba.exe", 0x20, 1234},  // found as Windows finds it
      {"C:\\Apps\\Tool", 0x10, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(SaveLink("C:\\Apps\\Tool.lnk", c.target, "C:\\Apps", kShow), S_OK);
    const std::vector<BYTE> bytes = ReadFile(DriveC("Apps/Tool.lnk"));
    ASSERT_GE(bytes.size(), 0x4Cu);
    EXPECT_EQ(U32At(bytes, 24), c.attributes) << c.target;
    EXPECT_NE(U64At(bytes, 28), 0u) << c.target;  // creation
    EXPECT_EQ(U32At(bytes, 52), c.size) << c.target;
    if (c.attributes == 0x20) {
      EXPECT_EQ(U64At(bytes, 36), (1234567890ULL + 11644473600ULL) * 10000000ULL + 5000000ULL);
      EXPECT_EQ(U64At(bytes, 44), (1000000000ULL + 11644473600ULL) * 10000000ULL);
    }
  }

  chmod(target.c_str(), 0444);
  ASSERT_EQ(SaveLink("C:\\Apps\\Tool.lnk", "C:\\Apps\\Tool\\ORBA.EXE", "C:\\Apps", kShow), S_OK);
  EXPECT_EQ(U32At(ReadFile(DriveC("Apps/Tool.lnk")), 24), 0x21u);  // read-only and archive
}

bool ToolInstalled(const char* name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    if (access((folders.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

TEST_F(ShellTest, LnkinfoReadsLocalPathAndWorkingDirectory) {
  if (!ToolInstalled("lnkinfo")) GTEST_SKIP() << "lnkinfo is not installed (Debian package liblnk-utils)";
  const struct {
    const char* target;
    const char* directory;
  } cases[] = {
      {"C:\\Apps\\Tool\\ORBA.EXE", "C:\\Apps\\Tool"},
      {"C:\\Program Files\\Sample Tool\\UnInst.exe", "C:\\Program Files\\Sample Tool"},
      {"D:\\Caf\xe9\\Men\xfc.exe", "D:\\Caf\xe9"},  // code page 1252 text
  };
  for (const auto& c : cases) {
    ASSERT_EQ(SaveLink("C:\\Program Files\\Tool.lnk", c.target, c.directory, kShow), S_OK);
    const std::string output = ReaderOutput("lnkinfo -c windows-1252", DriveC("Program Files/Tool.lnk"));
    ASSERT_NE(output, "") << "lnkinfo gave nothing";
    EXPECT_EQ(ReaderField(output, "Local path"), format::Cp1252ToUtf8(c.target)) << output;
    EXPECT_EQ(ReaderField(output, "Working directory"), format::Cp1252ToUtf8(c.directory)) << output;
  }
}

TEST_F(ShellTest, ExiftoolReadsFlagsAndShowCommand) {
  if (!ToolInstalled("exiftool")) GTEST_SKIP() << "exiftool is not installed (Debian package libimage-exiftool-perl)";
  const struct {
    int show;
    const char* runWindow;
  } cases[] = {
      {kShow, "Show"},
      {kShowNormal, "Normal"},
      {kShowMinNoActive, "Show Minimized No Activate"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(SaveLink("C:\\Windows\\Tool.lnk", "C:\\Apps\\Tool\\ORBA.EXE", "C:\\Apps\\Tool", c.show), S_OK);
    const std::string output =
        ReaderOutput("exiftool -s -Flags -RunWindow -LocalBasePath -WorkingDirectory", DriveC("Windows/Tool.lnk"));
    ASSERT_NE(output, "") << "exiftool gave nothing";
    EXPECT_EQ(ReaderField(output, "Flags"), "LinkInfo, WorkingDir") << output;
    EXPECT_EQ(ReaderField(output, "RunWindow"), c.runWindow) << output;
    EXPECT_EQ(ReaderField(output, "LocalBasePath"), "C:\\Apps\\Tool\\ORBA.EXE") << output;
    EXPECT_EQ(ReaderField(output, "WorkingDirectory"), "C:\\Apps\\Tool") << output;
  }
}

TEST_F(ShellTest, SaveReplacesAnExistingLinkAndLeavesNothingElse) {
  const std::filesystem::path link = DriveC("Windows/Tool.lnk");
  std::ofstream(link) << std::string(4000, 'o');
  ASSERT_EQ(SaveLink("C:\\Windows\\Tool.lnk", "C:\\A.EXE", "C:\\", kShow), S_OK);
  const std::vector<BYTE> bytes = ReadFile(link);
  ASSERT_EQ(bytes.size(), 0x4C + 0x37 + 2 + 3 + 4u);  // header, link info, working directory, end
  EXPECT_EQ(U32At(bytes, 0), 0x4Cu);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(DriveC("Windows")), {}), 1);
}

// The temporary file a killed writer left goes with the next link written into its folder, and
// with the folder when nothing else is in it; a running writer's temporary, and every other file
// however alike, stay.
TEST_F(ShellTest, TemporariesOfEndedWritersGoWithTheNextSaveOrTheFolder) {
  const std::string ended = std::to_string(fixture::EndedProcessId()), running = std::to_string(getpid());
  const std::filesystem::path folder = DriveC("Windows/Group");
  std::filesystem::create_directories(folder);
  const std::string left = ".Old Tool.lnk." + ended + "-3.tmp";
  const std::vector<std::string> kept = {
      ".Tool.lnk." + running + "-0.tmp",    // a writer that still runs
      ".notes.txt." + ended + "-0.tmp",     // not a link's
      "Tool.lnk." + ended + "-0.tmp",       // not hidden
      ".Tool.lnk." + ended + "-x.tmp",      // no number
      ".Tool.lnk." + ended + "-0.tmp.bak",  // another ending
      ".lnk." + ended + "-0.tmp",           // no link's name
  };
  for (const auto& name : kept) std::ofstream(folder / name) << "kept";
  std::ofstream(folder / left) << "torn";
  ASSERT_EQ(SaveLink("C:\\Windows\\Group\\Tool.lnk", "C:\\A.EXE", "C:\\", kShow), S_OK);
  EXPECT_FALSE(std::filesystem::exists(folder / left));
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;

  for (const auto& name : kept) std::filesystem::remove(folder / name);
  std::filesystem::remove(folder / "Tool.lnk");
  std::ofstream(folder / left) << "torn";
  std::ofstream(folder / kept[0]) << "being written";
  EXPECT_FALSE(RemoveDirectoryA("C:\\Windows\\Group"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  std::filesystem::remove(folder / kept[0]);
  std::ofstream(folder / left) << "torn";
  EXPECT_TRUE(RemoveDirectoryA("C:\\Windows\\Group"));
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(ShellTest, SaveIntoAMissingFolderFailsAndWritesNothing) {
  const struct {
    std::u16string link;
    HRESULT result;
  } cases[] = {
      {u"C:\\Missing\\Tool.lnk", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {u"C:\\Windows\\Missing\\Deeper\\Tool.lnk", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {u"C:\\Windows\\Tool\u4E2D.lnk", HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
      {u"C:\\Windows", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},  // a folder is in the way
      {u"", E_INVALIDARG},
  };
  for (const auto& c : cases) {
    LinkObject object;
    CreateLink(object);
    object.link->SetPath("C:\\A.EXE");
    EXPECT_EQ(object.file->Save(c.link.c_str(), TRUE), c.result);
  }
  EXPECT_FALSE(std::filesystem::exists(DriveC("Missing")));
  EXPECT_TRUE(std::filesystem::is_empty(DriveC("Windows")));
}

TEST_F(ShellTest, LinkObjectReportsWhatWasSet) {
  LinkObject object;
  CreateLink(object);
  char text[MAX_PATH] = "unchanged";
  int show = 0;
  EXPECT_EQ(object.link->GetPath(text, MAX_PATH, nullptr, 0), S_FALSE);  // no target yet
  EXPECT_STREQ(text, "");
  EXPECT_EQ(object.link->GetShowCmd(&show), S_OK);
  EXPECT_EQ(show, kShowNormal);
  EXPECT_EQ(object.file->IsDirty(), S_FALSE);

  EXPECT_EQ(object.link->SetPath("C:\\Apps\\Tool\\ORBA.EXE"), S_OK);
  EXPECT_EQ(object.link->SetWorkingDirectory("C:\\Apps\\Tool"), S_OK);
  EXPECT_EQ(object.link->SetShowCmd(kShow), S_OK);
  EXPECT_EQ(object.link->GetPath(text, MAX_PATH, nullptr, 0), S_OK);
  EXPECT_STREQ(text, "C:\\Apps\\Tool\\ORBA.EXE");
  EXPECT_EQ(object.link->GetPath(text, 8, nullptr, 0), S_OK);  // cut to the buffer, terminated
  EXPECT_STREQ(text, "C:\\Apps");
  EXPECT_EQ(object.link->GetWorkingDirectory(text, MAX_PATH), S_OK);
  EXPECT_STREQ(text, "C:\\Apps\\Tool");
  EXPECT_EQ(object.link->GetShowCmd(&show), S_OK);
  EXPECT_EQ(show, kShow);
  EXPECT_EQ(object.file->IsDirty(), S_OK);

  LPITEMIDLIST list = nullptr;
  ASSERT_EQ(object.link->GetIDList(&list), S_OK);
  EXPECT_EQ(PathOf(list), "C:\\Apps\\Tool\\ORBA.EXE");
  FreeItemList(list);

  const std::string tooLong = "C:\\" + std::string(MAX_PATH, 'a');
  EXPECT_EQ(object.link->SetPath(tooLong.c_str()), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(object.link->SetPath(nullptr), E_INVALIDARG);
  EXPECT_EQ(object.link->GetPath(text, MAX_PATH, nullptr, 0), S_OK);
  EXPECT_STREQ(text, "C:\\Apps\\Tool\\ORBA.EXE");  // a refused path keeps the old one

  // Saving with fRemember makes the file current: a later save without a name goes there.
  const std::u16string link = Wide("C:\\Windows\\ORBA.lnk");
  ASSERT_EQ(object.file->Save(link.c_str(), TRUE), S_OK);
  EXPECT_EQ(object.file->IsDirty(), S_FALSE);
  LPOLESTR current = nullptr;
  ASSERT_EQ(object.file->GetCurFile(&current), S_OK);
  EXPECT_EQ(std::u16string(current), link);
  CoTaskMemFree(current);
  std::filesystem::remove(DriveC("Windows/ORBA.lnk"));
  ASSERT_EQ(object.file->Save(nullptr, FALSE), S_OK);
  EXPECT_TRUE(std::filesystem::exists(DriveC("Windows/ORBA.lnk")));
}

// Little-endian fields of a link file, to build the forms of it that Windows writes.
struct LinkBytes {
  std::vector<BYTE> bytes;
  void U16(WORD value) { Put(&value, 2); }
  void U32(DWORD value) { Put(&value, 4); }
  void Put(const void* data, size_t size) {
    const auto* first = static_cast<const BYTE*>(data);
    bytes.insert(bytes.end(), first, first + size);
  }
  void Ansi(const std::string& text) { Put(text.c_str(), text.size() + 1); }
  void Wide(const std::u16string& text) { Put(text.c_str(), 2 * (text.size() + 1)); }
  void Counted(const std::u16string& text) {
    U16(WORD(text.size()));
    Put(text.data(), 2 * text.size());
  }
};

// The header of a link with these flags and show command.
LinkBytes LinkHeader(DWORD flags, int show) {
  LinkBytes out;
  out.U32(0x4C);
  out.Put("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  out.U32(flags);
  for (int i = 0; i < 9; ++i) out.U32(0);  // attributes, three times, size, icon index
  out.U32(DWORD(show));
  out.U16(0);
  out.Put("\0\0\0\0\0\0\0\0\0\0", 10);
  return out;
}

// A link as Windows writes one: an item id list, a link info with Unicode forms of its paths
// beside an ANSI one that differs, and Unicode strings (a relative path, the working directory).
std::vector<BYTE> WindowsLink() {
  const std::string ansiBase = "C:\\ANSI\\A.EXE";
  const std::u16string wideBase = u"C:\\Tool\\", wideSuffix = u"\u00C9T\u00C9.EXE";
  constexpr DWORD infoHeader = 0x24, volumeSize = 0x11;
  const DWORD ansiBaseAt = infoHeader + volumeSize, ansiSuffixAt = ansiBaseAt + DWORD(ansiBase.size() + 1);
  const DWORD wideBaseAt = ansiSuffixAt + 1, wideSuffixAt = wideBaseAt + DWORD(2 * (wideBase.size() + 1));
  const DWORD infoSize = wideSuffixAt + DWORD(2 * (wideSuffix.size() + 1));
  LinkBytes out = LinkHeader(0x01 | 0x02 | 0x08 | 0x10 | 0x80, kShowMinNoActive);
  out.U16(2);  // the item id list: its end alone
  out.U16(0);
  for (DWORD field :
       {infoSize, infoHeader, DWORD(1), infoHeader, ansiBaseAt, DWORD(0), ansiSuffixAt, wideBaseAt, wideSuffixAt})
    out.U32(field);
  for (DWORD field : {volumeSize, DWORD(3), DWORD(0x1234), DWORD(0x10)}) out.U32(field);
  out.Put("", 1);
  out.Ansi(ansiBase);
  out.Ansi("");
  out.Wide(wideBase);
  out.Wide(wideSuffix);
  out.Counted(u"..\\Tool\\\u00C9T\u00C9.EXE");
  out.Counted(u"C:\\Tool");
  out.U32(0);
  return out.bytes;
}

// Load takes back what Save wrote, reads the form Windows writes, and refuses what is no link.
TEST_F(ShellTest, LoadReadsTheTargetTheWorkingDirectoryAndTheShowCommand) {
  ASSERT_EQ(SaveLink("C:\\Windows\\Saved.lnk", "C:\\Apps\\Tool\\ORBA.EXE", "C:\\Apps\\Tool", kShowMinNoActive), S_OK);
  const std::vector<BYTE> windows = WindowsLink();
  std::vector<BYTE> otherClass = windows;
  otherClass[4] ^= 0xFF;
  const struct {
    const char* what;
    std::vector<BYTE> bytes;  // of C:\Windows\Test.lnk
    HRESULT result;
    const char* target;  // code page 1252
    const char* directory;
    int show;
  } cases[] = {
      {"as the layer saves it", ReadFile(DriveC("Windows/Saved.lnk")), S_OK, "C:\\Apps\\Tool\\ORBA.EXE",
       "C:\\Apps\\Tool", kShowMinNoActive},
      {"as Windows writes it", windows, S_OK, "C:\\Tool\\\xC9T\xC9.EXE", "C:\\Tool", kShowMinNoActive},
      {"a link to a shell item only", LinkHeader(0, kShow).bytes, S_OK, "", "", kShow},
      {"cut short", std::vector<BYTE>(windows.begin(), windows.begin() + 0x70), E_FAIL, "", "", kShowNormal},
      {"another class", otherClass, E_FAIL, "", "", kShowNormal},
      {"empty", std::vector<BYTE>{}, E_FAIL, "", "", kShowNormal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(DriveC("Windows/Test.lnk"), std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    LinkObject object;
    CreateLink(object);
    EXPECT_EQ(object.file->Load(Wide("C:\\Windows\\Test.lnk").c_str(), STGM_READ), c.result);
    char text[MAX_PATH];
    int show = 0;
    object.link->GetPath(text, MAX_PATH, nullptr, 0);
    EXPECT_STREQ(text, c.target);
    object.link->GetWorkingDirectory(text, MAX_PATH);
    EXPECT_STREQ(text, c.directory);
    object.link->GetShowCmd(&show);
    EXPECT_EQ(show, c.show);
  }
  LinkObject object;
  CreateLink(object);
  EXPECT_EQ(object.file->Load(Wide("C:\\Windows\\None.lnk").c_str(), STGM_READ),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(ShellTest, OnlyTheShellLinkClassIsCreatedAndOnlyAfterOleStarts) {
  int outer = 0;  // never called through: aggregation is refused first
  const struct {
    const char* what;
    bool oleStarted;
    const CLSID& id;
    IUnknown* outer;
    DWORD context;
    const IID& interface;
    HRESULT result;
  } cases[] = {
      {"link", true, CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, S_OK},
      {"persist file", true, CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, S_OK},
      {"before OLE starts", false, CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
       CO_E_NOTINITIALIZED},
      {"other class", true, IID_IMalloc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"out of process", true, CLSID_ShellLink, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellLinkA, REGDB_E_CLASSNOTREG},
      {"aggregated", true, CLSID_ShellLink, reinterpret_cast<IUnknown*>(&outer), CLSCTX_INPROC_SERVER, IID_IUnknown,
       CLASS_E_NOAGGREGATION},
      {"other interface", true, CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellFolder, E_NOINTERFACE},
  };
  OleUninitialize();
  for (const auto& c : cases) {
    if (c.oleStarted) {
      EXPECT_EQ(OleInitialize(nullptr), S_OK);
    }
    void* object = &outer;
    EXPECT_EQ(CoCreateInstance(c.id, c.outer, c.context, c.interface, &object), c.result) << c.what;
    if (SUCCEEDED(c.result)) {
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u) << c.what;
    } else {
      EXPECT_EQ(object, nullptr) << c.what;
    }
    if (c.oleStarted) OleUninitialize();
  }
  // Starts nest: the first on a thread succeeds with S_OK, later ones with S_FALSE.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  CoUninitialize();
}

}  // namespace
