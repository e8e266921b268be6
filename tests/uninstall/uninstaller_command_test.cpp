// `payload uninstaller DIR`: the description it appends is read back here as the uninstaller reads
// it; the id, group and class follow the installer's scan of DIR once packed, the file names are
// those an installation can put into the destination.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "engine/extract.h"
#include "machine.h"
#include "uninstall/description.h"

namespace uninstall_test {
namespace {

// The bytes are a std::string, so a text can carry a zero byte when it is built with an explicit
// length, as in the case that uses length 20.
struct File {
  const char* name;  // with "/" between folders
  std::string bytes;
};

class UninstallerCommand : public ::testing::Test {
 protected:
  // Parent folders are made for each file, and the files are written in binary mode so the \r\n
  // endings reach the scanner unchanged.
  void Write(const std::vector<File>& files) {
    fs::create_directories(tree_);
    for (const File& file : files) {
      fs::create_directories((tree_ / file.name).parent_path());
      std::ofstream(tree_ / file.name, std::ios::binary) << file.bytes;
    }
  }

  // The command writes its output into the tree as uninst.exe, which is where Read and the refusal
  // test look for it.
  ProgramRun Make() { return RunProgramWith({PAYLOAD_TOOL, "uninstaller", tree_.string()}); }

  ProgramRun RunProgramWith(const std::vector<std::string>& argv) {
    ProgramRun run;
    // Stdin comes from /dev/null and stderr goes to a file that is read back after the exit;
    // run.out stays empty.
    run.exitCode = fixture::RunToEnd(argv, {"/dev/null", "", scratch_.path() / "err"});
    run.err = ReadWholeFile(scratch_.path() / "err");
    return run;
  }

  // The description as the uninstaller reads it from its own file.
  bool Read(ProductDescription& description) {
    // Reset first, so that nothing found in an earlier case counts as found now.
    description = ProductDescription{};
    // Both conditions are needed: an archive that extracts cleanly but holds no description entry
    // still returns false.
    const bool read = ExtractArchive((tree_ / "uninst.exe").c_str(), ReadDescriptionEntry, &description) == ResultOk &&
                      description.found;
    names_.clear();
    // fileNames is a run of NUL-terminated names that ends at an empty name: "A\0B\0\0" gives
    // {"A", "B"}. The names are copied out before ReleaseDescription is called.
    for (const char* name = description.fileNames; name != nullptr && name[0] != '\0'; name += std::strlen(name) + 1)
      names_.push_back(name);
    ReleaseDescription(description);
    return read;
  }

