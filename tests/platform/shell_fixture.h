// A fresh prefix, laid out by its first use, with OLE started on the test's thread.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <windows.h>

#include "fresh_machine.h"

class ShellTest : public FreshMachine {
 protected:
  ShellTest() : FreshMachine("shell-test") {}

  void SetUp() override {
    FreshMachine::SetUp();
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    user_ = entry->pw_name;
    // The layer lays the fresh prefix out on its first use.
    LPITEMIDLIST desktop = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop), S_OK);
    CoTaskMemFree(desktop);
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
  }

  void TearDown() override {
    OleUninitialize();
    unsetenv("WINLAYER_ROOT");
    FreshMachine::TearDown();
  }

  // The host path of a path on drive C:, given with slashes and without the drive.
  std::filesystem::path DriveC(const std::string& path) const {
    return std::filesystem::path(root_) / "drive_c" / path;
  }

  // The Windows path of the user's profile folder.
  std::string Profile() const { return "C:\\Users\\" + user_; }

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
