// The script front end: its actions, its reports on standard error, its `dump` and the way a
// line it cannot apply ends the run, on a small dialog program filled as the installer fills
// its dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "run_program.h"

namespace {

ProgramRun RunScript(const std::string& script, bool withScript = true, const char* program = TEST_DIALOG) {
  ScratchFolder scratch;
  std::filesystem::path file = scratch.path() / "actions.txt";
  std::ofstream(file, std::ios::binary) << script;
  std::filesystem::path root = scratch.path() / "prefix";
  return RunProgram(program,
                    {{"WINLAYER_ROOT", root.string()},
                     {"WINLAYER_UI", "script"},
                     {"WINLAYER_SCRIPT", withScript ? file.string() : ""}},
                    scratch.path());
}

const char kFilled[] =
    "title \"Setup Sample Tool 2.1\"\n"
    "1001 static \"Sample Tool 2.1\"\n"
    "1002 combo sel=1 \"Classic-Edition (Windows 9x/ME)\"=30777 \"XP-Edition\"=28792\n"
    "1010 listview \"English\"=21333:2 \"German\"=17732:2 \"Italian \"=21577:2\n"
    "1032 edit \"C:\\\\Program Files\\\\Sample Tool\"\n"
    "1041 checkbox checked \"Put entry to Start Menu\"\n"
    "1042 checkbox hidden \"Create a Desktop icon\"\n"
    "1043 checkbox checked \"Create a Quick Launch icon\"\n"
    "1047 static \"\"\n"
    "99 button \"&OK\"\n"
    "2 button \"Cancel\"\n"
    "1033 button \"...\"\n";

constexpr int kClosedByCloseBox = 3;

// What the test program reports on standard error when OK is pressed.
const char kOkReports[] =
    "MessageBox \"Caption\": Line one line two\n"
    "status: C:\\Program Files\\Sample Tool\\tool.exe\n"
    "status: C:\\Program Files\\Sample Tool\\read\xC3\xA4me.txt\n";

TEST(ScriptFrontEnd, DumpWritesTheControlsInTemplateOrderAndThenClosesAsTheCloseBox) {
  ProgramRun run = RunScript("dump\n");
  EXPECT_EQ(run.out, kFilled);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, kClosedByCloseBox);
}

