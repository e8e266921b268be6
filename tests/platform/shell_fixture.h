// A fresh prefix with the first-use layout of drive C:, OLE started on the test's thread.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "shell-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("WINLAYER_ROOT", root_.c_str(), 1);
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    user_ = entry->pw_name;
    const std::string profile = "Users/" + user_;
    for (const std::string& folder :
         {std::string("Windows"), std::string("Program Files"),
          std::string("ProgramData/Microsoft/Windows/Start Menu/Programs"), profile + "/Desktop",
          profile + "/AppData/Roaming/Microsoft/Windows/Start Menu/Programs",
          profile + "/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch"})
      std::filesystem::create_directories(DriveC(folder));
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
  }

  void TearDown() override {
    OleUninitialize();
    unsetenv("WINLAYER_ROOT");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The host path of a path on drive C:, given with slashes and without the drive.
  std::filesystem::path DriveC(const std::string& path) const { return std::filesystem::path(root_) / "drive_c" / path; }

  // The Windows path of the user's profile folder.
  std::string Profile() const { return "C:\\Users\\" + user_; }

  std::string root_;
  std::string user_;
};

// Frees an item id list through the shell's allocator, as callers of the shell do.
inline void FreeItemList(LPITEMIDLIST list) {
  LPMALLOC allocator = nullptr;
  ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
  allocator->Free(list);
  allocator->Release();
}

// The path of an item id list, empty when it has none.
inline std::string PathOf(LPCITEMIDLIST list) {
  char path[MAX_PATH];
  return SHGetPathFromIDListA(list, path) ? path : "";
}
