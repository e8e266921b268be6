// The setup dialog as a person meets it: the real setup executable with a payload attached,
// driven by the script front end.
#include <algorithm>
#include <fstream>

#include "setup_runner.h"

namespace fs = std::filesystem;
using setup_test::DumpLine;
using setup_test::PayloadFile;
using setup_test::SetupRun;

namespace {

// Payload files shared by several tests: a description whose first line gives the name and
// version, install keys, one Italian language file and a file in the xp edition folder.
const PayloadFile kDescription{"FILE_ID.DIZ", "Sample Tool Version 2.1 (freeware)\r\nA sample.\r\n"};
const PayloadFile kInstallKeys{"INSTALL.INF", "[Setup]\r\nID=SMP\r\nGroup=Sample Tool\r\nClass=SampleToolWindow\r\n"};
const PayloadFile kItalian{"ORBA_IT.LNG", "[Text]\r\nLanguage=Italian (Italiano)\r\nOK=OK\r\n"};
const PayloadFile kProgram{"xp/orba.exe", std::string(3000, 'x')};

// UTF-16LE with a byte-order mark, from code page 1252 text.
std::string Utf16(const std::string& text) {
  // The mark FF FE comes first, then each byte becomes a two-byte unit with a zero high byte, so
  // "\xE7" gives E7 00; no terminating NUL unit is added, which the case without one relies on.
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

using SetupDialog = SetupRun;

// With a payload, pressing Cancel (2) ends with status 1 and nothing on standard error. The first
// description line "Sample Tool Version 2.1 (freeware)" yields "Sample Tool 2.1", and "Italian
// (Italiano)" is cut before the parenthesis, keeping the trailing space in "Italian ".
TEST_F(SetupDialog, OpensWithTheProductsNameVersionAndLanguages) {
  const fs::path program = MakeSetup({kDescription, kInstallKeys, kItalian, kProgram});
  const setup_test::RunResult run = Run(program, {"dump", "press 2"});
  EXPECT_EQ(run.status, 1);  // cancelled
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(DumpLine(run.out, "title"), "title \"Setup Sample Tool 2.1\"");
  EXPECT_EQ(DumpLine(run.out, "1001 "), "1001 static \"Sample Tool 2.1\"");
  // Without WINLAYER_WINVER the second entry, the XP-Edition, is selected; the Windows 9x test
  // expects sel=0 instead.
  EXPECT_EQ(DumpLine(run.out, "1002 "),
            "1002 combo sel=1 \"Classic-Edition (Windows 9x/ME)\"=30777 \"XP-Edition\"=28792");
  EXPECT_EQ(DumpLine(run.out, "1010 "), "1010 listview \"English\"=21333:2 \"German\"=17732:2 \"Italian \"=21577:2");
  EXPECT_EQ(DumpLine(run.out, "99 "), "99 button \"&OK\"");
  EXPECT_EQ(DumpLine(run.out, "1031 "), "1031 static \"Destination folder\"");
}

// Texts of the payload and of the dialog reach the script front end's output with every control
// character as \xNN, so that a caption or a status text cannot drive the terminal that runs an
// unattended install: MessageBox, status, browse and dump lines alike.
TEST_F(SetupDialog, ControlCharactersAreWrittenVisibly) {
  // An escape sequence ending in BEL, and the form the output must show instead, with each control
  // byte as a backslash, x and two hex digits.
  const std::string sequence = "\x1b]0;x\x07";  // retitles a terminal
  const std::string shown = "\\x1b]0;x\\x07";
  // The browse folder's own name carries the sequence, so the browse report has to escape a real
  // path too.
  const fs::path folder = dir_ / ("browse" + sequence);
  fs::create_directories(folder);
  // The host path becomes a Z: path with backslashes, the form the destination edit takes.
  std::string windowsFolder = "Z:" + folder.string();
  std::replace(windowsFolder.begin(), windowsFolder.end(), '/', '\\');
  const fs::path program = MakeSetup({{"FILE_ID.DIZ", "Tool" + sequence + " Version 1.0\r\n"},
                                      {"INSTALL.INF", "ID=TL\r\nGroup=Tool\r\n"},
                                      {"TOOL.EXE", "MZ"}});
  // The status text for 1047 also holds a tab, another control byte checked below; the destination
  // is then set to C:\Apps\Tool before the dump, and OK (99) installs, which brings up the success
  // MessageBox.
  const setup_test::RunResult run =
      Run(program, {"text 1047 one\ttwo" + sequence, "text 1032 " + windowsFolder, "browse", "press 1033",
                    "text 1032 C:\\Apps\\Tool", "dump", "press 99"});
  EXPECT_EQ(DumpLine(run.out, "title"), "title \"Setup Tool" + shown + " 1.0\"");
  std::string browsed = windowsFolder;
  // The expected browse line is the Windows path with the sequence in its escaped form.
  browsed.replace(browsed.find(sequence), sequence.size(), shown);
  // The script's own text action is not the program's status, so it is not reported.
  for (const std::string& line :
       {"browse: " + browsed, "MessageBox \"Setup Tool" + shown + " 1.0\": Tool has been successfully installed."})
    EXPECT_NE(run.err.find(line + "\n"), std::string::npos) << line << "\nin\n" << run.err;
  // Neither stream may hold a raw ESC, BEL or tab byte.
  for (const std::string& output : {run.out, run.err})
    EXPECT_EQ(output.find_first_of("\x1b\x07\t"), std::string::npos) << output;
}

// One dialog check: what names the test; title, heading and languages are the expected dump tails
// with their quotes; broken damages the packed archive before it is attached.
struct PayloadCase {
  const char* what;
  std::vector<PayloadFile> files;
  const char* title;
  const char* heading;
  const char* languages;
  bool broken = false;
};

class Payloads : public SetupRun, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(Payloads, FillTheDialog) {
  const PayloadCase& c = GetParam();
  fs::path program;
  if (c.broken) {
    // The payload's last bytes belong to its last entry's packed data, a language file that the
    // scan takes into memory: the damage shows as its failed check.
    const fs::path archive = Pack(c.files);
    std::string bytes = setup_test::ReadFile(archive);
    // XOR with 0x55 always changes the byte ten from the end; in the damaged case that byte is
    // inside ZZ_FR.LNG, the last and longest entry, so French is missing from the expected list
    // while Italian from an earlier entry stays.
    bytes[bytes.size() - 10] ^= 0x55;
    setup_test::WriteFile(archive, bytes);
    program = Attach(archive, "broken setup.exe");
  } else {
    program = MakeSetup(c.files);
  }
  const setup_test::RunResult run = Run(program, {"dump", "press 2"});
  EXPECT_EQ(run.status, c.broken ? 2 : 1);  // cancelled, after the broken-file message or not
  EXPECT_EQ(DumpLine(run.out, "title"), std::string("title ") + c.title);
  EXPECT_EQ(DumpLine(run.out, "1001 "), std::string("1001 static ") + c.heading);
  EXPECT_EQ(DumpLine(run.out, "1010 "), std::string("1010 listview ") + c.languages);
  // The message box is titled with the program file's name, here "broken setup.exe"; without
  // damage nothing is written to standard error.
  EXPECT_EQ(run.err, c.broken ? "MessageBox \"broken setup.exe\": Broken file, please download again.\n" : "");
}

// English and German are listed with no language file in the payload, as every case that brings no
// other language expects.
const std::string kDefaultLanguages = "\"English\"=21333:2 \"German\"=17732:2";

// The heading is the description's first-line name, a space, then the text after "Version", so
// "Tool Version 3 [beta]" gives "Tool 3", and an empty name or one starting with ( leaves " "; the
// description counts only in the root, in either letter case. Languages from the root and edition
// folders are sorted by name; for a repeated code the first file names it, and US or DE add
// nothing to English and German. Files without a header, too short, named only in parentheses, or
// X.LNG add nothing.
INSTANTIATE_TEST_SUITE_P(
    SetupDialog, Payloads,
    ::testing::Values(
        PayloadCase{"no FILE_ID.DIZ", {kInstallKeys, kProgram}, "\"Setup\"", "\"\"", kDefaultLanguages.c_str()},
        PayloadCase{"no version",
                    {{"FILE_ID.DIZ", "Plain Tool \r\n"}},
                    "\"Setup Plain Tool \"",
                    "\"Plain Tool \"",
                    kDefaultLanguages.c_str()},
        PayloadCase{"first line starts with (",
                    {{"FILE_ID.DIZ", "(c) Someone Version 1\r\n"}},
                    "\"Setup  \"",
                    "\" \"",
                    kDefaultLanguages.c_str()},
        PayloadCase{"empty first line",
                    {{"FILE_ID.DIZ", "\r\nSample Tool Version 2.1\r\n"}},
                    "\"Setup  \"",
                    "\" \"",
                    kDefaultLanguages.c_str()},
        PayloadCase{"bracket ends the name",
                    {{"FILE_ID.DIZ", "Tool Version 3 [beta]"}},
                    "\"Setup Tool 3\"",
                    "\"Tool 3\"",
                    kDefaultLanguages.c_str()},
        PayloadCase{"lower-case name in the root",
                    {{"file_id.diz", "Tool Version 3\n"}},
                    "\"Setup Tool 3\"",
                    "\"Tool 3\"",
                    kDefaultLanguages.c_str()},
        PayloadCase{"description inside a folder",
                    {{"9x/FILE_ID.DIZ", "Tool Version 3\n"}},
                    "\"Setup\"",
                    "\"\"",
                    kDefaultLanguages.c_str()},
        PayloadCase{
            "languages sorted, also from edition folders",
            {{"9x/ORBA_ZU.LNG", "[T]\r\nLanguage=Zulu\r\n"}, {"xp/ORBA_SQ.LNG", "[T]\r\nLanguage=Albanian\r\n"}},
            "\"Setup\"",
            "\"\"",
            "\"Albanian\"=20819:2 \"English\"=21333:2 \"German\"=17732:2 \"Zulu\"=21850:2"},
        PayloadCase{"first file of a code names it, US and DE add nothing",
                    {{"9x/ORBA_FR.LNG", "[T]\r\nLanguage=French\r\n"},
                     {"xp/ORBA_FR.LNG", "[T]\r\nLanguage=Francais\r\n"},
                     {"ORBA_US.LNG", "[T]\r\nLanguage=American\r\n"},
                     {"ORBA_DE.LNG", "[T]\r\nLanguage=Deutsch\r\n"}},
                    "\"Setup\"",
                    "\"\"",
                    "\"English\"=21333:2 \"French\"=21062:2 \"German\"=17732:2"},
        PayloadCase{"UTF-16 with a byte-order mark",
                    {{"ORBA_FR.LNG", Utf16("[Text]\r\nLanguage=Fran\xE7"
                                           "ais (FR)\r\n")}},
                    "\"Setup\"",
                    "\"\"",
                    "\"English\"=21333:2 \"Français \"=21062:2 \"German\"=17732:2"},
        PayloadCase{"UTF-16 without a terminating NUL",
                    {{"ORBA_FR.LNG", Utf16("[Text]\r\nLanguage=Fran\xE7"
                                           "ais")}},
                    "\"Setup\"",
                    "\"\"",
                    "\"English\"=21333:2 \"Français\"=21062:2 \"German\"=17732:2"},
        PayloadCase{"the code of a root entry named only by it",
                    {{"IT.LNG", "[T]\r\nLanguage=Italiano\r\n"}},
                    "\"Setup\"",
                    "\"\"",
                    "\"English\"=21333:2 \"German\"=17732:2 \"Italiano\"=21577:2"},
        PayloadCase{"no header, a short file, no name",
                    {{"ORBA_FR.LNG", "Language=French\r\n"},
                     {"ORBA_ES.LNG", "[Lang"},
                     {"ORBA_NL.LNG", "[T]\r\nLanguage=(x)\r\n"},
                     {"X.LNG", "[T]\r\nLanguage=Short\r\n"}},
                    "\"Setup\"",
                    "\"\"",
                    kDefaultLanguages.c_str()},
        PayloadCase{"damaged payload",
                    {kDescription,
                     kInstallKeys,
                     kItalian,
                     {"ZZ_FR.LNG", "[T]\r\nLanguage=French\r\n" + std::string(20000, 'z') + "tail of the payload"}},
                    "\"Setup Sample Tool 2.1\"",
                    "\"Sample Tool 2.1\"",
                    "\"English\"=21333:2 \"German\"=17732:2 \"Italian \"=21577:2",
                    true}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) {
      // gtest accepts only letters, digits and underscores in parameter names, so every other
      // character of what becomes '_', e.g. "no FILE_ID.DIZ" gives "no_FILE_ID_DIZ".
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// The bare setup executable has no payload: the status is 2, the message box is titled "setup",
// and the dialog still opens with the default languages.
TEST_F(SetupDialog, WithoutAPayloadShowsTheBrokenFileMessageAndOpensAllTheSame) {
  const setup_test::RunResult run = Run(fs::path(SETUP_EXECUTABLE), {"dump", "press 2"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "MessageBox \"setup\": Broken file, please download again.\n");
  EXPECT_EQ(DumpLine(run.out, "1010 "), "1010 listview " + kDefaultLanguages);
}

// env_ is set before Run; with 9x the Classic-Edition (sel=0) is preselected, while the other
// tests expect sel=1.
TEST_F(SetupDialog, OffersTheClassicEditionOnWindows9x) {
  env_["WINLAYER_WINVER"] = "9x";
  const setup_test::RunResult run = Run(MakeSetup({kDescription}), {"dump"});
  EXPECT_EQ(DumpLine(run.out, "1002 "),
            "1002 combo sel=0 \"Classic-Edition (Windows 9x/ME)\"=30777 \"XP-Edition\"=28792");
}

// Traced: 137 sets all three items to :1; checking Italian and sending 138 gives English and
// German :2 and Italian :1; a second 138 inverts back; 136 sets all to :2. So 137 clears, 138
// inverts, 136 checks, and :2 marks a checked item.
TEST_F(SetupDialog, ThePopupMenuChecksClearsAndInverts) {
  const setup_test::RunResult run = Run(MakeSetup({kItalian}), {
                                                                   "menu 1010 137",
                                                                   "dump",
                                                                   "check 1010 Italian ",
                                                                   "menu 1010 138",
                                                                   "dump",
                                                                   "menu 1010 138",
                                                                   "dump",
                                                                   "menu 1010 136",
                                                                   "dump",
                                                               });
  EXPECT_EQ(run.err, "");
  // Only the language list lines are kept, one per dump, so four dumps must give four lines.
  std::vector<std::string> lists;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("1010 ", 0) == 0) lists.push_back(line);
  }
  ASSERT_EQ(lists.size(), 4u);
  EXPECT_EQ(lists[0], "1010 listview \"English\"=21333:1 \"German\"=17732:1 \"Italian \"=21577:1");
  EXPECT_EQ(lists[1], "1010 listview \"English\"=21333:2 \"German\"=17732:2 \"Italian \"=21577:1");
  EXPECT_EQ(lists[2], "1010 listview \"English\"=21333:1 \"German\"=17732:1 \"Italian \"=21577:2");
  EXPECT_EQ(lists[3], "1010 listview \"English\"=21333:2 \"German\"=17732:2 \"Italian \"=21577:2");
}

// The menu action on the edition box is reported as a failure on standard error, and the run still
// ends with status 1.
TEST_F(SetupDialog, TheMenuOpensOnlyOnTheLanguageList) {
  const setup_test::RunResult run = Run(MakeSetup({kItalian}), {"menu 1002 136"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no menu opened on control 1002"), std::string::npos) << run.err;
}

// Only drive_c/Apps exists, so browsing from C:\Apps\Sample Tool starts at C:\Apps, and the pick
// D:\Elsewhere is written to the edit although it does not exist. The second browse, with no
// folder given, starts at C:\Apps, and the edit shows C:\Apps afterwards.
TEST_F(SetupDialog, BrowsingStartsAtTheNearestExistingFolderAndWritesThePick) {
  fs::create_directories(root_ / "drive_c" / "Apps");
  const setup_test::RunResult run = Run(MakeSetup({kDescription}), {
                                                                       "text 1032 C:\\Apps\\Sample Tool",
                                                                       "browse D:\\Elsewhere",
                                                                       "press 1033",
                                                                       "dump",
                                                                       "text 1032 C:\\Apps",
                                                                       "browse",
                                                                       "press 1033",
                                                                       "dump",
                                                                   });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "browse: C:\\Apps\nbrowse: C:\\Apps\n");
  // The first dump starts at offset 0, so searching for "title" from 1 finds the second dump; dump
  // lines double each backslash.
  const size_t second = run.out.find("title", 1);
  EXPECT_EQ(DumpLine(run.out, "1032 "), "1032 edit \"D:\\\\Elsewhere\"");
  EXPECT_EQ(DumpLine(run.out.substr(second), "1032 "), "1032 edit \"C:\\\\Apps\"");
}

// After the edit is emptied, the browse report has nothing after "browse: ", and the pick still
// reaches the edit.
TEST_F(SetupDialog, BrowsingFromAnEmptyDestinationHasNoInitialFolder) {
  const setup_test::RunResult run =
      Run(MakeSetup({kDescription}), {"text 1032 ", "browse C:\\Picked", "press 1033", "dump"});
  EXPECT_EQ(run.err, "browse: \n");
  EXPECT_EQ(DumpLine(run.out, "1032 "), "1032 edit \"C:\\\\Picked\"");
}

}  // namespace