TEST(ScriptFrontEnd, ActionsChangeTheDialogAsAPersonWould) {
  ProgramRun run = RunScript(
      "# a comment is skipped\n"
      "select 1002 Classic-Edition (Windows 9x/ME)\n"
      "uncheck 1041\n"
      "uncheck 1010 German\n"
      "uncheck 1010 Italian \n"
      "check 1010 Italian \n"
      "text 1032 D:\\Apps \"new\"\n"
      "text 1001 Gr\xC3\xBC\xC3\x9F"
      "e\n"
      "dump\n"
      "press 2\n"
      "dump\n");
  EXPECT_EQ(run.out,
            "title \"Setup Sample Tool 2.1\"\n"
            "1001 static \"Gr\xC3\xBC\xC3\x9F"
            "e\"\n"
            "1002 combo sel=0 \"Classic-Edition (Windows 9x/ME)\"=30777 \"XP-Edition\"=28792\n"
            "1010 listview \"English\"=21333:2 \"German\"=17732:1 \"Italian \"=21577:2\n"
            "1032 edit \"D:\\\\Apps \\\"new\\\"\"\n"
            "1041 checkbox \"Put entry to Start Menu\"\n"
            "1042 checkbox hidden \"Create a Desktop icon\"\n"
            "1043 checkbox checked \"Create a Quick Launch icon\"\n"
            "1047 static \"\"\n"
            "99 button \"&OK\"\n"
            "2 button \"Cancel\"\n"
            "1033 button \"...\"\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 2) << "Cancel ended the dialog; the second dump never ran";
}

TEST(ScriptFrontEnd, MessageBoxesAndStatusTextsGoToStandardError) {
  ProgramRun run = RunScript("press 99\n");
  EXPECT_EQ(run.out, "answer 2\n") << "answered with the default button, Cancel for MB_DEFBUTTON2";
  EXPECT_EQ(run.err, kOkReports);
  EXPECT_EQ(run.exitCode, 1);
}

// The status lines are the program's own changes of static texts once the dialog is shown: the
// texts it sets while initialising the dialog, and those the script sets, are none.
TEST(ScriptFrontEnd, OnlyTheProgramsChangesOfAShownStaticTextAreStatusLines) {
  ProgramRun run = RunScript("text 1047 typed by the script\ntext 1001 Heading\npress 99\n");
  EXPECT_EQ(run.err, kOkReports);
  EXPECT_EQ(run.exitCode, 1);
}

TEST(ScriptFrontEnd, WithoutAScriptTheDialogIsAcceptedAsProposed) {
  ProgramRun run = RunScript("", false);
  EXPECT_EQ(run.out, "answer 2\n");
  EXPECT_EQ(run.exitCode, 1);
}

TEST(ScriptFrontEnd, MenuPicksACommandOfTheRightClickMenu) {
  ProgramRun all = RunScript("uncheck 1010 German\nmenu 1010 136\ndump\n");
  EXPECT_NE(all.out.find("1010 listview \"English\"=21333:2 \"German\"=17732:2 \"Italian \"=21577:2\n"),
            std::string::npos)
      << all.out;
  ProgramRun none = RunScript("menu 1010 137\ndump\n");
  EXPECT_NE(none.out.find("1010 listview \"English\"=21333:1 \"German\"=17732:1 \"Italian \"=21577:1\n"),
            std::string::npos)
      << none.out;
  EXPECT_EQ(none.err, "");
}

TEST(ScriptFrontEnd, BrowseAnswersTheNextFolderBrowser) {
  ProgramRun picked = RunScript("browse D:\\Apps\npress 1033\ndump\n");
  EXPECT_NE(picked.out.find("1032 edit \"D:\\\\Apps\"\n"), std::string::npos) << picked.out;
  EXPECT_EQ(picked.err, "browse: \n");
  ProgramRun cancelled = RunScript("browse\npress 1033\ndump\n");
  EXPECT_NE(cancelled.out.find("1032 edit \"C:\\\\Program Files\\\\Sample Tool\"\n"), std::string::npos)
      << cancelled.out;
}

// An answer line answers the next message box, whether it comes before the action that shows the
// box or right after it; a box without one takes its default button.
TEST(ScriptFrontEnd, AnswerLinesAnswerMessageBoxes) {
  const struct {
    const char* script;
    const char* out;
  } cases[] = {
      {"press 99\nanswer 1\n", "answer 1\n"},
      {"answer 1\npress 99\n", "answer 1\n"},
      {"press 99\n# the box's answer\n\nanswer 2\n", "answer 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ProgramRun run = RunScript(c.script);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, kOkReports);
    EXPECT_EQ(run.exitCode, 1);
  }
}

// A program without a dialog reads its answers all the same; without a script, or past its
// answers, the default buttons answer.
TEST(ScriptFrontEnd, AnswerLinesServeAProgramWithoutADialog) {
  const struct {
    const char* script;
    bool withScript;
    const char* out;
    const char* err;
  } cases[] = {
      {"", false, "answer 7\nanswer 1\n", ""},
      {"answer 6\nanswer 2\n", true, "answer 6\nanswer 2\n", ""},
      {"# yes\nanswer 6\n", true, "answer 6\nanswer 1\n", ""},
      {"answer 1\nanswer 2\n", true, "answer 7\nanswer 1\n",
       "script line 1: answer 1: the message box has no button 1\n"},
      {"answer yes\nanswer 2\n", true, "answer 7\nanswer 1\n", "script line 1: answer yes: a button id is missing\n"},
      {"press 99\nanswer 6\n", true, "answer 7\nanswer 1\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ProgramRun run = RunScript(c.script, c.withScript, MESSAGE_BOXES);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, std::string("MessageBox \"Question\": Remove it?\n") + c.err + "MessageBox \"Report\": Done.\n");
    EXPECT_EQ(run.exitCode, 0);
  }
}

struct BadLine {
  const char* script;
  const char* reason;
};

// Each line cannot be applied: it is reported, the dialog closes as the close box would, and
// nothing after it runs.
const BadLine kBadLines[] = {
    {"frobnicate 99\n", "unknown action"},
    {"press\n", "a control id is missing"},
    {"press 5000\n", "no control 5000"},
    {"press 99x\n", "a control id is missing"},
    {"check 1010 Italian\n", "list 1010 has no item with this text"},
    {"check 1010 Spanish \n", "list 1010 has no item with this text"},
    {"select 1002 Nothing\n", "combo box 1002 has no entry with this text"},
    {"check 1042\n", "control 1042 is hidden or disabled"},
    {"check 1002\n", "not an action for control 1002 (combo)"},
    {"text 1041 x\n", "not an action for control 1041 (checkbox)"},
    {"menu 1032 136\n", "no menu opened on control 1032"},
    {"menu 1010 138\n", "the menu has no command 138"},
    {"text 1032 \xE2\x82\xAC\xE2\x82\xAA\n", "the text has characters outside code page 1252"},
    {"dump now\n", "dump takes nothing"},
};

TEST(ScriptFrontEnd, ALineThatCannotBeAppliedIsReportedAndClosesTheDialog) {
  for (const BadLine& bad : kBadLines) {
    SCOPED_TRACE(bad.script);
    ProgramRun run = RunScript(std::string(bad.script) + "dump\n");
    EXPECT_EQ(run.out, "");
    std::string line(bad.script, std::strlen(bad.script) - 1);
    EXPECT_EQ(run.err, "script line 1: " + line + ": " + bad.reason + "\n");
    EXPECT_EQ(run.exitCode, kClosedByCloseBox);
  }
}

TEST(ScriptFrontEnd, AMissingScriptIsReportedAndClosesTheDialog) {
  ScratchFolder scratch;
  ProgramRun run = RunProgram(TEST_DIALOG,
                              {{"WINLAYER_ROOT", (scratch.path() / "prefix").string()},
                               {"WINLAYER_UI", "script"},
                               {"WINLAYER_SCRIPT", (scratch.path() / "none.txt").string()}},
                              scratch.path());
  EXPECT_NE(run.err.find("cannot be read"), std::string::npos) << run.err;
  EXPECT_EQ(run.exitCode, kClosedByCloseBox);
}

// Unattended runs happen only when asked for. With neither a window nor a terminal, and no
// script asked for, a dialog does not open (DialogBoxParamA fails with -1 before WM_INITDIALOG)
// and a message box answers 0, and standard error says once why and how to run unattended.
TEST(FrontEndChoice, WithNobodyToAskNothingIsShownAndOneLineSaysHowToRunUnattended) {
  const struct {
    const char* program;
    std::map<std::string, std::string> settings;
    const char* out;
    int exitCode;
    const char* reason;
  } cases[] = {
      {TEST_DIALOG, {}, "", 255, "no display"},
      {TEST_DIALOG, {{"WINLAYER_UI", "window"}}, "", 255, "no window"},
      {TEST_DIALOG, {{"WINLAYER_UI", "scripted"}}, "", 255, "WINLAYER_UI=scripted names no front end"},
      {MESSAGE_BOXES, {}, "answer 0\nanswer 0\n", 0, "no display"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + (c.settings.empty() ? "" : c.settings.begin()->second));
    ScratchFolder scratch;
    std::map<std::string, std::string> environment = {{"WINLAYER_ROOT", (scratch.path() / "prefix").string()},
                                                      {"WINLAYER_UI", ""},
                                                      {"WINLAYER_SCRIPT", ""},
                                                      {"DISPLAY", ""}};
    for (const auto& [name, value] : c.settings) environment[name] = value;
    ProgramRun run = RunProgram(c.program, environment, scratch.path());
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("WINLAYER_UI=script runs the program unattended"), std::string::npos) << run.err;
  }
}

