// The folder check of pack and make, run as a program: each mistake a product's maker can make
// gets its error (exit status 2, nothing written) or its warning, and a sound folder is described
// as the installer will show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "payload_runner.h"

namespace {

namespace fs = std::filesystem;

// A file of the product folder: the path is relative to "tree" with '/' between folders, and the
// content is written byte for byte.
struct File {
  std::string path;
  std::string content;
};

// A product the installer reads without surprise.
const std::vector<File> SoundProduct = {
    {"FILE_ID.DIZ", "Acme Notes Version 3.2\r\nNotes for everyone.\r\n"},
    {"INSTALL.INF", "[Install]\r\nID=ACN\r\nGroup=Acme Notes\r\nClass=AcmeNotes\r\n"},
    {"LICENSE.TXT", "license"},
    {"uninst.exe", "uninstaller"},
    {"9x/ACME.EXE", "classic program"},
    {"xp/ACME.EXE", "xp program"},
};

void MakeProduct(const fixture::TempDir& dir, const std::vector<File>& added, const std::vector<std::string>& removed) {
  // SoundProduct is written first and the added files after it, so an added file with the same
  // path (INSTALL.INF, FILE_ID.DIZ) replaces the sound one. A later call on the same dir writes
  // over the files already there.
  for (const std::vector<File>* files : {&SoundProduct, &added})
    for (const File& file : *files) {
      // TempDir's / gives a string here, so it is made a path again to get parent_path.
      const std::string path = dir / ("tree/" + file.path);
      fs::create_directories(fs::path(path).parent_path());
      fixture::WriteFile(path, file.content);
    }
  // Removal comes after both writes, so a case can drop a sound file. fs::remove on a missing path
  // returns false rather than throwing.
  for (const std::string& path : removed) fs::remove(dir / ("tree/" + path));
}

TEST(FolderCheck, EachMistakeGetsItsErrorOrWarning) {
  // Each case starts from the sound product plus its added files minus its removed ones, and is
  // packed once. Status 0 with a message is a warning; status 2 is an error.
  const struct {
    const char* mistake;
    std::vector<File> added;
    std::vector<std::string> removed;
    int status;
    const char* message;  // on standard error; none for the sound product
  } cases[] = {
      {"sound product", {}, {}, 0, nullptr},
      {"root file beside an edition's",
       {{"ACME.EXE", "root program"}},
       {},
       0,
       "warning: 9x/ACME.EXE: replaces the root file ACME.EXE in the Classic-Edition (Windows 9x/ME)"},
      {"device name", {{"CON", "x"}}, {}, 2, "tree/CON: \"CON\" is the name of a device"},
      {"device name with extension",
       {{"docs/aux.txt", "x"}},
       {},
       2,
       "tree/docs/aux.txt: \"aux.txt\" is the name of a device"},
      {"device folder", {{"lpt1/a.txt", "x"}}, {}, 2, "tree/lpt1: \"lpt1\" is the name of a device"},
      {"trailing dot", {{"trail.", "x"}}, {}, 2, "tree/trail.: \"trail.\" ends in a dot"},
      {"trailing space", {{"trail ", "x"}}, {}, 2, "tree/trail : \"trail \" ends in a space"},
      {"forbidden character", {{"a*b.txt", "x"}}, {}, 2, "\"a*b.txt\" holds the character '*'"},
      {"control character",
       {{"a\x01"
         "b.txt",
         "x"}},
       {},
       2,
       "holds the control character 0x01"},
      {"outside code page 1252",
       {{"\xE6\x97\xA5.txt", "x"}},
       {},
       2,
       "\xE6\x97\xA5.txt: has a character that code page 1252"},
      {"names differing in case",
       {{"README.txt", "a"}, {"readme.TXT", "b"}},
       {},
       2,
       "tree/readme.TXT: differs from README.txt only in letter case"},
      {"edition folders differing in case",
       {{"XP/ACME.EXE", "b"}},
       {},
       2,
       "tree/xp: differs from XP only in letter case"},
      {"name too long to install",
       {{std::string(240, 'n') + ".txt", "x"}},
       {},
       2,
       "too long to install: in the proposed destination"},
      {"no FILE_ID.DIZ",
       {},
       {"FILE_ID.DIZ"},
       0,
       "warning: FILE_ID.DIZ: missing: the installer's title is a bare \"Setup\""},
      {"no INSTALL.INF", {}, {"INSTALL.INF"}, 0, "warning: INSTALL.INF: missing: no ID, Group or Class key"},
      {"no Class key",
       {{"INSTALL.INF", "[Install]\r\nID=ACN\r\nGroup=Acme Notes\r\n"}},
       {},
       0,
       "warning: INSTALL.INF: no Class= key: running copies of the product are found by the group"},
      {"ID cut", {{"INSTALL.INF", "ID=ACMEN\r\nGroup=Acme Notes\r\nClass=A\r\n"}}, {}, 0, "ID=ACMEN is cut to ACM"},
      {"first line without Version",
       {{"FILE_ID.DIZ", "Acme Notes 3.2 (shareware)\r\n"}},
       {},
       0,
       "warning: FILE_ID.DIZ: its first line \"Acme Notes 3.2 (shareware)\" gives the title \"Setup Acme Notes 3.2 \", "
       "with a stray space"},
      {"first line without a name", {{"FILE_ID.DIZ", "(c) Acme\r\n"}}, {}, 0, "gives no product name"},
      {"group no folder name",
       {{"INSTALL.INF", "ID=ACN\r\nGroup=Kartograf Pro: Deluxe\r\nClass=A\r\n"}},
       {},
       2,
       "tree/INSTALL.INF: the group \"Kartograf Pro: Deluxe\" holds the character ':', which Windows names cannot "
       "hold: the installer would propose no destination and make no shortcuts and no uninstall entry; give Group= a "
       "folder name\n"},
      {"product name no folder name",
       {{"FILE_ID.DIZ", "Kartograf Pro: Deluxe Version 1.0\r\n"}, {"INSTALL.INF", "ID=KPD\r\nClass=K\r\n"}},
       {},
       2,
       "tree/FILE_ID.DIZ: the group \"Kartograf Pro: Deluxe\" holds the character ':', which Windows names cannot "
       "hold: the installer would propose no destination and make no shortcuts and no uninstall entry; the group is "
       "FILE_ID.DIZ's product name: give INSTALL.INF a Group= line with a folder name\n"},
      {"group cut to a trailing space",
       {{"INSTALL.INF", "ID=ACN\r\nGroup=" + std::string(30, 'g') + " and more\r\nClass=A\r\n"}},
       {},
       2,
       "\" ends in a space, which Windows drops"},
      {"group a device",
       {{"INSTALL.INF", "ID=ACN\r\nGroup=Aux\r\nClass=A\r\n"}},
       {},
       2,
       "\"Aux\" is the name of a device"},
      {"no group",
       {{"INSTALL.INF", "ID=ACN\r\nClass=A\r\n"}},
       {"FILE_ID.DIZ"},
       0,
       "warning: group: none: the installer proposes no destination"},
      {"language name ending in a space",
       {{"ACME_IT.LNG", "[Text]\r\nLanguage=Italiano (Italian)\r\n"}},
       {},
       0,
       "warning: ACME_IT.LNG: its language name \"Italiano \" ends in a space, which the language list shows and a "
       "script must give"},
      {"language name beginning with a space",
       {{"ACME_FR.LNG", "[Text]\r\nLanguage= French\r\n"}},
       {},
       0,
       "warning: ACME_FR.LNG: its language name \" French\" begins with a space"},
      {"name with a C1 control character",
       {{"a\xC2\x9D.txt", "x"}},
       {},
       2,
       "\"a\\x9d.txt\" holds the control character 0x9D, which names cannot hold"},
      {"escape sequence in a name",
       {{"red\x1B[31m.txt", "x"}},
       {},
       2,
       "\"red\\x1b[31m.txt\" holds the control character 0x1B"},
      {"folder never installed",
       {{"docs/manual.txt", "x"}, {"xp/lib/a.dll", "x"}},
       {},
       0,
       "warning: docs/: 1 file is never installed"},
      {"no uninstaller",
       {},
       {"uninst.exe"},
       0,
       "warning: UnInst.exe: missing in the Classic-Edition (Windows 9x/ME), XP-Edition"},
      {"no main program", {}, {"9x/ACME.EXE"}, 0, "warning: Classic-Edition (Windows 9x/ME): no main program"},
      {"uninstaller as main program",
       {{"UNINST.EXE", "u"}},
       {"uninst.exe", "9x/ACME.EXE"},
       0,
       "the main program is UNINST.EXE, the uninstaller"},
      {"language file without header",
       {{"ACME_FR.LNG", "Language=French\r\n"}},
       {},
       0,
       "warning: ACME_FR.LNG: adds no language"},
  };
  // A new TempDir per case, so files from one case never reach the next.
  for (const auto& c : cases) {
    fixture::TempDir dir;
    MakeProduct(dir, c.added, c.removed);
    const Outcome packed = Payload(dir, {"pack", dir / "tree", dir / "a.rar"});
    EXPECT_EQ(packed.status, c.status) << c.mistake << "\n" << packed.err;
    // The sound product must pack with nothing at all on stderr, not even a warning.
    if (c.message == nullptr) {
      EXPECT_EQ(packed.err, "") << c.mistake;
    } else {
      // A substring, so a case checks only its distinctive part, such as "gives no product name".
      EXPECT_NE(packed.err.find(c.message), std::string::npos) << c.mistake << "\n" << packed.err;
    }
    // Errors leave no archive behind, and warnings still let the archive be written.
    EXPECT_EQ(fs::exists(dir / "a.rar"), c.status == 0) << c.mistake;
    // On an error stdout stays empty: there is no description of the folder and no "wrote" line.
    if (c.status == 2) {
      EXPECT_EQ(packed.out, "") << c.mistake;
    }
    // No raw escape byte reaches stderr, even in the case whose file name holds one; that name
    // must appear as \x1b.
    EXPECT_EQ(packed.err.find('\x1B'), std::string::npos) << c.mistake;
  }
}

// The sample product as its installer shows it: the title, the keys, the languages its files
// add to English and German, and per edition the main program and the documents that get
// shortcuts. Its maker gives it its uninstaller first, as the demo does.
TEST(FolderCheck, ShowsWhatTheInstallerWillShow) {
  fixture::TempDir dir;
  const std::string tree = dir / "Sample";
  // The sample tree is copied, because the "uninstaller" command writes into the folder it is
  // given.
  std::filesystem::copy(SAMPLE_TREE, tree, std::filesystem::copy_options::recursive);
  ASSERT_EQ(Payload(dir, {"uninstaller", tree}).status, 0);
  const Outcome packed = Payload(dir, {"pack", tree, dir / "a.rar"});
  EXPECT_EQ(packed.status, 0) << packed.err;
  // The sample names two of its languages with the space in front of "(", as the installer shows them.
  EXPECT_EQ(packed.err,
            "payload: warning: SAMPLE_FR.LNG: its language name \"French \" ends in a space, which the language list "
            "shows and a script must give: the name runs from right behind \"Language=\" to the first \"(\", \"=\" "
            "or line end\n"
            "payload: warning: SAMPLE_IT.LNG: its language name \"Italian \" ends in a space, which the language list "
            "shows and a script must give: the name runs from right behind \"Language=\" to the first \"(\", \"=\" "
            "or line end\n");
  // stdout describes the folder as the installer shows it, then "wrote PATH (N bytes)". N is taken
  // from the archive on disk, so the expected text depends on the archive only through its size.
  EXPECT_EQ(packed.out,
            tree +
                ", as the installer will show it:\n"
                "  title         \"Setup Sample Tool 2.1\"\n"
                "  heading       \"Sample Tool 2.1\"\n"
                "  group         \"Sample Tool\"\n"
                "  ID            \"SMP\"\n"
                "  window class  \"SampleToolWnd\"\n"
                "  destination   C:\\Program Files\\Sample Tool\n"
                "  languages     \"English\" (US), \"French \" (FR), \"German\" (DE), \"Italian \" (IT)\n"
                "  Classic-Edition (Windows 9x/ME), folder 9x: 14 files\n"
                "    main program  9x\\SAMPLE.EXE: \"Sample Tool\" on the desktop, in Quick Launch and the Start menu\n"
                "    Start menu    \"Uninstall\" (UnInst.exe), \"License\" (LICENSE.TXT), \"Order\" (ORDER.HTM), "
                "\"Bestellung\" (BESTELL.HTM)\n"
                "  XP-Edition, folder xp: 14 files\n"
                "    main program  xp\\SAMPLE.EXE: \"Sample Tool\" on the desktop, in Quick Launch and the Start menu\n"
                "    Start menu    \"Uninstall\" (UnInst.exe), \"License\" (LICENSE.TXT), \"Order\" (ORDER.HTM), "
                "\"Bestellung\" (BESTELL.HTM)\n"
                "wrote " +
                dir / "a.rar" + " (" + std::to_string(fs::file_size(dir / "a.rar")) + " bytes)\n");
}

// make is pack and attach in one: its installer is the stub found beside the tool followed by
// the archive pack writes of the same folder.
TEST(PayloadMake, GivesTheStubFollowedByThePackedFolder) {
  fixture::TempDir dir;
  MakeProduct(dir, {}, {});
  // make also prints the folder's description; the title line is checked as a sample of it.
  const Outcome made = Payload(dir, {"make", dir / "tree", dir / "setup.exe"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("title         \"Setup Acme Notes 3.2\""), std::string::npos) << made.out;
  ASSERT_EQ(Payload(dir, {"pack", dir / "tree", dir / "a.rar"}).status, 0);
  // setup.exe must equal SETUP_STUB's bytes followed by what pack writes for the same tree, so the
  // archive make builds has to be byte for byte the one pack builds.
  EXPECT_EQ(fixture::ReadFile(dir / "setup.exe"), fixture::ReadFile(SETUP_STUB) + fixture::ReadFile(dir / "a.rar"));
  EXPECT_TRUE(fs::is_regular_file(dir / "setup.exe"));
  // No setup.exe.rar is left in the folder once make ends.
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().string().find("setup.exe.rar"), std::string::npos) << "the archive is not kept";

  // A device name (CON) is added to the same tree, which turns the folder check into an error.
  MakeProduct(dir, {{"CON", "x"}}, {});
  // The earlier setup.exe is removed, so the check that follows proves the failing make wrote
  // nothing, instead of finding the old file.
  fs::remove(dir / "setup.exe");
  EXPECT_EQ(Payload(dir, {"make", dir / "tree", dir / "setup.exe"}).status, 2);
  EXPECT_FALSE(fs::exists(dir / "setup.exe"));
}

// uninstaller, pack and make end with one line that names what they wrote and its size.
TEST(PayloadCommands, EachThatWritesAFileEndsWithItsNameAndSize) {
  fixture::TempDir dir;
  MakeProduct(dir, {}, {});
  // The cases share one folder and run in order: uninstaller rewrites tree/uninst.exe before pack
  // and make read the tree.
  const struct {
    std::vector<std::string> arguments;
    std::string written;
  } cases[] = {
      {{"uninstaller", dir / "tree"}, dir / "tree/uninst.exe"},
      {{"pack", dir / "tree", dir / "a.rar"}, dir / "a.rar"},
      {{"make", dir / "tree", dir / "setup.exe"}, dir / "setup.exe"},
  };
  for (const auto& c : cases) {
    const Outcome run = Payload(dir, c.arguments);
    ASSERT_EQ(run.status, 0) << c.written << "\n" << run.err;
    // N is the written file's size on disk, so the line must report what was actually written.
    const std::string last = "wrote " + c.written + " (" + std::to_string(fs::file_size(c.written)) + " bytes)\n";
    // This guards the substr below: when out is shorter, size() - last.size() wraps around as
    // size_t and substr would throw.
    ASSERT_GE(run.out.size(), last.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last) << run.out;
    // The first "wrote " found is the one in the last line, so no earlier line starts that way.
    EXPECT_EQ(run.out.find("wrote "), run.out.size() - last.size()) << "one such line\n" << run.out;
  }
}

// What the folder check shows of the payload's texts reaches the terminal with every control
// character written as \xNN: the title, the keys, the language names and the warnings quoting them.
TEST(FolderCheck, PayloadTextsAreWrittenVisibly) {
  fixture::TempDir dir;
  // Control bytes go into the title line, the ID, the Class value and a language name, all of
  // which the check quotes on stdout or stderr.
  MakeProduct(dir,
              {{"FILE_ID.DIZ",
                "Acme\x1B"
                "7 Notes Version 3.2\x07\r\n"},
               {"INSTALL.INF", "ID=\x1B]0;x\r\nGroup=Acme Notes\r\nClass=Acme\x9D\r\n"},
               {"ACME_FR.LNG", "[Text]\r\nLanguage=Fr\x07nch\r\n"}},
              {});
  const Outcome packed = Payload(dir, {"pack", dir / "tree", dir / "a.rar"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  // Each control byte appears as \xNN in lower-case hex. The ID is shown cut to its first three
  // bytes, "\x1b]0", and the raw 0x9D in Class as "\x9d".
  for (const char* shown : {"title         \"Setup Acme\\x1b7 Notes 3.2\\x07\"\n", "ID            \"\\x1b]0\"\n",
                            "window class  \"Acme\\x9d\"\n", "\"Fr\\x07nch\" (FR)"})
    EXPECT_NE(packed.out.find(shown), std::string::npos) << shown << "\n" << packed.out;
  // The cut warning quotes the whole value, escaped as well.
  EXPECT_NE(packed.err.find("ID=\\x1b]0;x is cut to \\x1b]0,"), std::string::npos) << packed.err;
  for (const std::string* text : {&packed.out, &packed.err}) {
    // The uint8_t cast keeps bytes of 0x80 and above from counting as negative chars. Only bytes
    // below 0x20 other than newline are counted, and there must be none.
    EXPECT_EQ(std::count_if(text->begin(), text->end(), [](char c) { return c != '\n' && uint8_t(c) < 0x20; }), 0)
        << *text;
    EXPECT_EQ(text->find("\xC2\x9D"), std::string::npos) << *text;
  }
}

// Mistakes on the command line name what is wrong; COMMAND --help prints that command's usage.
TEST(PayloadCommands, MessagesSayWhatIsWrong) {
  fixture::TempDir dir;
  MakeProduct(dir, {}, {});
  fixture::WriteFile(dir / "out.rar", "an earlier archive");
  const struct {
    // Status 6 comes with a folder that is missing or not a folder, 5 with an OUT that is a
    // folder, and 1 with a wrong option or usage.
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {{"pack", dir / "missing", dir / "a.rar"}, 6, dir / "missing: does not exist\n"},
      {{"make", dir / "missing", dir / "a.exe"}, 6, dir / "missing: does not exist\n"},
      {{"pack", dir / "out.rar", dir / "tree"},
       6,
       dir / "out.rar: is a file, not a folder (the folder comes first: payload pack DIR OUT)"},
      {{"pack", dir / "missing", dir / "tree"}, 6, "missing: does not exist (the folder comes first"},
      {{"pack", dir / "tree", dir.Path()}, 5, ": is a folder; OUT names the file to write"},
      {{"pack", "--level", "9", dir / "tree", dir / "a.rar"},
       1,
       "--level 9: the level is a number from 1 (fast) to 5 (small)"},
      {{"make", "--level", "x", dir / "tree", dir / "a.exe"}, 1, "--level x: the level is a number from 1"},
      {{"pack", dir / "tree", dir / "a.rar", "--level"}, 1, "usage: payload pack"},
      {{"pack", "--level"}, 1, "--level needs a number"},
      {{"pack", "--fast", dir / "tree", dir / "a.rar"},
       1,
       "--fast: no such option; pack takes --store, --level N and --no-solid"},
  };
  for (const auto& c : cases) {
    const Outcome result = Payload(dir, c.arguments);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.message << "\n" << result.err;
  }
  EXPECT_EQ(fixture::ReadFile(dir / "out.rar"), "an earlier archive");

  // For every command, --help exits 0 and prints to stdout only, starting "usage: payload COMMAND
  // ". The short -h is accepted too, as the list case after the loop shows.
  for (const char* command : {"make", "pack", "attach", "list", "test", "extract"}) {
    const Outcome help = Payload(dir, {command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.out.rfind(std::string("usage: payload ") + command + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "") << command;
  }
  EXPECT_EQ(Payload(dir, {"list", "-h"}).status, 0);
}

}  // namespace
