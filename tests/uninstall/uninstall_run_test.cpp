// The uninstaller as a person meets it: the sample product installed by setup on a machine of its
// own, then its installed uninstaller run from the destination, answered through the script front
// end. It removes what the installation made there and on the machine, and nothing else.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include <windows.h>

#include "machine.h"
#include "process.h"
#include "wait.h"

namespace uninstall_test {
namespace {

const char kQuestion[] =
    "MessageBox \"Uninstall Sample Tool\": Do you want to remove Sample Tool and all of its components?\n";
const char kRemoved[] = "MessageBox \"Uninstall Sample Tool\": Sample Tool has been removed.\n";

const char kUninstallKey[] = "Uninstall\\Sample Tool]";

class UninstallRun : public Machine {
 protected:
  // What is not the product's: a file of the user's in the destination, another product's value
  // beside the product's, another shortcut on the desktop.
  void AddOthers() {
    std::ofstream(Destination() / "my notes.txt") << "mine";
    SetUserValue("Software\\Quorvane", "OTH", "C:\\Program Files\\Other Tool");
    MakeShortcut((Desktop() / "Other.lnk").string(), "C:\\Program Files\\Other Tool\\OTHER.EXE");
  }

  // A running copy of the product ("" answers, "hung" never does), once its window can be found;
  // what it says goes to productOut_.
  pid_t StartProduct(const char* mode) {
    productOut_ = scratch_.path() / "product.out";
    const pid_t product = fixture::StartProgram({RUNNING_PRODUCT, "SampleToolWnd", mode}, {"", productOut_, ""},
                                                {{"WINLAYER_ROOT", prefix_.string()}});
    EXPECT_TRUE(fixture::WaitUntil([&] { return Has(ReadWholeFile(productOut_), "ready"); }, std::chrono::seconds(20)));
    return product;
  }