  // scratch_ must stay declared before tree_, since members are initialized in declaration order
  // and tree_'s initializer uses scratch_.
  ScratchFolder scratch_;
  fs::path tree_ = scratch_.path() / "tree";
  std::vector<std::string> names_;
};

TEST_F(UninstallerCommand, DescribesTheSample) {
  fs::copy(SAMPLE_TREE, tree_, fs::copy_options::recursive);
  const ProgramRun run = Make();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  struct stat status;
  ASSERT_EQ(stat((tree_ / "uninst.exe").c_str(), &status), 0);
  // The output must be executable by its owner so that it can be run directly.
  EXPECT_NE(status.st_mode & S_IXUSR, 0u);
  ProductDescription description;
  ASSERT_TRUE(Read(description));
  EXPECT_STREQ(description.productId, "SMP");
  EXPECT_STREQ(description.group, "Sample Tool");
  EXPECT_STREQ(description.windowClass, "SampleToolWnd");
  // In the order `pack` stores them: the root's files, FILE_ID.DIZ first, then the edition folders.
  EXPECT_EQ(names_, (std::vector<std::string>{"FILE_ID.DIZ", "BESTELL.HTM", "LICENSE.TXT", "ORDER.HTM", "README.TXT",
                                              "SAMPLE_DE.HLP", "SAMPLE_DE.LNG", "SAMPLE_FR.HLP", "SAMPLE_FR.LNG",
                                              "SAMPLE_IT.HLP", "SAMPLE_IT.LNG", "SAMPLE_US.LNG", "SAMPLE.EXE"}));
}

// The keys as the installer's scan takes them, in the order `pack` stores the entries.
TEST_F(UninstallerCommand, KeysFollowTheInstallersScan) {
  // An empty expected value means that key is absent. Among the expectations, the text "ID=ORBA"
  // is read back as the id "ORB".
  const struct {
    const char* what;
    std::vector<File> files;
    const char* productId;
    const char* group;
    const char* windowClass;
  } cases[] = {
      {"the product's name is the group, and the group the class",
       {{"FILE_ID.DIZ", "Orba Tool Version 3 (beta)\r\nmore"}, {"A.INF", "ID=ORBA\r\n"}},
       "ORB",
       "Orba Tool",
       "Orba Tool"},
      {"a Group= line wins over the product's name before it",
       {{"A.INF", "Group=First\r\n"}, {"FILE_ID.DIZ", "Product Version 1\r\n"}},
       "",
       "First",
       "First"},
      {"a Group= line wins over the product's name after it",
       {{"FILE_ID.DIZ", "Product Version 1\r\n"}, {"Z.INF", "Group=Last\r\n"}},
       "",
       "Last",
       "Last"},
      {"of several .INF entries the last one in archive order (the root's, then the folders') holding a key wins",
       {{"9x/B.INF", "Group=Nine\r\nClass=NineWnd\r\n"}, {"A.INF", "Group=Root\r\n"}, {"xp/C.INF", "ID=XP\r\n"}},
       "XP",
       "Nine",
       "NineWnd"},
      {"a key counts only where it first occurs",
       {{"FILE_ID.DIZ", "Named Version 1"}, {"SETUP.INF", "GroupID=x\r\nID=y\r\nGroup=G\r\n"}},
       "x",
       "Named",
       "Named"},
      {"FILE_ID.DIZ counts only in the root, and a text ends at a zero byte",
       {{"docs/FILE_ID.DIZ", "Elsewhere Version 1"}, {"X.INF", std::string("Group=Cut\0Class=Lost", 20)}},
       "",
       "Cut",
       "Cut"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The tree is cleared for each case so that files of an earlier case do not enter the scan.
    fs::remove_all(tree_);
    Write(c.files);
    const ProgramRun run = Make();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ProductDescription description;
    ASSERT_TRUE(Read(description));
    EXPECT_STREQ(description.productId, c.productId);
    EXPECT_STREQ(description.group, c.group);
    EXPECT_STREQ(description.windowClass, c.windowClass);
  }
}

// The root and the edition folders, flat, once each; never an .INF file, a deeper or another
// folder's file, or the uninstaller itself.
TEST_F(UninstallerCommand, NamesWhatAnInstallationCanPutIntoTheDestination) {
  // Only two names are expected. TOOL.EXE in the root, 9x and xp counts once whatever its case,
  // and EXTRA.DLL comes from XP, so folder names match without regard to case. docs, 9x/sub, the
  // .INF files and both uninstallers give nothing.
  Write({{"SETUP.INF", "Group=Tool\r\n"},
         {"TOOL.EXE", "root"},
         {"9x/TOOL.EXE", "nine"},
         {"xp/tool.exe", "xp"},
         {"XP/EXTRA.DLL", "xp"},
         {"9x/sub/DEEP.TXT", "deep"},
         {"docs/MANUAL.TXT", "docs"},
         {"9x/NINE.INF", "x"},
         {"A.INF", "x"},
         {"uninst.exe", "old"},
         {"9x/UNINST.EXE", "other"}});
  const ProgramRun run = Make();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ProductDescription description;
  ASSERT_TRUE(Read(description));
  EXPECT_EQ(names_, (std::vector<std::string>{"TOOL.EXE", "EXTRA.DLL"}));
}

TEST_F(UninstallerCommand, RefusesADirWithoutAUsableGroupAndKeepsTheOldOutput) {
  const struct {
    std::vector<File> files;
    const char* reason;
  } cases[] = {
      {{{"README.TXT", "text"}}, "names no group"},
      {{{"FILE_ID.DIZ", "(no name)\r\n"}}, "names no group"},
      {{{"A.INF", "Group=CON\r\n"}}, "the group \"CON\" is the name of a device"},
      {{{"A.INF", "Group=..\r\n"}}, "the group \"..\" is no name Windows can hold"},
      {{{"A.INF", "Group=a\\b\r\n"}}, "the group \"a\\b\" holds the character '\\'"},
      {{{"A.INF", "Group=a\tb\r\n"}}, "the group \"a\\x09b\" holds the control character 0x09"},
      {{{"A.INF", "Group=Kartograf Pro: Deluxe\r\n"}},
       "the group \"Kartograf Pro: Deluxe\" holds the character ':', which Windows names cannot hold: the installer "
       "would propose no destination and make no shortcuts and no uninstall entry; give Group= a folder name\n"},
      {{{"FILE_ID.DIZ", "Kartograf Pro: Deluxe Version 1\r\n"}},
       "the group \"Kartograf Pro: Deluxe\" holds the character ':', which Windows names cannot hold: the installer "
       "would propose no destination and make no shortcuts and no uninstall entry; the group is FILE_ID.DIZ's product "
       "name: give INSTALL.INF a Group= line with a folder name\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    fs::remove_all(tree_);
    Write(c.files);
    // A previous output is planted to check that a refusal leaves it unchanged.
    std::ofstream(tree_ / "uninst.exe") << "previous";
    const ProgramRun run = Make();
    EXPECT_EQ(run.exitCode, 1);
    // Has is used rather than equality because only the short reasons form a prefix of the
    // message; the longer two carry the whole line.
    EXPECT_TRUE(Has(run.err, "payload: " + tree_.string() + ": " + c.reason)) << run.err;
    EXPECT_EQ(ReadWholeFile(tree_ / "uninst.exe"), "previous");
    // The count is the case's files plus uninst.exe: the README.TXT case expects 2 entries, so a
    // leftover temporary file would make 3.
    EXPECT_EQ(std::distance(fs::directory_iterator(tree_), fs::directory_iterator()), long(c.files.size()) + 1)
        << "no temporary file is left";
  }
}

TEST_F(UninstallerCommand, UsageAndMissingFolder) {
  // A call with no folder or with two folders is a usage error with status 1, while a folder that
  // does not exist gives status 6.
  EXPECT_EQ(RunProgramWith({PAYLOAD_TOOL, "uninstaller"}).exitCode, 1);
  EXPECT_EQ(RunProgramWith({PAYLOAD_TOOL, "uninstaller", "a", "b"}).exitCode, 1);
  const ProgramRun missing = RunProgramWith({PAYLOAD_TOOL, "uninstaller", (scratch_.path() / "none").string()});
  EXPECT_EQ(missing.exitCode, 6);
  EXPECT_TRUE(Has(missing.err, "not a folder")) << missing.err;
}

}  // namespace
}  // namespace uninstall_test
