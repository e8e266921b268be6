// The installation pass's decisions entry by entry: which entries are installed, where, and which
// one becomes the main program; and the plain-name rule that keeps payload names in their folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/paths.h"
#include "product/path_text.h"
#include "product/product.h"
#include "setup/install.h"
#include "setup_fixture.h"

namespace {

class InstallPassTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    std::strcpy(state_.baseName, "ORBA");
    std::strcpy(job_.destination, "C:\\Apps\\Tool");
    std::memcpy(job_.edition, "xp", 2);
    job_.transaction = &transaction_;
    CreateDirectoryTree(job_.destination);
  }
  void TearDown() override {
    UndoTransaction(transaction_);
    ReleaseNames(job_.installedNames);
    SetupTest::TearDown();
  }

  // The target the pass chose for the entry: empty when the entry is skipped. The engine gets the
  // name of the transaction's own file for it, in the destination.
  std::string Pass(const char* entry) {
    char name[MAX_PATH];
    std::strcpy(name, entry);
    const size_t staged = transaction_.entries.size();
    EXPECT_EQ(InstallPass(name, nullptr, 0, &job_), 0);
    if (name[0] == '\0') return "";
    EXPECT_EQ(transaction_.entries.size(), staged + 1);
    EXPECT_EQ(std::string(name).rfind(std::string(job_.destination) + "\\~", 0), 0u) << name;
    return std::string(job_.destination) + "\\" + transaction_.entries.back().name;
  }

  InstallTransaction transaction_;
  InstallJob job_{};
};

TEST_F(InstallPassTest, FiltersByEditionFolderAndPlacesEntriesFlat) {
  const struct {
    const char* entry;
    const char* target;
  } cases[] = {
      {"9x\\ORBA.EXE", ""},
      {"UNINST.EXE", "C:\\Apps\\Tool\\UNINST.EXE"},
      {"xp\\ORBA.EXE", "C:\\Apps\\Tool\\ORBA.EXE"},
      {"XP\\readme.txt", "C:\\Apps\\Tool\\readme.txt"},
      {"9x\\sub\\A.TXT", ""},
      {"xp\\sub\\A.TXT", ""},
      {"INSTALL.INF", ""},
      {"xp\\OTHER.inf", ""},
      {"ORBA_XY.HLP", "C:\\Apps\\Tool\\ORBA_XY.HLP"},  // no list, no filter
      {"FILE_ID.DIZ", "C:\\Apps\\Tool\\FILE_ID.DIZ"},
      {"..", ""},
      {"xp\\..", ""},
      {"a:b", ""},
      {"CON.TXT", ""},
      {"lpt1", ""},
      {"NAME.", ""},
      {"NAME ", ""},
  };
  std::string recorded;
  for (const auto& c : cases) {
    EXPECT_EQ(Pass(c.entry), c.target) << c.entry;
    if (c.target[0] != '\0') recorded += std::string(std::strrchr(c.target, '\\') + 1) + "|";
  }
  std::string names;
  for (const char* name = FirstName(job_.installedNames); name[0] != '\0'; name = NextName(name))
    names += std::string(name) + "|";
  EXPECT_EQ(names, recorded) << "each installed name goes to the installation record";
}

// A name with a first character that is not a lower-case letter takes over; a lower-case one
// only fills an empty place.
TEST_F(InstallPassTest, MainProgramRule) {
  Pass("xp\\ORBA.EXE");
  EXPECT_STREQ(job_.mainProgram, "C:\\Apps\\Tool\\ORBA.EXE");
  Pass("Extra.exe");
  EXPECT_STREQ(job_.mainProgram, "C:\\Apps\\Tool\\Extra.exe");
  Pass("extra.exe");
  EXPECT_STREQ(job_.mainProgram, "C:\\Apps\\Tool\\Extra.exe");

  InstallJob fresh{};
  ReleaseNames(job_.installedNames);
  job_ = fresh;
  job_.transaction = &transaction_;
  std::strcpy(job_.destination, "C:\\Apps\\Tool");
  Pass("extra.exe");
  EXPECT_STREQ(job_.mainProgram, "C:\\Apps\\Tool\\extra.exe");
  Pass(".EXE");  // four characters: not a program name
  Pass("1TOOL.EXE");
  EXPECT_STREQ(job_.mainProgram, "C:\\Apps\\Tool\\1TOOL.EXE");
}

TEST_F(InstallPassTest, NotesTheDocuments) {
  Pass("license.txt");
  Pass("xp\\Order.htm");
  Pass("BESTELL.HTM");
  EXPECT_STREQ(job_.licenseFile, "C:\\Apps\\Tool\\license.txt");
  EXPECT_STREQ(job_.orderFile, "C:\\Apps\\Tool\\Order.htm");
  EXPECT_STREQ(job_.bestellFile, "C:\\Apps\\Tool\\BESTELL.HTM");
  EXPECT_STREQ(job_.mainProgram, "");
}

// A target that does not fit its buffer stops the pass and is never handed to the engine.
TEST_F(InstallPassTest, TargetThatDoesNotFitStopsThePass) {
  std::string destination = "C:\\" + std::string(250, 'd');
  std::strcpy(job_.destination, destination.c_str());
  char name[MAX_PATH] = "LONGNAME.TXT";
  EXPECT_NE(InstallPass(name, nullptr, 0, &job_), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(job_.error, DWORD(ERROR_FILENAME_EXCED_RANGE));
}

TEST(PlainName, KeepsNamesInTheirFolder) {
  const struct {
    const char* name;
    bool plain;
  } cases[] = {
      {"Sample Tool", true}, {"ORBA", true},      {"a.b.c", true},    {"COM10", true},    {"CONSOLE", true},
      {"LPT0", true},        {"NULL.TXT", true},  {"", false},        {".", false},       {"..", false},
      {"a\\b", false},       {"a/b", false},      {"C:x", false},     {"a*", false},      {"a?", false},
      {"\"a\"", false},      {"<a>", false},      {"a|b", false},     {"a\tb", false},    {"a\x1f", false},
      {"CON", false},        {"con", false},      {"Prn.txt", false}, {"AUX.a.b", false}, {"NUL", false},
      {"COM1", false},       {"com9.log", false}, {"LPT1", false},    {"lpt9.x", false},  {"name.", false},
      {"name ", false},      {"...", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainName(c.name), c.plain) << '"' << c.name << '"';
}

}  // namespace