  fs::path productOut_;
};

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(UninstallRun, NoChangesNothing) {
  InstallProduct();
  AddOthers();
  const auto before = State();
  const ProgramRun run = Uninstall("answer 7\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, kQuestion);
  EXPECT_EQ(State(), before);
}

bool ReadOnly(const fs::path& file) {
  return (fs::status(file).permissions() & fs::perms::owner_write) == fs::perms::none;
}

void MakeReadOnly(const fs::path& file) {
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// A read-only file of the payload is installed read-only, and removed all the same.
TEST_F(UninstallRun, YesRemovesWhatTheInstallationMadeAndKeepsTheRest) {
  MakeReadOnly(tree_ / "LICENSE.TXT");
  InstallProduct();
  ASSERT_TRUE(ReadOnly(Destination() / "LICENSE.TXT"));
  ASSERT_EQ(AllLinks().size(), 7u);
  AddOthers();
  const ProgramRun run = Uninstall("answer 6\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, std::string(kQuestion) + kRemoved);

  EXPECT_EQ(FilesIn(Destination()), std::set<std::string>{"my notes.txt"}) << "the user's file keeps the destination";
  EXPECT_EQ(AllLinks(), std::vector<fs::path>{Desktop() / "Other.lnk"});
  EXPECT_FALSE(fs::exists(CommonPrograms() / "Sample Tool"));
  EXPECT_FALSE(Has(UserRegistry(), "\"SMP\"")) << UserRegistry();
  EXPECT_TRUE(Has(UserRegistry(), "\"OTH\"=\"C:\\\\Program Files\\\\Other Tool\"")) << UserRegistry();
  EXPECT_FALSE(Has(MachineRegistry(), kUninstallKey)) << MachineRegistry();
}

// Shortcuts of the product's names that point elsewhere (another copy of the product) stay, and
// so does the group folder with the user's own shortcut in it.
TEST_F(UninstallRun, ShortcutsThatPointElsewhereStay) {
  InstallProduct();
  MakeShortcut((Desktop() / "Sample Tool.lnk").string(), "C:\\Tools\\Sample Tool\\SAMPLE.EXE");
  MakeShortcut((CommonPrograms() / "Sample Tool/Notes.lnk").string(), "C:\\Users\\notes.txt");
  const ProgramRun run = Uninstall("answer 6\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FilesIn(Desktop()), std::set<std::string>{"Sample Tool.lnk"});
  EXPECT_TRUE(FilesIn(QuickLaunch()).empty());
  EXPECT_EQ(FilesIn(CommonPrograms() / "Sample Tool"), std::set<std::string>{"Notes.lnk"});
  EXPECT_FALSE(fs::exists(Destination()));
}

// Without anything of anyone else's, the machine is as it was before the installation: the same
// files and folders, and no trace of the product in the registry.
TEST_F(UninstallRun, YesLeavesTheMachineAsBeforeTheInstallation) {
  ASSERT_EQ(MakeUninstaller(), 0);
  BuildSetup();
  ASSERT_EQ(Run(setup_, "press 2\n").exitCode, 1);  // lays the machine out, installs nothing
  std::map<std::string, std::string> before = State();
  Install();
  const ProgramRun run = Uninstall("answer 6\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::exists(Destination()));
  std::map<std::string, std::string> after = State();
  for (auto* state : {&before, &after}) {
    state->erase("user.reg");
    state->erase("system.reg");
  }
  EXPECT_EQ(after, before);
  for (const char* trace : {"Quorvane", "SMP", "Sample Tool"}) {
    EXPECT_FALSE(Has(UserRegistry(), trace)) << UserRegistry();
    EXPECT_FALSE(Has(MachineRegistry(), trace)) << MachineRegistry();
  }
}

// Without an answer line the question's default button, Yes, answers it.
TEST_F(UninstallRun, UnattendedRunTakesTheDefaultAnswer) {
  InstallProduct();
  const ProgramRun run = Uninstall("");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, std::string(kQuestion) + kRemoved);
  EXPECT_FALSE(fs::exists(Destination()));
}

TEST_F(UninstallRun, TextsFollowTheSystemLanguage) {
  const struct {
    const char* languageId;
    const char* question;  // UTF-8, as the front end writes it
    const char* removed;
  } cases[] = {
      {"1031",
       "MessageBox \"Sample Tool deinstallieren\": M\xC3\xB6"
       "chten Sie Sample Tool und alle zugeh\xC3\xB6"
       "rigen Komponenten entfernen?\n",
       "MessageBox \"Sample Tool deinstallieren\": Sample Tool wurde entfernt.\n"},
      {"2055",
       "MessageBox \"Sample Tool deinstallieren\": M\xC3\xB6"
       "chten Sie Sample Tool und alle zugeh\xC3\xB6"
       "rigen Komponenten entfernen?\n",
       "MessageBox \"Sample Tool deinstallieren\": Sample Tool wurde entfernt.\n"},
      {"1040", "MessageBox \"Disinstalla Sample Tool\": Vuoi rimuovere Sample Tool e tutti i suoi componenti?\n",
       "MessageBox \"Disinstalla Sample Tool\": Sample Tool \xC3\xA8 stato rimosso.\n"},
      {"3082", kQuestion, kRemoved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.languageId);
    fs::remove_all(prefix_);
    InstallProduct();
    const ProgramRun run = Uninstall("answer 6\n", {{"WINLAYER_LANGID", c.languageId}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, std::string(c.question) + c.removed);
  }
}

// A file in use (read-only too) and a machine key without the right to delete it stay, and are
// named; the rest goes all the same, but for the installation record, which a later run needs.
TEST_F(UninstallRun, WhatStaysIsNamedAndEndsWithOne) {
  InstallProduct();
  MakeReadOnly(Destination() / "SAMPLE.EXE");
  FILE* holder = _fsopen((Destination() / "SAMPLE.EXE").c_str(), "rb", _SH_DENYWR);
  ASSERT_NE(holder, nullptr);
  const ProgramRun run = Uninstall("answer 6\n", {{"WINLAYER_READONLY", "hklm"}});
  std::fclose(holder);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            std::string(kQuestion) +
                "MessageBox \"Uninstall Sample Tool\": Sample Tool has not been removed completely. These items "
                "remain: C:\\Program Files\\Sample Tool\\SAMPLE.EXE HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\"
                "Windows\\CurrentVersion\\Uninstall\\Sample Tool C:\\Program Files\\Sample Tool\\uninst.log\n");
  EXPECT_EQ(FilesIn(Destination()), (std::set<std::string>{"SAMPLE.EXE", "uninst.log"}));
  EXPECT_TRUE(ReadOnly(Destination() / "SAMPLE.EXE")) << "what stays keeps its attributes";
  EXPECT_TRUE(AllLinks().empty());
  EXPECT_FALSE(Has(UserRegistry(), "SMP"));
  EXPECT_TRUE(Has(MachineRegistry(), kUninstallKey));
}

// A running copy of the product is closed before its files are removed.
TEST_F(UninstallRun, RunningCopiesAreClosedFirst) {
  InstallProduct();
  const pid_t product = StartProduct("");
  ASSERT_FALSE(HasFailure());

  const ProgramRun run = Uninstall("answer 6\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  int status = 0;
  EXPECT_EQ(waitpid(product, &status, 0), product);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadWholeFile(productOut_), "ready\ndestroy\nclosed\n");
  EXPECT_FALSE(fs::exists(Destination()));
}

// A copy that never answers holds the uninstaller a few seconds at most: its files go all the
// same, and the copy is named as what stays. (Should the uninstaller wait for it, the copy is
// ended after a while, so that the test ends too and the wait shows in the time taken.)
TEST_F(UninstallRun, ACopyThatNeverAnswersIsLeftAndNamed) {
  InstallProduct();
  const pid_t product = StartProduct("hung");
  ASSERT_FALSE(HasFailure());
  std::thread watchdog([product] {
    fixture::WaitUntil([product] { return kill(product, 0) != 0 || waitpid(product, nullptr, WNOHANG) != 0; },
                       std::chrono::seconds(30), std::chrono::milliseconds(50));
    kill(product, SIGKILL);
  });
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun run = Uninstall("answer 6\n");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  kill(product, SIGKILL);
  watchdog.join();
  waitpid(product, nullptr, 0);
  EXPECT_LT(seconds.count(), 15) << "the uninstaller waited for the copy";
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err, std::string(kQuestion) +
                         "MessageBox \"Uninstall Sample Tool\": Sample Tool has not been removed completely. These "
                         "items remain: Sample Tool (a running copy that did not close)\n");
  EXPECT_FALSE(fs::exists(Destination()));
}

// A symbolic link put in place of an installed file goes as a link: the file it names, outside
// the folder, keeps its content and its read-only state.
TEST_F(UninstallRun, APlantedLinkGoesAndWhatItNamesIsUntouched) {
  InstallProduct();
  const fs::path outside = scratch_.path() / "outside.txt";
  std::ofstream(outside) << "not the product's";
  MakeReadOnly(outside);
  fs::remove(Destination() / "README.TXT");
  fs::create_symlink(outside, Destination() / "README.TXT");
  const ProgramRun run = Uninstall("answer 6\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::exists(Destination()));
  EXPECT_EQ(ReadWholeFile(outside), "not the product's");
  EXPECT_TRUE(ReadOnly(outside)) << "the removal changed the attributes of what the link names";
}

// The prefix as a person may write it, with a trailing separator or through a symbolic link, is
// the same machine: the uninstaller knows its folder there.
TEST_F(UninstallRun, ThePrefixIsKnownWhateverFormItIsWrittenIn) {
  const fs::path link = scratch_.path() / "machine";
  fs::create_directory_symlink(prefix_, link);
  for (const std::string& root : {prefix_.string() + "/", link.string(), link.string() + "//"}) {
    SCOPED_TRACE(root);
    fs::remove_all(prefix_);
    InstallProduct();
    const ProgramRun run = Uninstall("answer 6\n", {{"WINLAYER_ROOT", root}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, std::string(kQuestion) + kRemoved);
    EXPECT_FALSE(fs::exists(Destination()));
  }
}

// An uninstaller in a folder that nothing records as the product's installation (a copy put
// elsewhere, the product maker's own folder) removes nothing there, although the folder holds
// files of the listed names and a copy of the installation record of another folder.
TEST_F(UninstallRun, AFolderNotRecordedAsTheInstallationKeepsItsFiles) {
  InstallProduct();
  fs::create_directories(Drive("Elsewhere"));
  for (const char* name : {"uninst.exe", "uninst.log", "README.TXT", "SAMPLE.EXE"})
    fs::copy_file(Destination() / name, Drive("Elsewhere") / name);
  const auto before = State();
  const ProgramRun run = Run(Drive("Elsewhere/uninst.exe"), "");  // no question is asked
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "MessageBox \"Uninstall Sample Tool\": Sample Tool is not installed in this folder. Nothing has been "
            "removed.\n");
  EXPECT_EQ(State(), before);
}

// An uninstaller without its description removes nothing.
TEST_F(UninstallRun, AStubWithoutDescriptionRemovesNothing) {
  InstallProduct();
  fs::copy_file(UNINSTALLER_STUB, Destination() / "uninst.exe", fs::copy_options::overwrite_existing);
  const auto before = State();
  const ProgramRun run = Uninstall("");  // no question is asked
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "MessageBox \"uninst.exe\": This uninstaller is damaged. Nothing has been removed.\n");
  EXPECT_EQ(State(), before);
}

// Run where nobody can be asked (no display, no terminal) and without asking for an unattended
// run, neither program decides for the person: each changes nothing, says on one line why and
// how to run it unattended, and ends with its could-not-run status.
TEST_F(UninstallRun, WithNobodyToAskNeitherProgramChangesAnything) {
  InstallProduct();
  const auto before = State();
  const std::map<std::string, std::string> nobody = {{"WINLAYER_UI", ""}, {"WINLAYER_SCRIPT", ""}, {"DISPLAY", ""}};
  const struct {
    fs::path program;
    int exitCode;
  } cases[] = {{setup_, 3}, {Destination() / "uninst.exe", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program.filename().string());
    const ProgramRun run = Run(c.program, "", nobody);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(Has(run.err, "WINLAYER_UI=script runs the program unattended")) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(State(), before);
  }
}

}  // namespace
}  // namespace uninstall_test
