// Special folders come from the prefix, item id lists carry paths, the desktop folder parses paths.
#include <cstring>
#include <fstream>

#include "shell_fixture.h"

namespace {

// The special folder's path, empty when the shell does not find it; the list is freed.
std::string SpecialFolder(int csidl) {
  LPITEMIDLIST list = nullptr;
  const HRESULT result = SHGetSpecialFolderLocation(nullptr, csidl, &list);
  // A failed lookup must leave the out pointer null, so the caller never has a list to free; the
  // empty string then stands for "not found", which the missing-folder test compares against.
  if (FAILED(result)) {
    EXPECT_EQ(list, nullptr);
    return "";
  }
  const std::string path = PathOf(list);
  FreeItemList(list);
  return path;
}

// The desktop folder's parse of a path: its result, and the path of the list it gave.
struct Parsed {
  HRESULT result;
  std::string path;
  ULONG eaten;
  ULONG attributes;
};

// The parse's own check runs inside this helper, so each case only has to compare the returned
// fields.
Parsed Parse(std::u16string name) {
  IShellFolder* desktop = nullptr;
  EXPECT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  // Attributes start as the set being asked about, SFGAO_FOLDER | SFGAO_FILESYSTEM. The call keeps
  // only those that hold, so a file comes back as SFGAO_FILESYSTEM alone while a folder keeps
  // both.
  Parsed parsed{E_FAIL, "", 0, SFGAO_FOLDER | SFGAO_FILESYSTEM};
  // The list starts as a non-null marker, so the check below shows that the call itself cleared it
  // on failure.
  LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
  parsed.result = desktop->ParseDisplayName(nullptr, nullptr, name.data(), &parsed.eaten, &list, &parsed.attributes);
  desktop->Release();
  // Only a successful parse gives a list; its path is read before the list is freed through the
  // shell allocator.
  if (FAILED(parsed.result)) {
    EXPECT_EQ(list, nullptr);
  } else {
    parsed.path = PathOf(list);
    FreeItemList(list);
  }
  return parsed;
}

// The user's folders map under Profile() and the shared ones under C:\. Adding CSIDL_FLAG_CREATE
// to an existing folder gives the same path.
TEST_F(ShellTest, SpecialFoldersAreThoseOfThePrefix) {
  const struct {
    int csidl;
    std::string path;
  } cases[] = {
      {CSIDL_DESKTOP, Profile() + "\\Desktop"},
      {CSIDL_DESKTOPDIRECTORY, Profile() + "\\Desktop"},
      {CSIDL_PROGRAMS, Profile() + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
      {CSIDL_STARTMENU, Profile() + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
      {CSIDL_APPDATA, Profile() + "\\AppData\\Roaming"},
      {CSIDL_PROFILE, Profile()},
      {CSIDL_COMMON_PROGRAMS, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {CSIDL_COMMON_STARTMENU, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
      {CSIDL_COMMON_APPDATA, "C:\\ProgramData"},
      {CSIDL_WINDOWS, "C:\\Windows"},
      {CSIDL_PROGRAM_FILES, "C:\\Program Files"},
      {CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, Profile() + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpecialFolder(c.csidl), c.path) << "CSIDL " << c.csidl;
}

TEST_F(ShellTest, FolderMissingFromThePrefixIsNotFound) {
  // Removing the shared Programs folder makes its lookup fail with ERROR_FILE_NOT_FOUND. The
  // user's own Programs folder, a different path, is still found.
  std::filesystem::remove_all(DriveC("ProgramData/Microsoft/Windows/Start Menu/Programs"));
  LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_COMMON_PROGRAMS, &list),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(SpecialFolder(CSIDL_PROGRAMS), Profile() + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");

  // A file in the folder's place is no folder either.
  std::ofstream(DriveC("ProgramData/Microsoft/Windows/Start Menu/Programs")) << "x";
  // A regular file at that path also fails, so the lookup needs a directory there.
  EXPECT_EQ(SpecialFolder(CSIDL_COMMON_PROGRAMS), "");
}

TEST_F(ShellTest, UnknownSpecialFolderIsRefused) {
  LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
  // A value with no mapping is refused and clears the out pointer; a null out pointer is refused
  // as well.
  EXPECT_TRUE(FAILED(SHGetSpecialFolderLocation(nullptr, 0x7F, &list)));
  EXPECT_EQ(list, nullptr);
  EXPECT_TRUE(FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, nullptr)));
}

TEST_F(ShellTest, OnlyPathRecordsHaveAPath) {
  char path[MAX_PATH] = "unchanged";
  // Even on failure the buffer is set to an empty string.
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
  EXPECT_STREQ(path, "");

  // An empty list, and a list whose item is not a path record, as another shell could make.
  const BYTE empty[2] = {0, 0};
  const BYTE foreign[12] = {10, 0, 'W', 'L', 'P', 'X', 'C', ':', '\\', 0, 0, 0};
  // The buffer is reset before each list, so each case proves on its own that it was cleared.
  for (const BYTE* list : {empty, foreign}) {
    std::strcpy(path, "unchanged");
    EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(list), path));
    EXPECT_STREQ(path, "");
  }
}

TEST_F(ShellTest, DesktopParsesExistingPaths) {
  std::filesystem::create_directories(DriveC("Apps/Tool"));
  std::ofstream(DriveC("Apps/Tool/ORBA.EXE")) << "MZ";
  // Host names are stored as UTF-8. The case below finds them from upper-case UTF-16 text and
  // reports them in code page 1252, with the letter case they have on disk.
  std::filesystem::create_directories(
      DriveC("\xC3\x9C"
             "ber"));
  std::ofstream(
      DriveC("\xC3\x9C"
             "ber/Gr\xC3\xBCn.txt"))
      << "UTF-8 on the host";
  // The host path of C:\Apps, given as the name, maps back to C:\Apps, so absolute host paths are
  // parsed too.
  const std::string host = DriveC("Apps").string();
  const struct {
    std::u16string name;
    std::string path;
    ULONG attributes;
  } cases[] = {
      {u"C:\\Program Files", "C:\\Program Files", SFGAO_FOLDER | SFGAO_FILESYSTEM},
      // Windows finds names in any letter case and reports them as they are on disk.
      {u"c:\\program files\\", "C:\\Program Files", SFGAO_FOLDER | SFGAO_FILESYSTEM},
      {u"C:/Apps//Tool/./x/..", "C:\\Apps\\Tool", SFGAO_FOLDER | SFGAO_FILESYSTEM},
      {u"C:\\Apps\\Tool\\orba.exe", "C:\\Apps\\Tool\\ORBA.EXE", SFGAO_FILESYSTEM},
      {u"C:\\\u00DCBER\\GR\u00FCN.TXT",
       "C:\\\xDC"
       "ber\\Gr\xFC"
       "n.txt",
       SFGAO_FILESYSTEM},
      {u"C:\\", "C:\\", SFGAO_FOLDER | SFGAO_FILESYSTEM},
      {std::u16string(host.begin(), host.end()), "C:\\Apps", SFGAO_FOLDER | SFGAO_FILESYSTEM},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.name);
    EXPECT_EQ(parsed.result, S_OK) << c.path;
    EXPECT_EQ(parsed.path, c.path);
    // eaten must equal the whole name in UTF-16 units, including a trailing separator and dot
    // segments.
    EXPECT_EQ(parsed.eaten, c.name.size()) << c.path;
    EXPECT_EQ(parsed.attributes, c.attributes) << c.path;
  }
}

TEST_F(ShellTest, DesktopRefusesPathsThatDoNotExistOrAreNotAbsolute) {
  const struct {
    std::u16string name;
    HRESULT result;
  } cases[] = {
      {u"C:\\Program Files\\Product", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {u"D:\\Apps", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {u"Program Files", E_INVALIDARG},
      {u"C:Program Files", E_INVALIDARG},
      {u"", E_INVALIDARG},
      {u"C:\\\u4E2D", HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},  // no place in code page 1252
  };
  // Parse already checks that each refusal leaves the list null, so only the result is compared
  // here.
  for (const auto& c : cases) EXPECT_EQ(Parse(c.name).result, c.result);
}

TEST_F(ShellTest, AllocatorGivesZeroFilledBlocksAndKnowsTheirSize) {
  LPMALLOC allocator = nullptr;
  ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
  // A block of 24 bytes must be zero-filled, and GetSize must report exactly 24.
  auto* block = static_cast<BYTE*>(allocator->Alloc(24));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(allocator->GetSize(block), 24u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(block[i], 0);
  block[0] = 7;
  // Growing to 100 keeps the first byte and zero-fills the new tail, which is checked at index 99.
  block = static_cast<BYTE*>(allocator->Realloc(block, 100));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 7);
  EXPECT_EQ(block[99], 0);
  allocator->Free(block);
  // Freeing null is accepted. The CoTaskMem pair below runs beside the shell allocator.
  allocator->Free(nullptr);
  CoTaskMemFree(CoTaskMemAlloc(8));
  allocator->Release();
}

}  // namespace
