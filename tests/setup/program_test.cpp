// The installer as a person starts it, with no payload, in a fresh prefix, through the script
// front end.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "../platform/run_program.h"

namespace {

// Each dump line's id and kind, without the texts that the interface language decides.
std::vector<std::string> ControlsOf(const std::string& dump) {
  // Each line's first word is the id, and for every other line the second word is the kind; the
  // quoted text after it is dropped, so "99 button \"&OK\"" gives "99 button". The title line
  // keeps only "title", since its second word is already the text.
  std::vector<std::string> controls;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string id, kind;
    words >> id;
    if (id != "title") words >> kind;
    controls.push_back(kind.empty() ? id : id + " " + kind);
  }
  return controls;
}

// The script dumps, presses button 2, then dumps again, yet the expected list holds the 13
// controls of a single dump, so the second dump adds no line.
TEST(SetupProgram, OpensTemplate1000AndEndsWithCancel) {
  ScratchFolder scratch;
  std::ofstream(scratch.path() / "actions.txt") << "dump\npress 2\ndump\n";
  ProgramRun run = RunProgram(SETUP_PROGRAM,
                              {{"WINLAYER_ROOT", (scratch.path() / "prefix").string()},
                               {"WINLAYER_UI", "script"},
                               {"WINLAYER_SCRIPT", (scratch.path() / "actions.txt").string()}},
                              scratch.path());
  EXPECT_EQ(ControlsOf(run.out),
            (std::vector<std::string>{"title", "99 button", "2 button", "1001 static", "1002 combo", "1010 listview",
                                      "1031 static", "1032 edit", "1033 button", "1041 checkbox", "1042 checkbox",
                                      "1043 checkbox", "1047 static"}))
      << run.out;
  // ControlsOf drops all texts, so the browse button's "..." caption is checked on the raw output.
  EXPECT_NE(run.out.find("1033 button \"...\"\n"), std::string::npos);
  EXPECT_EQ(run.exitCode, 2) << "without a payload the broken-file message was shown";
}

// With WINLAYER_LANGID set to 2055 the expected texts are German; the title, OK and Cancel lines
// are matched as one string, so they must also come in this order.
TEST(SetupProgram, LabelsTheDialogInTheSystemLanguage) {
  ScratchFolder scratch;
  std::ofstream(scratch.path() / "actions.txt") << "dump\n";
  ProgramRun run = RunProgram(SETUP_PROGRAM,
                              {{"WINLAYER_ROOT", (scratch.path() / "prefix").string()},
                               {"WINLAYER_UI", "script"},
                               {"WINLAYER_LANGID", "2055"},
                               {"WINLAYER_SCRIPT", (scratch.path() / "actions.txt").string()}},
                              scratch.path());
  EXPECT_NE(run.out.find("title \"Installation\"\n99 button \"&OK\"\n2 button \"Abbruch\"\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("1031 static \"Zielpfad:\"\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.exitCode, 2) << "closed as the close box would once the actions are used up, after the "
                                "broken-file message of a setup without payload";
}

}  // namespace
