// The folders a folder browser offers: the same listing for the terminal's and the window's.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kernel/layer.h"
#include "kernel_fixture.h"

namespace {

using FolderListing = TempPrefix;

TEST_F(FolderListing, WithoutAFolderTheDrivesOfThePrefixAndZ) {
  winlayer::EnsurePrefix();
  ASSERT_EQ(mkdir(HostPath("drive_d").c_str(), 0755), 0);
  WriteHostFile("drive_e", "a file is no drive");
  EXPECT_EQ(winlayer::BrowsableFolders(""), (std::vector<std::string>{"C:\\", "D:\\", "Z:\\"}));
}

// The layer's text order: code page 1252 without regard to letter case, so that an accented
// capital sorts with its small letter; files, and names the code page cannot hold, are left out.
TEST_F(FolderListing, SubfoldersInTheLayersTextOrder) {
  winlayer::EnsurePrefix();
  const std::string root = HostPath("drive_c/list");
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  for (const char* name : {"Zeta", "apple", "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9s", "_under", "Banana", "\xD0\x96",
                           "\xC5\x92uvre", "\xC5\x93uf"})
    ASSERT_EQ(mkdir((root + "/" + name).c_str(), 0755), 0) << name;
  WriteHostFile("drive_c/list/file.txt", "");
  EXPECT_EQ(winlayer::BrowsableFolders("C:\\list"), (std::vector<std::string>{"_under", "apple", "Banana", "Zeta",
                                                                              "\x9C"
                                                                              "uf",
                                                                              "\x8Cuvre", "\xC9t\xE9", "\xE9t\xE9s"}));
  EXPECT_EQ(winlayer::BrowsableFolders("c:\\LIST\\"), winlayer::BrowsableFolders("C:\\list"));
  EXPECT_TRUE(winlayer::BrowsableFolders("C:\\missing").empty());
}

}  // namespace