// A script alone asks for the script front end.
TEST(FrontEndChoice, AScriptAloneChoosesTheScriptFrontEnd) {
  ScratchFolder scratch;
  std::ofstream(scratch.path() / "actions.txt") << "dump\n";
  ProgramRun run = RunProgram(TEST_DIALOG,
                              {{"WINLAYER_ROOT", (scratch.path() / "prefix").string()},
                               {"WINLAYER_UI", ""},
                               {"WINLAYER_SCRIPT", (scratch.path() / "actions.txt").string()},
                               {"DISPLAY", ""}},
                              scratch.path());
  EXPECT_EQ(run.out, kFilled);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, kClosedByCloseBox);
}

// Ids named by #define lines in the script's headers, in each form such headers write them, give
// the same dialog as the numbers.
TEST(Resources, AScriptTakesItsIdsFromTheHeadersOfItsFolder) {
  ProgramRun run = RunScript("dump\n", true, SYMBOLIC_DIALOG);
  EXPECT_EQ(run.out, kFilled);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, kClosedByCloseBox);
}

// A number beyond 32 bits once overflowed the sum of a style (found by fuzzing).
TEST(Resources, AScriptThatCannotBeReadNamesItsLineAndOpensNoDialog) {
  const struct {
    const char* program;
    const char* message;
  } cases[] = {
      {BROKEN_DIALOG, "winlayer: the program's resource script: line 5: unknown symbol WS_SPARKLE\n"},
      {TOO_LARGE_DIALOG, "winlayer: the program's resource script: line 5: number out of range\n"},
  };
  for (const auto& c : cases) {
    ScratchFolder scratch;
    ProgramRun run =
        RunProgram(c.program, {{"WINLAYER_ROOT", (scratch.path() / "prefix").string()}, {"WINLAYER_UI", "script"}},
                   scratch.path());
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exitCode, 255) << "DialogBoxParamA failed with -1";
  }
}

// An installer carries its payload behind its image: reading the resources must not read that.
// The same program runs once as built and once with a gigabyte appended (a sparse file, so the
// appended part costs neither disk nor time unless it is read).
TEST(Resources, AreReadWithoutWhatFollowsTheImage) {
  ScratchFolder scratch;
  const std::filesystem::path program = scratch.path() / "with_payload";
  std::filesystem::copy_file(TEST_DIALOG, program);
  constexpr uintmax_t Appended = uintmax_t(1) << 30;
  std::filesystem::resize_file(program, std::filesystem::file_size(program) + Appended);
  const std::map<std::string, std::string> environment = {
      {"WINLAYER_ROOT", (scratch.path() / "prefix").string()}, {"WINLAYER_UI", "script"}, {"WINLAYER_SCRIPT", ""}};
  const ProgramRun plain = RunProgram(TEST_DIALOG, environment, scratch.path());
  const ProgramRun appended = RunProgram(program.string(), environment, scratch.path());
  EXPECT_EQ(appended.out, plain.out);
  EXPECT_EQ(appended.exitCode, plain.exitCode);
  EXPECT_LT(appended.maxResidentKb - plain.maxResidentKb, long(Appended / 1024 / 16))
      << "peak resident memory " << plain.maxResidentKb << " KB as built, " << appended.maxResidentKb << " KB appended";
}

}  // namespace
