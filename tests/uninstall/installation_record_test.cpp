// The installation record across installations: each installation adds what it wrote, so that
// the uninstaller of the last version removes the files of the earlier ones too, and the folder
// is known as the product's installation by its record when the registry does not know it.
#include <windows.h>

#include <fstream>
#include <set>

#include "machine.h"

namespace uninstall_test {
namespace {

const char kQuestion[] =
    "MessageBox \"Uninstall Sample Tool\": Do you want to remove Sample Tool and all of its components?\n";
const char kRemoved[] = "MessageBox \"Uninstall Sample Tool\": Sample Tool has been removed.\n";

class InstallationRecord : public Machine {
 protected:
  fs::path Record() const { return Destination() / "uninst.log"; }

  std::set<std::string> FilesIn(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
};

// Version 1 ships OLD.TXT, version 2 does not: the uninstaller of version 2 removes it all the
// same, and the folder goes with everything of either version; a file of the user's stays.
TEST_F(InstallationRecord, AnUpgradeIsRemovedWithTheFilesOfTheEarlierVersion) {
  std::ofstream(tree_ / "OLD.TXT") << "version 1";
  InstallProduct();
  ASSERT_TRUE(fs::exists(Destination() / "OLD.TXT"));
  fs::remove(tree_ / "OLD.TXT");
  InstallProduct();
  std::ofstream(Destination() / "my notes.txt") << "mine";

  const ProgramRun run = Uninstall("answer 6\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, std::string(kQuestion) + kRemoved);
  EXPECT_EQ(FilesIn(Destination()), std::set<std::string>{"my notes.txt"});
}

// The record names the product, its folder and each installed name once; installing again adds
// nothing, and a name whose file is gone is not kept.
TEST_F(InstallationRecord, HoldsEachNameOnceAndDoesNotGrowWithReinstalls) {
  std::ofstream(tree_ / "OLD.TXT") << "version 1";
  InstallProduct();
  const std::string first = ReadWholeFile(Record());
  EXPECT_EQ(first.rfind("Group=Sample Tool\r\nFolder=C:\\Program Files\\Sample Tool\r\n", 0), 0u) << first;
  for (const char* line : {"\r\nFile=OLD.TXT\r\n", "\r\nFile=uninst.exe\r\n", "\r\nFile=SAMPLE.EXE\r\n"})
    EXPECT_TRUE(Has(first, line)) << line;
  EXPECT_FALSE(Has(first, "INSTALL.INF")) << "never installed, never recorded";
  for (int again = 0; again < 3; ++again) {
    Install();
    EXPECT_EQ(ReadWholeFile(Record()), first);
  }

  fs::remove(tree_ / "OLD.TXT");
  fs::remove(Destination() / "OLD.TXT");
  InstallProduct();
  EXPECT_FALSE(Has(ReadWholeFile(Record()), "OLD.TXT"));
}

// Without the registry's record of the installation (a value that could not be written), the
// folder's own record lets the product be removed.
TEST_F(InstallationRecord, KnowsTheFolderWhenTheRegistryDoesNot) {
  InstallProduct();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "SMP"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sample Tool"),
            ERROR_SUCCESS);

  const ProgramRun run = Uninstall("answer 6\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, std::string(kQuestion) + kRemoved);
  EXPECT_FALSE(fs::exists(Destination()));
}

// A record that names another folder or another product, or one of a tree no installation made,
// counts for nothing.
TEST_F(InstallationRecord, ARecordOfAnotherFolderOrProductCountsForNothing) {
  const char* const records[] = {
      "Group=Sample Tool\r\nFolder=C:\\Program Files\\Other Place\r\nFile=README.TXT\r\n",
      "Group=Other Tool\r\nFolder=C:\\Program Files\\Sample Tool\r\nFile=README.TXT\r\n",
      "File=README.TXT\r\n",
  };
  for (const char* record : records) {
    SCOPED_TRACE(record);
    fs::remove_all(prefix_);
    InstallProduct();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, "SMP");
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sample Tool");
    std::ofstream(Record(), std::ios::binary) << record;
    const auto before = State();
    const ProgramRun run = Uninstall("");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.err, "Sample Tool is not installed in this folder.")) << run.err;
    EXPECT_EQ(State(), before);
  }
}

// A file that stays keeps the record, which a later run still needs, and both are named.
TEST_F(InstallationRecord, StaysWithAFileThatStays) {
  std::ofstream(tree_ / "OLD.TXT") << "version 1";
  InstallProduct();
  fs::remove(tree_ / "OLD.TXT");
  InstallProduct();
  FILE* holder = _fsopen((Destination() / "OLD.TXT").c_str(), "rb", _SH_DENYWR);
  ASSERT_NE(holder, nullptr);
  const ProgramRun run = Uninstall("answer 6\n");
  std::fclose(holder);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, std::string(kQuestion) +
                         "MessageBox \"Uninstall Sample Tool\": Sample Tool has not been removed completely. These "
                         "items remain: C:\\Program Files\\Sample Tool\\OLD.TXT C:\\Program Files\\Sample "
                         "Tool\\uninst.log\n");
  EXPECT_EQ(FilesIn(Destination()), (std::set<std::string>{"OLD.TXT", "uninst.log"}));
}

}  // namespace
}  // namespace uninstall_test
