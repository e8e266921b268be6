// Installation runs through the real installer: payloads built with `payload pack` and attached
// with `payload attach`, a fresh simulated machine per run, the dialog driven by the script front
// end; then the files, the registry text files and the shortcuts (read back by lnkinfo and
// exiftool) are looked at as a person's tools would see them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../platform/link_reader.h"
#include "../platform/run_program.h"
#include "../platform/small_disk.h"
#include "packer/packer.h"

namespace {

namespace fs = std::filesystem;

const std::string kSuccess = "MessageBox \"Setup Sample Tool 2.1\": Sample Tool has been successfully installed.";
const std::string kBrokenFile = "MessageBox \"setup.exe\": Broken file, please download again.";
const std::string kCannotCreate = "MessageBox \"\": The directory or file cannot be created.";
const std::string kTooLong = "MessageBox \"\": The filename or extension is too long.";
const std::string kInUse =
    "MessageBox \"\": The process cannot access the file because it is being used by another process.";

// Every file the sample installs with the XP edition and all languages checked, and the
// installation record of them.
const std::set<std::string> kSampleFiles = {"BESTELL.HTM",   "FILE_ID.DIZ",   "LICENSE.TXT",   "ORDER.HTM",
                                            "README.TXT",    "SAMPLE.EXE",    "SAMPLE_DE.HLP", "SAMPLE_DE.LNG",
                                            "SAMPLE_FR.HLP", "SAMPLE_FR.LNG", "SAMPLE_IT.HLP", "SAMPLE_IT.LNG",
                                            "SAMPLE_US.LNG", "uninst.exe",    "uninst.log"};

struct Link {
  std::string target, directory, runWindow;
};

// A shortcut as the standard readers see it; the show command comes from exiftool, since the
// lnkinfo of Debian 12 prints it under the wrong label.
Link ReadLink(const fs::path& file) {
  const std::string info = ReaderOutput("lnkinfo -c windows-1252", file);
  const std::string exif = ReaderOutput("exiftool -s -RunWindow", file);
  return {ReaderField(info, "Local path"), ReaderField(info, "Working directory"), ReaderField(exif, "RunWindow")};
}

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
  return names;
}

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// One simulated machine, one product tree, and the installer that carries it.
struct TracedCall;

class InstallRun : public ::testing::Test {
 protected:
  // Runs the installer killed where the traced run made calls[call] (see TracedInstaller), with
  // further faults, and expects the kill to have come; afterwards setup_ is installer again.
  void RunKilledAt(const fs::path& installer, const std::vector<TracedCall>& calls, size_t call,
                   const std::string& actions, const std::string& faults = "");

  // A moment of the traced run: what the installer was doing, and the index of its call.
  struct KillMoment {
    const char* what;
    size_t call;
  };
  // For each moment, on the kept machine: the installer killed there, then afterwards() on what
  // the kill left.
  void RunKilledAtEach(const fs::path& installer, const std::vector<TracedCall>& calls,
                       const std::vector<KillMoment>& moments, const std::string& actions,
                       const std::function<void()>& afterwards);

  // The simulated machine as it is now, kept so that each kill of a test starts from it.
  void KeepMachine() { fs::copy(prefix_, KeptMachine(), fs::copy_options::recursive); }
  void RestoreMachine() {
    fs::remove_all(prefix_);
    fs::copy(KeptMachine(), prefix_, fs::copy_options::recursive);
  }
  fs::path KeptMachine() const { return scratch_.path() / "pristine"; }

  // The product's next version: every file but the descriptions changed.
  void UpdateTree() {
    for (const auto& entry : fs::recursive_directory_iterator(tree_))
      if (entry.is_regular_file() && entry.path().extension() != ".INF")
        std::ofstream(entry.path(), std::ios::app | std::ios::binary) << "\r\nupdated";
  }

  void SetUp() override {
    prefix_ = scratch_.path() / "prefix";
    tree_ = scratch_.path() / "tree";
    setup_ = scratch_.path() / "setup.exe";
    fs::copy(SAMPLE_TREE, tree_, fs::copy_options::recursive);
    // The product's uninstaller, as its maker adds it before packing.
    ASSERT_EQ(fixture::RunToEnd({PAYLOAD_TOOL, "uninstaller", tree_}, fixture::ErrorsDropped), 0);
  }

  // Packs the tree and attaches it to the installer.
  void Build(bool store = false) {
    const fs::path archive = scratch_.path() / "payload.rar";
    std::vector<std::string> pack = {PAYLOAD_TOOL, "pack", tree_, archive};
    if (store) pack.insert(pack.begin() + 2, "--store");
    ASSERT_EQ(fixture::RunToEnd(pack, fixture::ErrorsDropped), 0);
    AttachArchive(archive);
  }

  void AttachArchive(const fs::path& archive) {
    fs::remove(setup_);
    ASSERT_EQ(fixture::RunToEnd({PAYLOAD_TOOL, "attach", SETUP_PROGRAM, archive, setup_}, fixture::ErrorsDropped), 0);
  }

  // Runs the installer with these script actions from the scratch folder, so that a relative
  // destination lands there.
  ProgramRun Run(const std::string& actions, std::map<std::string, std::string> environment = {}) {
    const fs::path script = scratch_.path() / "actions.txt";
    std::ofstream(script, std::ios::binary) << actions;
    environment["WINLAYER_ROOT"] = prefix_.string();
    environment["WINLAYER_UI"] = "script";
    environment["WINLAYER_SCRIPT"] = script.string();
    environment["WINLAYER_LANGID"] = "1033";
    environment["WINLAYER_WINVER"] = "nt";
    const fs::path previous = fs::current_path();
    fs::current_path(scratch_.path());
    ProgramRun run = RunProgram(setup_.string(), environment, scratch_.path());
    fs::current_path(previous);
    return run;
  }

  // Lays the machine out as its first use does, by a run that is cancelled at once.
  void PrepareMachine() { ASSERT_EQ(Run("press 2\n").exitCode, 1); }

  fs::path Drive(const std::string& path) const { return prefix_ / "drive_c" / path; }
  fs::path User(const std::string& path) const {
    for (const auto& entry : fs::directory_iterator(Drive("Users"))) return entry.path() / path;
    return {};
  }
  fs::path Destination() const { return Drive("Program Files/Sample Tool"); }
  fs::path Desktop() const { return User("Desktop"); }
  fs::path QuickLaunch() const { return User("AppData/Roaming/Microsoft/Internet Explorer/Quick Launch"); }
  fs::path CommonPrograms() const { return Drive("ProgramData/Microsoft/Windows/Start Menu/Programs"); }
  fs::path UserPrograms() const { return User("AppData/Roaming/Microsoft/Windows/Start Menu/Programs"); }
  std::string MachineRegistry() const { return ReadWholeFile(prefix_ / "system.reg"); }
  std::string UserRegistry() const { return ReadWholeFile(prefix_ / "user.reg"); }

  // The shortcut files anywhere on the machine.
  std::vector<fs::path> AllLinks() const {
    std::vector<fs::path> links;
    for (const auto& entry : fs::recursive_directory_iterator(prefix_ / "drive_c"))
      if (entry.path().extension() == ".lnk") links.push_back(entry.path());
    return links;
  }

  // The temporary files anywhere on the machine: the registry's, the shortcuts', the transaction's.
  std::vector<fs::path> LeftTemporaries() const {
    std::vector<fs::path> left;
    for (const auto& entry : fs::recursive_directory_iterator(prefix_)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".tmp" || (name[0] == '~' && entry.path().extension() == ".INF"))
        left.push_back(entry.path());
    }
    return left;
  }

  ScratchFolder scratch_;
  fs::path prefix_, tree_, setup_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char kUninstallKey[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sample Tool]";

TEST_F(InstallRun, FreshDestinationInstallsTheChosenFilesFlatAndMakesTheShortcuts) {
  Build();
  const ProgramRun run = Run("dump\nuncheck 1010 French \npress 99\n");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Has(run.out, "1032 edit \"C:\\\\Program Files\\\\Sample Tool\"")) << run.out;
  EXPECT_TRUE(Has(run.out, "1041 checkbox checked")) << run.out;
  EXPECT_TRUE(Has(run.out, "1042 checkbox checked")) << run.out;
  EXPECT_TRUE(Has(run.out, "1043 checkbox checked")) << run.out;
  EXPECT_TRUE(Has(run.err, kSuccess + "\n")) << run.err;

  // Flat, the XP edition only, French left out, the .INF never installed.
  std::set<std::string> expected = kSampleFiles;
  expected.erase("SAMPLE_FR.HLP");
  expected.erase("SAMPLE_FR.LNG");
  EXPECT_EQ(FilesIn(Destination()), expected);
  EXPECT_EQ(ReadWholeFile(Destination() / "SAMPLE.EXE"), ReadWholeFile(tree_ / "xp/SAMPLE.EXE"));

  EXPECT_TRUE(
      Has(UserRegistry(), "[HKEY_CURRENT_USER\\Software\\Quorvane]\n\"SMP\"=\"C:\\\\Program Files\\\\Sample Tool\"\n"))
      << UserRegistry();
  EXPECT_TRUE(
      Has(MachineRegistry(), std::string(kUninstallKey) +
                                 "\n\"DisplayName\"=\"Sample Tool\"\n"
                                 "\"UninstallString\"=\"\\\"C:\\\\Program Files\\\\Sample Tool\\\\UnInst.exe\\\"\"\n"))
      << MachineRegistry();

  const std::string folder = "C:\\Program Files\\Sample Tool";
  const struct {
    fs::path link;
    std::string target;
  } links[] = {
      {Desktop() / "Sample Tool.lnk", folder + "\\SAMPLE.EXE"},
      {QuickLaunch() / "Sample Tool.lnk", folder + "\\SAMPLE.EXE"},
      {CommonPrograms() / "Sample Tool/Sample Tool.lnk", folder + "\\SAMPLE.EXE"},
      {CommonPrograms() / "Sample Tool/Uninstall.lnk", folder + "\\UnInst.exe"},
      {CommonPrograms() / "Sample Tool/License.lnk", folder + "\\LICENSE.TXT"},
      {CommonPrograms() / "Sample Tool/Order.lnk", folder + "\\ORDER.HTM"},
      {CommonPrograms() / "Sample Tool/Bestellung.lnk", folder + "\\BESTELL.HTM"},
  };
  EXPECT_EQ(AllLinks().size(), std::size(links));
  for (const auto& c : links) {
    const Link link = ReadLink(c.link);
    EXPECT_EQ(link.target, c.target) << c.link;
    EXPECT_EQ(link.directory, folder) << c.link;
    EXPECT_EQ(link.runWindow, "Show") << c.link;
  }
}

// The edition decides the main program (the lower-case uninst.exe never replaces it); German
// files decide the Bestellung shortcut.
TEST_F(InstallRun, EditionAndLanguagesDecideFilesAndShortcuts) {
  Build();
  const struct {
    const char* actions;
    const char* program;  // the tree's file installed as SAMPLE.EXE
    std::set<std::string> missing;
    bool bestellung;
  } cases[] = {
      {"select 1002 Classic-Edition (Windows 9x/ME)\n", "9x/SAMPLE.EXE", {}, true},
      {"uncheck 1010 German\nuncheck 1010 Italian \n",
       "xp/SAMPLE.EXE",
       {"SAMPLE_DE.HLP", "SAMPLE_DE.LNG", "SAMPLE_IT.HLP", "SAMPLE_IT.LNG"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actions);
    fs::remove_all(prefix_);
    ASSERT_TRUE(Has(Run(std::string(c.actions) + "press 99\n").err, kSuccess));
    std::set<std::string> expected;
    for (const auto& name : kSampleFiles)
      if (c.missing.count(name) == 0) expected.insert(name);
    EXPECT_EQ(FilesIn(Destination()), expected);
    EXPECT_EQ(ReadWholeFile(Destination() / "SAMPLE.EXE"), ReadWholeFile(tree_ / c.program));
    EXPECT_EQ(ReadLink(Desktop() / "Sample Tool.lnk").target, "C:\\Program Files\\Sample Tool\\SAMPLE.EXE");
    EXPECT_EQ(fs::exists(CommonPrograms() / "Sample Tool/Bestellung.lnk"), c.bestellung);
    EXPECT_TRUE(fs::exists(CommonPrograms() / "Sample Tool/Order.lnk"));
  }
}

// A root file beside an edition's file of the same name: pack puts the root's files before the
// edition folders, and the installer writes flat, so each edition gets its own file.
TEST_F(InstallRun, AnEditionsFileReplacesTheRootFileOfTheSameName) {
  WriteFile(tree_ / "SAMPLE.EXE", "the root's program");
  Build();
  const struct {
    const char* edition;
    const char* program;
  } cases[] = {{"Classic-Edition (Windows 9x/ME)", "9x/SAMPLE.EXE"}, {"XP-Edition", "xp/SAMPLE.EXE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edition);
    fs::remove_all(prefix_);
    ASSERT_TRUE(Has(Run(std::string("select 1002 ") + c.edition + "\npress 99\n").err, kSuccess));
    EXPECT_EQ(ReadWholeFile(Destination() / "SAMPLE.EXE"), ReadWholeFile(tree_ / c.program));
  }
}

TEST_F(InstallRun, SecondRunProposesTheStoredFolderAndPreselectsTheInstalledLanguages) {
  Build();
  ASSERT_TRUE(Has(Run("text 1032 C:\\Apps\\Tool\nuncheck 1010 French \npress 99\n").err, kSuccess));
  const ProgramRun again = Run("dump\n");
  EXPECT_TRUE(Has(again.out, "1032 edit \"C:\\\\Apps\\\\Tool\"\n")) << again.out;
  EXPECT_TRUE(Has(again.out, "\"French \"=21062:1")) << again.out;
  EXPECT_TRUE(Has(again.out, "\"Italian \"=21577:2")) << again.out;
  EXPECT_TRUE(Has(again.out, "\"German\"=17732:2")) << again.out;
  EXPECT_TRUE(Has(again.out, "1041 checkbox \"Put")) << again.out;
  EXPECT_TRUE(Has(again.out, "1042 checkbox \"Create")) << again.out;
  EXPECT_TRUE(Has(again.out, "1043 checkbox \"Create")) << again.out;
  EXPECT_TRUE(Has(MachineRegistry(), "\"UninstallString\"=\"C:\\\\Apps\\\\Tool\\\\UnInst.exe\"\n"))
      << MachineRegistry();
}

TEST_F(InstallRun, MissingQuickLaunchFolderHidesItsBox) {
  Build();
  PrepareMachine();
  fs::remove_all(QuickLaunch());
  const ProgramRun run = Run("dump\npress 99\n");
  EXPECT_TRUE(Has(run.out, "1043 checkbox hidden")) << run.out;
  EXPECT_TRUE(Has(run.err, kSuccess)) << run.err;
  EXPECT_TRUE(fs::exists(Desktop() / "Sample Tool.lnk"));
  EXPECT_FALSE(fs::exists(QuickLaunch()));
}

TEST_F(InstallRun, WithoutAllUsersProgramsTheGroupGoesToTheUsersOwn) {
  Build();
  PrepareMachine();
  fs::remove_all(CommonPrograms());
  ASSERT_TRUE(Has(Run("press 99\n").err, kSuccess));
  EXPECT_EQ(ReadLink(UserPrograms() / "Sample Tool/Sample Tool.lnk").target,
            "C:\\Program Files\\Sample Tool\\SAMPLE.EXE");
  EXPECT_FALSE(fs::exists(CommonPrograms()));
}

TEST_F(InstallRun, UncreatableOutputKeepsTheDialogOpenAndRecordsNothingUntilFixed) {
  Build();
  PrepareMachine();
  WriteFile(Drive("Blocked"), "a file where the destination folder should be");
  const ProgramRun run = Run("text 1032 C:\\Blocked\\Tool\npress 99\ndump\ntext 1032 C:\\Apps\\Tool\npress 99\n");
  const size_t failure = run.err.find(kCannotCreate + "\n");
  ASSERT_NE(failure, std::string::npos) << run.err;
  EXPECT_TRUE(Has(run.out, "1047 static \"C:\\\\Blocked\\\\Tool\\\\")) << "the status line keeps the path\n" << run.out;
  EXPECT_NE(run.err.find(kSuccess, failure), std::string::npos) << run.err;
  EXPECT_TRUE(Has(UserRegistry(), "\"SMP\"=\"C:\\\\Apps\\\\Tool\"")) << UserRegistry();
  EXPECT_FALSE(Has(UserRegistry(), "Blocked")) << UserRegistry();
  EXPECT_EQ(FilesIn(Drive("Apps/Tool")), kSampleFiles);
}

// The status line shows each target as its entry is written, and when an entry fails the line
// keeps that entry's target.
TEST_F(InstallRun, TheStatusLineShowsEachTargetAndKeepsTheOneThatFailed) {
  const std::vector<std::string> names = {"SMALL0.DAT", "SMALL1.DAT", "SMALL2.DAT"};
  for (const std::string& name : names) WriteFile(tree_ / name, "small file " + name);
  Build(/*store=*/true);
  const ProgramRun run = Run("press 99\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const std::string& name : names)
    EXPECT_TRUE(Has(run.err, "status: C:\\Program Files\\Sample Tool\\" + name + "\n")) << run.err;

  std::string image = ReadWholeFile(setup_);
  image[image.rfind("small file SMALL1.DAT") + 6] ^= 0x20;
  std::ofstream(setup_, std::ios::binary | std::ios::trunc) << image;
  const ProgramRun failed = Run("press 99\ndump\n");
  EXPECT_EQ(failed.exitCode, 2) << failed.err;
  EXPECT_TRUE(Has(failed.out, "1047 static \"C:\\\\Program Files\\\\Sample Tool\\\\SMALL1.DAT\"")) << failed.out;
}

// The shortcut boxes checked, as they are for a new folder only.
const std::string kEveryShortcut = "check 1041\ncheck 1042\ncheck 1043\n";

// A registry file's text, where a missing file is the empty registry it stands for.
std::string Hive(const std::string& text) { return text.empty() ? "REGEDIT4\n\n" : text; }

// What a folder holds, as its owner would compare it: each file's name, content and write permission.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const bool writable = (entry.status().permissions() & fs::perms::owner_write) != fs::perms::none;
    files[entry.path().filename().string()] = (writable ? "w " : "r ") + ReadWholeFile(entry.path());
  }
  return files;
}

// A file that a running program holds against writing, as the layer's _SH_DENYWR holds it.
class HeldFile {
 public:
  explicit HeldFile(const fs::path& path) : fd_(open(path.c_str(), O_RDONLY)) { flock(fd_, LOCK_SH); }
  ~HeldFile() { close(fd_); }

 private:
  int fd_;
};

// An installation whose record cannot be made (the destination value, the uninstall entry, a
// shortcut, the folder's record of names) has not succeeded: the system's text, exit 3, and the
// files, the registry and the shortcuts as they were before, for a fresh installation and for an
// update.
TEST_F(InstallRun, AnInstallationWhoseRecordCannotBeMadeIsUndone) {
  Build();
  const auto LinkSet = [this] {
    const std::vector<fs::path> links = AllLinks();
    return std::set<fs::path>(links.begin(), links.end());
  };
  const struct {
    const char* what;
    std::map<std::string, std::string> environment;
    std::string blocked;  // a folder made where a file of the record goes
    std::string message;
  } cases[] = {
      {"the machine's registry read-only", {{"WINLAYER_READONLY", "hklm"}}, "", "Access is denied."},
      {"a folder where the desktop's shortcut goes", {}, "desktop", "Access is denied."},
      {"a folder where the group's uninstaller shortcut goes", {}, "group", "Access is denied."},
      {"a folder where the record of names goes", {}, "record", "The directory or file cannot be created."},
  };
  for (const bool update : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (update ? ", an update" : ", a fresh installation"));
      fs::remove_all(prefix_);
      PrepareMachine();
      if (update) {
        ASSERT_EQ(Run("press 99\n").exitCode, 0);
      }
      const std::map<std::string, fs::path> blockers = {{"desktop", Desktop() / "Sample Tool.lnk"},
                                                        {"group", CommonPrograms() / "Sample Tool/Uninstall.lnk"},
                                                        {"record", Destination() / "uninst.log"}};
      if (!c.blocked.empty()) {
        fs::remove(blockers.at(c.blocked));
        fs::create_directories(blockers.at(c.blocked));
      }
      const auto files = Snapshot(Destination());
      const std::string userRegistry = Hive(UserRegistry()), machineRegistry = MachineRegistry();
      const std::set<fs::path> links = LinkSet();

      const ProgramRun run = Run(kEveryShortcut + "press 99\n", c.environment);
      EXPECT_TRUE(Has(run.err, "MessageBox \"\": " + c.message + "\n")) << run.err;
      EXPECT_FALSE(Has(run.err, "successfully")) << run.err;
      EXPECT_EQ(run.exitCode, 3);
      EXPECT_EQ(Snapshot(Destination()), files);
      EXPECT_EQ(Hive(UserRegistry()), userRegistry);
      EXPECT_EQ(MachineRegistry(), machineRegistry);
      EXPECT_EQ(LinkSet(), links);
      EXPECT_EQ(fs::exists(CommonPrograms() / "Sample Tool"), update || c.blocked == "group");
    }
  }
}

// An update that fails for any reason leaves the installed product, its registry entries and its
// shortcuts exactly as they were, and no file of the attempt behind: a damaged entry at the start,
// in the middle or at the end of the payload, a download cut short, a file that a program holds.
TEST_F(InstallRun, AFailedUpdateLeavesTheInstalledProductAsItWas) {
  Build(/*store=*/true);
  const std::string actions = "text 1032 C:\\Apps\\Tool\npress 99\n";
  ASSERT_EQ(Run(actions).exitCode, 0);
  const fs::path folder = Drive("Apps/Tool");
  const auto installed = Snapshot(folder);
  const std::string userRegistry = UserRegistry(), machineRegistry = MachineRegistry();
  const size_t links = AllLinks().size();

  // The update changes every file and brings a large one of its own.
  UpdateTree();
  WriteFile(tree_ / "BIG.BIN", std::string(3 << 20, 'b'));
  Build(/*store=*/true);
  const std::string update = ReadWholeFile(setup_);
  const std::string readme = ReadWholeFile(tree_ / "README.TXT");
  const std::string program = ReadWholeFile(tree_ / "xp/SAMPLE.EXE");
  const std::string description = ReadWholeFile(tree_ / "FILE_ID.DIZ");
  const auto damaged = [&](const std::string& content) {
    std::string image = update;
    const size_t at = image.rfind(content);
    image[at + content.size() / 2] ^= 0x20;
    return image;
  };
  const struct {
    const char* what;
    std::string image;
    const char* held;  // a file of the installed product that a program holds
    std::string message;
    int status;
  } cases[] = {
      {"the first entry damaged", damaged(description), nullptr, kBrokenFile, 2},
      {"an entry in the middle damaged", damaged(readme), nullptr, kBrokenFile, 2},
      {"the last entry damaged", damaged(program), nullptr, kBrokenFile, 2},
      {"cut at 70%", update.substr(0, update.size() * 7 / 10), nullptr, kBrokenFile, 2},
      {"a file held by a program", update, "README.TXT", kInUse, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(setup_, std::ios::binary | std::ios::trunc) << c.image;
    std::unique_ptr<HeldFile> held;
    if (c.held != nullptr) held = std::make_unique<HeldFile>(folder / c.held);
    const ProgramRun run = Run(actions + "dump\n");
    EXPECT_TRUE(Has(run.err, c.message + "\n")) << run.err;
    EXPECT_FALSE(Has(run.err, "successfully")) << run.err;
    EXPECT_TRUE(Has(run.out, "title \"Setup")) << "the dialog stays open\n" << run.out;
    EXPECT_EQ(run.exitCode, c.status);
    EXPECT_EQ(Snapshot(folder), installed);
    EXPECT_EQ(UserRegistry(), userRegistry);
    EXPECT_EQ(MachineRegistry(), machineRegistry);
    EXPECT_EQ(AllLinks().size(), links);
  }

  // Whole, the same update replaces every file.
  std::ofstream(setup_, std::ios::binary | std::ios::trunc) << update;
  ASSERT_EQ(Run(actions).exitCode, 0);
  EXPECT_EQ(ReadWholeFile(folder / "README.TXT"), readme);
  EXPECT_EQ(ReadWholeFile(folder / "SAMPLE.EXE"), program);
  std::set<std::string> expected = kSampleFiles;
  expected.insert("BIG.BIN");
  EXPECT_EQ(FilesIn(folder), expected);
}

// An update that does not fit on the destination's disk is refused before anything is written,
// with the system's text for a full disk.
TEST_F(InstallRun, AnUpdateThatDoesNotFitChangesNothing) {
  const SmallDisk disk(scratch_.path() / "disk", 2 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "a small disk of its own needs root";
  Build();
  std::string folder = "Z:" + (scratch_.path() / "disk/Tool").string();
  std::replace(folder.begin(), folder.end(), '/', '\\');
  const std::string actions = "text 1032 " + folder + "\npress 99\n";
  ASSERT_EQ(Run(actions).exitCode, 0);
  const auto installed = Snapshot(scratch_.path() / "disk/Tool");
  const std::string userRegistry = UserRegistry(), machineRegistry = MachineRegistry();

  WriteFile(tree_ / "BIG.BIN", std::string(3 << 20, 'b'));
  Build();
  const ProgramRun run = Run(actions);
  EXPECT_TRUE(Has(run.err, "MessageBox \"\": There is not enough space on the disk.\n")) << run.err;
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(Snapshot(scratch_.path() / "disk/Tool"), installed);
  EXPECT_EQ(UserRegistry(), userRegistry);
  EXPECT_EQ(MachineRegistry(), machineRegistry);
}

// A FIFO where a product file goes is refused with the system's text, at once: the run never
// waits for a reader or a writer, and the other files stay as they were.
TEST_F(InstallRun, AFifoWhereAFileGoesIsRefusedAtOnce) {
  Build();
  ASSERT_EQ(Run("press 99\n").exitCode, 0);
  fs::remove(Destination() / "README.TXT");
  ASSERT_EQ(mkfifo((Destination() / "README.TXT").c_str(), 0644), 0);
  const ProgramRun run = Run("press 99\n");
  EXPECT_TRUE(Has(run.err, "MessageBox \"\": Access is denied.\n")) << run.err;
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_TRUE(fs::is_fifo(Destination() / "README.TXT"));
  EXPECT_EQ(FilesIn(Destination()), kSampleFiles);
}

// A file of someone else's with the name of the installation's journal neither stops the
// installation nor is touched by it; an empty one, or one holding a beginning of the journal's
// first line, is what a run stopped as it began its journal leaves, and goes.
TEST_F(InstallRun, AFileWithTheJournalsNameIsKeptUnlessItIsAStoppedJournal) {
  Build();
  const struct {
    const char* what;
    std::string content;
    bool stays;
  } cases[] = {
      {"someone's notes", "[Setup pass] is what I call it\r\n", true},
      {"a journal stopped at its start", "", false},
      {"a journal stopped inside its first line", "[Setup", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(prefix_);
    PrepareMachine();
    WriteFile(Destination() / "~SETUP.INF", c.content);
    const ProgramRun run = Run("press 99\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The languages other than English and German stay out of a folder that exists already.
    std::set<std::string> expected = kSampleFiles;
    for (const char* name : {"SAMPLE_FR.HLP", "SAMPLE_FR.LNG", "SAMPLE_IT.HLP", "SAMPLE_IT.LNG"}) expected.erase(name);
    if (c.stays) expected.insert("~SETUP.INF");
    EXPECT_EQ(FilesIn(Destination()), expected);
    if (c.stays) {
      EXPECT_EQ(ReadWholeFile(Destination() / "~SETUP.INF"), c.content);
    }
  }
}

// A fresh installation whose payload fails leaves no folder and no file; OK on a payload that the
// start-up found broken shows the broken-file text again and writes nothing.
TEST_F(InstallRun, AFailedFreshInstallationLeavesNothing) {
  Build(/*store=*/true);
  std::string image = ReadWholeFile(setup_);
  const std::string program = ReadWholeFile(tree_ / "xp/SAMPLE.EXE");
  image[image.rfind(program) + 1] ^= 0x20;
  std::ofstream(setup_, std::ios::binary | std::ios::trunc) << image;
  const ProgramRun run = Run("text 1032 C:\\Apps\\Tool\npress 99\npress 99\n");
  const size_t first = run.err.find(kBrokenFile + "\n");
  ASSERT_NE(first, std::string::npos) << run.err;
  EXPECT_NE(run.err.find(kBrokenFile + "\n", first + 1), std::string::npos) << "and again\n" << run.err;
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_FALSE(fs::exists(Drive("Apps/Tool")));
  EXPECT_FALSE(Has(UserRegistry(), "Quorvane"));
  EXPECT_TRUE(AllLinks().empty());
}

// A product that ships a read-only file installs over itself: the file is replaced and stays
// read-only, as its entry says; while a program holds it, the update fails and changes nothing.
TEST_F(InstallRun, AReadOnlyFileIsReplacedByTheNextInstallation) {
  fs::permissions(tree_ / "LICENSE.TXT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  Build();
  ASSERT_EQ(Run("press 99\n").exitCode, 0);
  fs::permissions(tree_ / "LICENSE.TXT", fs::perms::owner_write, fs::perm_options::add);
  std::ofstream(tree_ / "LICENSE.TXT", std::ios::app) << "version 2";
  fs::permissions(tree_ / "LICENSE.TXT", fs::perms::owner_write, fs::perm_options::remove);
  Build();
  {
    // Held by a program, it is not replaced: the update fails and the folder is as it was, the
    // file still read-only and no backup of it left beside it.
    const auto installed = Snapshot(Destination());
    const HeldFile held(Destination() / "LICENSE.TXT");
    const ProgramRun failed = Run("press 99\n");
    EXPECT_TRUE(Has(failed.err, kInUse + "\n")) << failed.err;
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(Snapshot(Destination()), installed);
  }
  const ProgramRun run = Run("press 99\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadWholeFile(Destination() / "LICENSE.TXT"), ReadWholeFile(tree_ / "LICENSE.TXT"));
  EXPECT_EQ(fs::status(Destination() / "LICENSE.TXT").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(FilesIn(Destination()), kSampleFiles);
}

// One call of the installer's main thread as strace writes it: the call's name and its line.
struct TracedCall {
  std::string name, line;
};

std::vector<TracedCall> ReadTrace(const fs::path& log) {
  std::vector<TracedCall> calls;
  std::istringstream lines(ReadWholeFile(log));
  std::string mainThread;
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' '), open = line.find('(');
    if (space == std::string::npos || open == std::string::npos || open < space) continue;
    const std::string thread = line.substr(0, space);
    if (mainThread.empty()) mainThread = thread;
    const size_t name = line.find_first_not_of(' ', space);
    if (thread == mainThread) calls.push_back({line.substr(name, open - name), line});
  }
  return calls;
}

// Where a kill stops the run: at the entry of the index-th call (from 1) of that name.
struct KillPoint {
  std::string name;
  int index = 0;
};

// The call among calls that picked chooses, counted among the calls of its name.
KillPoint PointOf(const std::vector<TracedCall>& calls, size_t picked) {
  KillPoint point{calls[picked].name, 0};
  for (size_t i = 0; i <= picked; ++i) point.index += calls[i].name == point.name;
  return point;
}

// The index of the nth call of that name whose line holds part; calls.size() when there is none.
size_t FindCall(const std::vector<TracedCall>& calls, const std::string& name, const std::string& part, int nth = 1) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].name == name && calls[i].line.find(part) != std::string::npos && --nth == 0) return i;
  return calls.size();
}

// The transaction's files as they are created: the journal first, then the written files.
std::vector<size_t> TransactionFileCreations(const std::vector<TracedCall>& calls) {
  std::vector<size_t> creations;
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].name == "openat" && Has(calls[i].line, ".INF\"") && Has(calls[i].line, "O_CREAT"))
      creations.push_back(i);
  return creations;
}

// Inside the largest entry, the middle one of the writes between the creation of its file and
// the next; calls.size() when no entry is written in more than 10 pieces.
size_t InsideTheLargestEntry(const std::vector<TracedCall>& calls, const std::vector<size_t>& creations) {
  size_t middle = calls.size(), most = 10;
  for (size_t k = 0; k + 1 < creations.size(); ++k) {
    std::vector<size_t> writes;
    for (size_t i = creations[k] + 1; i < creations[k + 1]; ++i)
      if (calls[i].name == "write") writes.push_back(i);
    if (writes.size() > most) {
      most = writes.size();
      middle = writes[writes.size() / 2];
    }
  }
  return middle;
}

constexpr char kTracedCalls[] = "openat,write,link,rename,unlink,fsync,syncfs";

// The installer, run by a shell script under strace: traced into log, and killed at point unless
// it is empty; faults are further strace options that inject them.
fs::path TracedInstaller(const fs::path& scratch, const fs::path& setup, const fs::path& log, const KillPoint& kill,
                         const std::string& faults = "") {
  const fs::path script = scratch / "traced-setup";
  std::ofstream out(script);
  out << "#!/bin/sh\nASAN_OPTIONS=detect_leaks=0 exec strace -f -qq -o '" << log.string()
      << "' -e trace=" << kTracedCalls;
  if (!kill.name.empty()) out << " -e inject=" << kill.name << ":signal=KILL:when=" << kill.index;
  out << faults << " '" << setup.string() << "'\n";
  out.close();
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

void InstallRun::RunKilledAt(const fs::path& installer, const std::vector<TracedCall>& calls, size_t call,
                             const std::string& actions, const std::string& faults) {
  setup_ = TracedInstaller(scratch_.path(), installer, scratch_.path() / "killed.log", PointOf(calls, call), faults);
  const ProgramRun killed = Run(actions);
  setup_ = installer;
  EXPECT_NE(killed.exitCode, 0) << "the kill came";
}

void InstallRun::RunKilledAtEach(const fs::path& installer, const std::vector<TracedCall>& calls,
                                 const std::vector<KillMoment>& moments, const std::string& actions,
                                 const std::function<void()>& afterwards) {
  for (const KillMoment& moment : moments) {
    SCOPED_TRACE(moment.what);
    ASSERT_LT(moment.call, calls.size());
    RestoreMachine();
    RunKilledAt(installer, calls, moment.call, actions);
    afterwards();
  }
}

// An update killed at each moment of a table: every file of the product is whole, the old one or
// the new one, never missing; the registry files are whole; and the next run leaves the folder,
// the registry and the shortcuts exactly as an update that was never stopped.
TEST_F(InstallRun, AnUpdateKilledAtAnyMomentIsUndoneOrCompletedByTheNextRun) {
  if (fixture::RunShell("strace -V >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace stops the installer at a chosen call";
  Build(/*store=*/true);
  const std::string actions = kEveryShortcut + "text 1032 C:\\Apps\\Tool\npress 99\n";
  ASSERT_EQ(Run(actions).exitCode, 0);
  const fs::path folder = Drive("Apps/Tool");
  const auto before = Snapshot(folder);
  KeepMachine();

  UpdateTree();
  WriteFile(tree_ / "BIG.BIN", std::string(3 << 20, 'b'));
  Build(/*store=*/true);
  const fs::path installer = setup_;

  // An update that runs through shows where the moments fall, and what the end must be.
  const fs::path log = scratch_.path() / "trace.log";
  setup_ = TracedInstaller(scratch_.path(), installer, log, {});
  const ProgramRun probe = Run(actions);
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  const auto after = Snapshot(folder);
  const std::string userRegistry = UserRegistry(), machineRegistry = MachineRegistry();
  const size_t links = AllLinks().size();
  const std::vector<TracedCall> calls = ReadTrace(log);
  const std::vector<size_t> creations = TransactionFileCreations(calls);
  ASSERT_GE(creations.size(), 2u);
  // What the pass flushes, so that a power cut leaves it as a kill does: the volume once before the
  // journal says commit and once before it says done, the journal after each of those lines, and
  // nothing while the files are written.
  const size_t commit = FindCall(calls, "write", "\"commit\\n\""), done = FindCall(calls, "write", "\"done\\n\"");
  ASSERT_LT(commit, done);
  const auto first = [&](const std::string& name, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (calls[i].name == name) return i;
    return to;
  };
  const auto last = [&](const std::string& name, size_t from, size_t to) {
    for (size_t i = to; i-- > from;)
      if (calls[i].name == name) return i;
    return to;
  };
  const size_t beforeCommit = last("syncfs", 0, commit), beforeDone = last("syncfs", commit, done);
  ASSERT_LT(beforeCommit, commit);
  ASSERT_LT(beforeDone, done);
  EXPECT_GT(beforeCommit, creations.back()) << "after the last file is written";
  EXPECT_EQ(first("fsync", creations.front(), beforeCommit), beforeCommit) << "no flush per file";
  EXPECT_LT(first("fsync", commit, calls.size()), first("rename", commit, calls.size()));
  EXPECT_GT(beforeDone, last("rename", commit, done)) << "after the last replacement and record";
  EXPECT_LT(first("fsync", done, calls.size()), FindCall(calls, "unlink", ".OLD.INF\""));
  const std::vector<KillMoment> moments = {
      {"after the first file is written", creations[1]},
      {"inside a large entry", InsideTheLargestEntry(calls, creations)},
      {"after the last file is written", FindCall(calls, "write", "commit")},
      {"while the volume is flushed before the commit", FindCall(calls, "syncfs", "")},
      {"while the volume is flushed before the pass is done", FindCall(calls, "syncfs", "", 2)},
      {"between two replacements", FindCall(calls, "link", ".OLD.INF\"", 3)},
      {"between a backup and its replacement", FindCall(calls, "rename", ".INF\", ", 3)},
      {"while the registry is written", FindCall(calls, "rename", ".reg.tmp\"")},
      {"while the shortcuts are made", FindCall(calls, "openat", ".lnk.", 3)},
      {"between a shortcut's temporary file and its rename", FindCall(calls, "rename", ".lnk.", 2)},
      {"while the backups are removed", FindCall(calls, "unlink", ".OLD.INF\"")},
  };

  RunKilledAtEach(installer, calls, moments, actions, [&] {
    for (const auto& [name, content] : before) {
      ASSERT_TRUE(fs::exists(folder / name)) << name << " is missing";
      const auto now = Snapshot(folder).at(name);
      EXPECT_TRUE(now == content || now == after.at(name)) << name << " is torn";
    }
    if (fs::exists(folder / "BIG.BIN")) {
      EXPECT_EQ(Snapshot(folder).at("BIG.BIN"), after.at("BIG.BIN"));
    }
    EXPECT_EQ(UserRegistry().rfind("REGEDIT4\n", 0), 0u);
    EXPECT_EQ(MachineRegistry().rfind("REGEDIT4\n", 0), 0u);

    const ProgramRun next = Run(actions);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(Snapshot(folder), after);
    EXPECT_EQ(UserRegistry(), userRegistry);
    EXPECT_EQ(MachineRegistry(), machineRegistry);
    EXPECT_EQ(AllLinks().size(), links);
    EXPECT_EQ(LeftTemporaries(), std::vector<fs::path>{});
  });
}

// A fresh installation killed while it records itself outside its folder: the next run takes back
// the registry values, the shortcuts and the group's folder with the files, so that when it fails
// itself nothing of either run is left.
TEST_F(InstallRun, AFreshInstallationKilledWhileItRecordsItselfIsTakenBackByTheNextRun) {
  if (fixture::RunShell("strace -V >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace stops the installer at a chosen call";
  Build();
  PrepareMachine();
  KeepMachine();
  const std::string userRegistry = Hive(UserRegistry()), machineRegistry = MachineRegistry();
  const fs::path installer = setup_, log = scratch_.path() / "trace.log";
  setup_ = TracedInstaller(scratch_.path(), installer, log, {});
  ASSERT_EQ(Run(kEveryShortcut + "press 99\n").exitCode, 0);
  const std::vector<TracedCall> calls = ReadTrace(log);
  const std::vector<KillMoment> moments = {
      {"while the machine's registry is written", FindCall(calls, "rename", "system.reg\"")},
      {"while the shortcuts are made", FindCall(calls, "openat", ".lnk.", 3)},
      {"between a shortcut's temporary file and its rename in the group's folder",
       FindCall(calls, "rename", "/Sample Tool/.")},
  };
  RunKilledAtEach(installer, calls, moments, kEveryShortcut + "press 99\n", [&] {
    EXPECT_TRUE(Has(UserRegistry(), "\"SMP\"=")) << "killed after the destination value was set";

    fs::create_directories(Desktop() / "Sample Tool.lnk");
    const ProgramRun next = Run(kEveryShortcut + "press 99\n");
    EXPECT_EQ(next.exitCode, 3) << next.err;
    EXPECT_EQ(Hive(UserRegistry()), userRegistry);
    EXPECT_EQ(MachineRegistry(), machineRegistry);
    EXPECT_TRUE(FilesIn(Destination()).empty());
    EXPECT_FALSE(fs::exists(CommonPrograms() / "Sample Tool"));
    EXPECT_EQ(AllLinks(), std::vector<fs::path>{Desktop() / "Sample Tool.lnk"});
    EXPECT_EQ(LeftTemporaries(), std::vector<fs::path>{});
  });
}

// A fresh installation killed while it writes its files, or while they take their places in the
// folder it made: no file there is torn, and the next run, into the folder that is there now,
// leaves it, the registry and the shortcuts exactly as an installation that was never stopped.
TEST_F(InstallRun, AFreshInstallationKilledWhileItWritesItsFilesIsUndoneOrCompletedByTheNextRun) {
  if (fixture::RunShell("strace -V >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace stops the installer at a chosen call";
  WriteFile(tree_ / "BIG.BIN", std::string(3 << 20, 'b'));
  Build(/*store=*/true);
  PrepareMachine();
  KeepMachine();
  // Every language checked, as a new folder has them and the folder a killed run left would not.
  const std::string actions = kEveryShortcut + "check 1010 French \ncheck 1010 Italian \npress 99\n";
  const fs::path installer = setup_, log = scratch_.path() / "trace.log";
  setup_ = TracedInstaller(scratch_.path(), installer, log, {});
  ASSERT_EQ(Run(actions).exitCode, 0);
  const auto installed = Snapshot(Destination());
  const std::string userRegistry = UserRegistry(), machineRegistry = MachineRegistry();
  const size_t links = AllLinks().size();
  const std::vector<TracedCall> calls = ReadTrace(log);
  const std::vector<size_t> creations = TransactionFileCreations(calls);
  ASSERT_GE(creations.size(), 4u);
  const std::vector<KillMoment> moments = {
      {"while the files are written", creations[3]},
      {"inside a large entry", InsideTheLargestEntry(calls, creations)},
      {"after the last file is written", FindCall(calls, "write", "commit")},
      {"while the files take their places", FindCall(calls, "rename", ".INF\", ", 3)},
  };
  RunKilledAtEach(installer, calls, moments, actions, [&] {
    for (const auto& [name, content] : Snapshot(Destination())) {
      if (name[0] == '~') continue;
      EXPECT_TRUE(installed.count(name) == 1 && installed.at(name) == content) << name << " is torn";
    }

    const ProgramRun next = Run(actions);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(Snapshot(Destination()), installed);
    EXPECT_EQ(UserRegistry(), userRegistry);
    EXPECT_EQ(MachineRegistry(), machineRegistry);
    EXPECT_EQ(AllLinks().size(), links);
  });
}

// Files of someone else's with the names of the pass's own files, the written files and the
// backups, are neither used nor touched: not by an update that fails, nor by the run after one
// killed as it wrote its last file, nor by an update that succeeds.
TEST_F(InstallRun, FilesWithTheNamesOfThePasssOwnFilesAreLeftAlone) {
  if (fixture::RunShell("strace -V >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace stops the installer at a chosen call";
  Build(/*store=*/true);
  const std::string actions = "text 1032 C:\\Apps\\Tool\npress 99\n";
  ASSERT_EQ(Run(actions).exitCode, 0);
  const fs::path folder = Drive("Apps/Tool");
  // Among the first numbers, and beyond the first line of them.
  for (const auto& [name, content] : std::map<std::string, std::string>{
           {"~0.INF", "zero"}, {"~2.INF", "two"}, {"~3.OLD.INF", "three's backup"}, {"~10.INF", "sixteen"}})
    WriteFile(folder / name, content);
  const auto before = Snapshot(folder);
  KeepMachine();
  UpdateTree();
  Build(/*store=*/true);
  const fs::path installer = setup_, log = scratch_.path() / "trace.log";

  std::string damaged = ReadWholeFile(installer);
  const std::string program = ReadWholeFile(tree_ / "xp/SAMPLE.EXE");
  damaged[damaged.rfind(program) + program.size() / 2] ^= 0x20;
  setup_ = scratch_.path() / "damaged.exe";
  std::ofstream(setup_, std::ios::binary) << damaged;
  fs::permissions(setup_, fs::perms::owner_all);
  EXPECT_EQ(Run(actions).exitCode, 2);
  EXPECT_EQ(Snapshot(folder), before);

  RestoreMachine();
  setup_ = TracedInstaller(scratch_.path(), installer, log, {});
  const ProgramRun probe = Run(actions);
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  const auto after = Snapshot(folder);
  for (const auto& [name, content] : before) {
    if (name[0] != '~') continue;
    EXPECT_EQ(after.at(name), content) << name;
  }
  const std::vector<TracedCall> calls = ReadTrace(log);
  const std::vector<size_t> creations = TransactionFileCreations(calls);
  ASSERT_GE(creations.size(), 2u);

  RestoreMachine();
  RunKilledAt(installer, calls, creations.back(), actions);
  const ProgramRun next = Run(actions);
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(Snapshot(folder), after);
}

// Where the file system has no hard links, a replaced file is moved aside before the new one takes
// its place: an update that fails at its commit (a file held) is undone, one killed just after a
// file was moved aside is completed by the next run, and one that runs through installs.
TEST_F(InstallRun, WithoutHardLinksReplacedFilesAreMovedAsideAndStillRestored) {
  if (fixture::RunShell("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace takes the hard links away";
  Build(/*store=*/true);
  const std::string actions = "text 1032 C:\\Apps\\Tool\npress 99\n";
  ASSERT_EQ(Run(actions).exitCode, 0);
  const fs::path folder = Drive("Apps/Tool");
  const auto before = Snapshot(folder);
  KeepMachine();
  UpdateTree();
  Build(/*store=*/true);
  const fs::path installer = setup_, log = scratch_.path() / "trace.log";
  const std::string noLinks = " -e inject=link:error=EPERM";

  setup_ = TracedInstaller(scratch_.path(), installer, log, {}, noLinks);
  {
    const HeldFile held(folder / "SAMPLE.EXE");
    const ProgramRun failed = Run(actions);
    EXPECT_TRUE(Has(failed.err, kInUse + "\n")) << failed.err;
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(Snapshot(folder), before);
  }
  const ProgramRun probe = Run(actions);
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  const auto after = Snapshot(folder);
  EXPECT_NE(after, before);

  // Killed at the rename that follows the third file's move aside.
  const std::vector<TracedCall> calls = ReadTrace(log);
  size_t movedAside = calls.size();
  for (size_t i = 0, nth = 0; i < calls.size() && movedAside == calls.size(); ++i)
    if (calls[i].name == "rename" && Has(calls[i].line, ".OLD.INF\"") && ++nth == 3) movedAside = i;
  size_t replacement = movedAside + 1;
  while (replacement < calls.size() && calls[replacement].name != "rename") ++replacement;
  ASSERT_LT(replacement, calls.size());
  RestoreMachine();
  RunKilledAt(installer, calls, replacement, actions, noLinks);
  const ProgramRun next = Run(actions);
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(Snapshot(folder), after);
}

// An installer and the uninstaller of one product started at the same moment: one waits for the
// other, and the product ends installed whole or removed whole, never registered with files missing.
TEST_F(InstallRun, AnInstallerAndTheUninstallerAtOnceLeaveTheProductWholeOrGone) {
  Build();
  const fs::path removal = scratch_.path() / "removal";
  fs::create_directories(removal);
  std::ofstream(removal / "actions.txt") << "answer 6\n";
  const std::map<std::string, std::string> environment = {{"WINLAYER_ROOT", prefix_.string()},
                                                          {"WINLAYER_UI", "script"},
                                                          {"WINLAYER_SCRIPT", (removal / "actions.txt").string()},
                                                          {"WINLAYER_LANGID", "1033"},
                                                          {"WINLAYER_WINVER", "nt"}};
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Run("press 99\n").exitCode, 0);
    const std::string program = (Destination() / "uninst.exe").string();
    ProgramRun uninstalled;
    std::thread uninstaller([&] { uninstalled = RunProgram(program, environment, removal); });
    const ProgramRun installed = Run("press 99\n");
    uninstaller.join();
    // An installer that comes first cannot replace the uninstaller that runs: it fails as with any
    // file in use, and changes nothing.
    EXPECT_TRUE(installed.exitCode == 0 || (installed.exitCode == 3 && Has(installed.err, kInUse))) << installed.err;
    EXPECT_EQ(uninstalled.exitCode, 0) << uninstalled.err;
    const bool present = fs::exists(Destination() / "SAMPLE.EXE");
    if (present) {
      // The languages the dialog found installed as it opened: every name of the record is there.
      std::istringstream record(ReadWholeFile(Destination() / "uninst.log"));
      for (std::string line; std::getline(record, line);) {
        if (line.rfind("File=", 0) == 0) {
          EXPECT_TRUE(fs::exists(Destination() / line.substr(5, line.size() - 6))) << line;
        }
      }
      EXPECT_TRUE(fs::exists(Destination() / "uninst.exe"));
      EXPECT_TRUE(Has(MachineRegistry(), kUninstallKey)) << MachineRegistry();
      EXPECT_TRUE(Has(UserRegistry(), "\"SMP\"=")) << UserRegistry();
    } else {
      EXPECT_TRUE(FilesIn(Destination()).empty());
      EXPECT_FALSE(Has(MachineRegistry(), kUninstallKey)) << MachineRegistry();
      EXPECT_FALSE(Has(UserRegistry(), "\"SMP\"=")) << UserRegistry();
      EXPECT_TRUE(AllLinks().empty());
    }
  }
}

// A download cut short is a broken payload wherever the cut falls inside a block: the start-up
// says so, an installation run fails with the same message and records nothing, and the exit
// status tells it.
TEST_F(InstallRun, PayloadCutShortIsBroken) {
  Build(/*store=*/true);
  const std::string image = ReadWholeFile(setup_);
  const size_t archive = image.size() - fs::file_size(scratch_.path() / "payload.rar");
  const std::string readme = ReadWholeFile(tree_ / "README.TXT");
  const struct {
    const char* what;
    size_t cut;
  } cases[] = {
      {"inside the first header", image.find("FILE_ID.DIZ", archive) - 10},
      {"inside a later entry's name", image.find("SAMPLE_DE.HLP", archive) + 4},
      {"inside a stored entry's data", image.find(readme, archive) + readme.size() / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(prefix_);
    std::ofstream(setup_, std::ios::binary | std::ios::trunc) << image.substr(0, c.cut);
    const ProgramRun run = Run("text 1032 C:\\Apps\\Tool\npress 99\n");
    const size_t atStart = run.err.find(kBrokenFile + "\n");
    ASSERT_NE(atStart, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(kBrokenFile + "\n", atStart + 1), std::string::npos) << "and by the run\n" << run.err;
    EXPECT_FALSE(Has(run.err, "successfully installed")) << run.err;
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_FALSE(Has(UserRegistry(), "Quorvane"));
    EXPECT_FALSE(Has(MachineRegistry(), "Uninstall"));
    EXPECT_TRUE(AllLinks().empty());
  }
}

// The exit status tells an unattended run what happened: 0 installed, 1 closed without
// installing, 2 a broken payload, 3 a failed installation.
TEST_F(InstallRun, ExitStatusTellsWhatHappened) {
  Build();
  PrepareMachine();
  WriteFile(Drive("Blocked"), "a file where the destination folder should be");
  const struct {
    const char* actions;
    int status;
  } cases[] = {
      {"press 2\n", 1},
      {"dump\n", 1},
      {"text 1032 C:\\Blocked\\Tool\npress 99\n", 3},
      {"text 1032 C:\\Blocked\\Tool\npress 99\ntext 1032 C:\\Apps\\Tool\npress 99\n", 0},
      {"press 99\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.actions).exitCode, c.status) << c.actions;
}

TEST_F(InstallRun, WithoutMainProgramNoShortcutIsMade) {
  fs::remove(tree_ / "9x/SAMPLE.EXE");
  fs::remove(tree_ / "xp/SAMPLE.EXE");
  fs::remove(tree_ / "uninst.exe");
  Build();
  const ProgramRun run = Run("press 99\n");
  EXPECT_TRUE(Has(run.err, kSuccess + "\n")) << run.err;
  EXPECT_TRUE(AllLinks().empty());
  EXPECT_TRUE(Has(UserRegistry(), "\"SMP\"=")) << UserRegistry();
  EXPECT_TRUE(Has(MachineRegistry(), kUninstallKey)) << MachineRegistry();
}

TEST_F(InstallRun, RelativeDestinationIsMadeFullBeforeItIsUsed) {
  Build();
  const ProgramRun run = Run("text 1032 Tool\npress 99\n");
  ASSERT_TRUE(Has(run.err, kSuccess)) << run.err;
  std::string full = "Z:" + (scratch_.path() / "Tool").string();
  std::replace(full.begin(), full.end(), '/', '\\');
  EXPECT_EQ(FilesIn(scratch_.path() / "Tool"), kSampleFiles);
  std::string escaped;
  for (char c : full) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_TRUE(Has(UserRegistry(), "\"SMP\"=\"" + escaped + "\"")) << UserRegistry();
  EXPECT_EQ(ReadLink(Desktop() / "Sample Tool.lnk").target, full + "\\SAMPLE.EXE");
}

TEST_F(InstallRun, DestinationWithAControlCharacterCountsAsEmpty) {
  Build();
  const ProgramRun run = Run("text 1032 C:\\Apps\tTool\npress 99\ndump\n");
  EXPECT_TRUE(Has(run.out, "title \"Setup Sample Tool 2.1\"")) << "the dialog stays open\n" << run.out;
  EXPECT_FALSE(Has(run.err, "MessageBox")) << run.err;
  EXPECT_FALSE(fs::exists(Drive("Apps")));
  EXPECT_FALSE(Has(UserRegistry(), "Quorvane"));
}

TEST_F(InstallRun, TargetTooLongForItsBufferStopsThePassBeforeItIsUsed) {
  Build();
  // 3 + 124 + 1 + 124 = 252 characters: the folder fits, "\BESTELL.HTM" behind it does not.
  const std::string part(124, 'd');
  const std::string destination = "C:\\" + part + "\\" + part;
  const ProgramRun run = Run("text 1032 " + destination + "\npress 99\ndump\n");
  EXPECT_TRUE(Has(run.err, kTooLong + "\n")) << run.err;
  EXPECT_TRUE(Has(run.out, "title \"Setup Sample Tool 2.1\"")) << "the dialog stays open\n" << run.out;
  EXPECT_TRUE(FilesIn(Drive(part + "/" + part)).empty());
  EXPECT_FALSE(Has(UserRegistry(), "Quorvane"));
  EXPECT_FALSE(Has(MachineRegistry(), "Uninstall"));
  EXPECT_TRUE(AllLinks().empty());
}

// Archives with names the payload tool refuses to store, written with the archive writer.
void WriteArchive(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  packer::ArchiveWriter writer(out, packer::PackOptions{});
  ASSERT_EQ(writer.WriteMainHeader(), packer::PackOk);
  for (const auto& [name, content] : entries) {
    packer::EntryInfo info;
    info.name = name;
    info.attributes = 0x20;
    info.dosTime = packer::DosDateTime(1700000000);
    ASSERT_EQ(writer.AddFile(info, reinterpret_cast<const uint8_t*>(content.data()), content.size()), packer::PackOk)
        << name;
  }
  std::fclose(out);
}

// An entry that is never installed never stops the pass, however long its target would be: with
// a destination of 248 characters INSTALL.INF's target does not fit, B.EXE's does.
TEST_F(InstallRun, AnInfEntryNeverStopsThePass) {
  const fs::path archive = scratch_.path() / "payload.rar";
  WriteArchive(archive, {{"B.EXE", "main program"}, {"INSTALL.INF", "ID=SMP\r\nGroup=Sample Tool\r\n"}});
  AttachArchive(archive);
  const std::string part(122, 'd');
  const std::string destination = "C:\\" + part + "\\" + part;
  ASSERT_EQ(destination.size(), 248u);
  const ProgramRun run = Run("text 1032 " + destination + "\npress 99\n");
  EXPECT_TRUE(Has(run.err, "Sample Tool has been successfully installed.")) << run.err;
  EXPECT_FALSE(Has(run.err, kTooLong)) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(FilesIn(Drive(part + "/" + part)), (std::set<std::string>{"B.EXE", "uninst.log"}));
  EXPECT_TRUE(Has(UserRegistry(), "\"SMP\"=")) << UserRegistry();
}

// The packed size of an entry as `payload list` shows it, and whether it is stored.
struct Packed {
  long size = -1;
  bool stored = false;
};
Packed PackedEntry(const fs::path& archive, const std::string& name) {
  std::istringstream lines(fixture::ShellOutput(std::string(PAYLOAD_TOOL) + " list '" + archive.string() + "'"));
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < name.size() || line.compare(line.size() - name.size(), name.size(), name) != 0) continue;
    std::istringstream fields(line);
    std::string attributes, method;
    long size = 0, packed = 0;
    fields >> attributes >> size >> packed >> method >> method;
    return {packed, method == "store"};
  }
  return {};
}

// The archive writer stores entries that do not compress, also inside a solid stream, which the
// installer decodes with the state of the last compressed entry: the text behind the stored
// entries, packed as matches into the text before them, installs exactly.
TEST_F(InstallRun, EntriesStoredInsideASolidPayloadInstall) {
  std::string text;
  for (int line = 0; text.size() < 20000; ++line) text += "Line " + std::to_string(line % 97) + " of the manual\r\n";
  std::string noise(6000, '\0');
  uint32_t state = 1;
  for (char& c : noise) c = char((state = state * 1103515245u + 12345u) >> 24);
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"FILE_ID.DIZ", "Sample Tool Version 2.1\r\n"},
      {"INSTALL.INF", "ID=SMP\r\nGroup=Sample Tool\r\n"},
      {"MANUAL.TXT", text},
      {"NOISE.BIN", noise},
      {"X.TXT", "x"},
      {"COPY.TXT", text + "the end\r\n"},
      {"xp\\TOOL.EXE", "main program"},
  };
  const fs::path archive = scratch_.path() / "payload.rar";
  WriteArchive(archive, entries);
  for (const char* name : {"NOISE.BIN", "X.TXT"}) EXPECT_TRUE(PackedEntry(archive, name).stored) << name;
  const Packed copy = PackedEntry(archive, "COPY.TXT");
  EXPECT_FALSE(copy.stored);
  EXPECT_LT(copy.size, 100);
  AttachArchive(archive);
  const ProgramRun run = Run("press 99\n");
  EXPECT_TRUE(Has(run.err, kSuccess)) << run.err;
  for (const auto& [name, content] : entries) {
    if (name == "INSTALL.INF") continue;
    EXPECT_EQ(ReadWholeFile(Destination() / name.substr(name.find('\\') + 1)), content) << name;
  }
}

// Installing into the installer's own folder a payload that carries an installer of the same
// name: the running installer, which holds its file against writing while it reads the payload,
// is neither deleted nor replaced, and the run fails with the system's text for that.
TEST_F(InstallRun, NeverReplacesItsOwnRunningExecutable) {
  const fs::path archive = scratch_.path() / "payload.rar";
  WriteArchive(archive, {{"INSTALL.INF", "ID=SMP\r\nGroup=Sample Tool\r\n"}, {"SETUP.EXE", "not a setup"}});
  AttachArchive(archive);
  const std::string before = ReadWholeFile(setup_);
  std::string folder = "Z:" + scratch_.path().string();
  std::replace(folder.begin(), folder.end(), '/', '\\');
  const ProgramRun run = Run("text 1032 " + folder + "\npress 99\n");
  EXPECT_TRUE(Has(run.err, kInUse + "\n")) << run.err;
  EXPECT_FALSE(Has(run.err, "successfully installed")) << run.err;
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(ReadWholeFile(setup_), before);
  for (const auto& entry : fs::directory_iterator(scratch_.path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary file is left: " << entry.path();
  EXPECT_FALSE(Has(UserRegistry(), "Quorvane"));
}

TEST_F(InstallRun, EntriesWhoseFileNamesAreNotPlainNamesAreNotInstalled) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"FILE_ID.DIZ", "Sample Tool Version 2.1\r\n"},
      {"INSTALL.INF", "ID=SMP\r\nGroup=Sample Tool\r\n"},
      {"GOOD.TXT", "kept"},
      {"..", "parent"},
      {".", "self"},
      {"xp\\..", "parent of the edition folder"},
      {"a:b.txt", "alternate stream"},
      {"C:evil.txt", "drive relative"},
      {"CON", "device"},
      {"con.txt", "device with extension"},
      {"COM1.LOG", "device"},
      {"LPT9", "device"},
      {"NUL.EXE", "device"},
      {"AUX.tar.gz", "device"},
      {"trail.", "trailing dot"},
      {"trail ", "trailing space"},
      {"star*.txt", "forbidden"},
      {"bell\x07.txt", "control character"},
      {"xp\\TOOL.EXE", "main program"},
      {"COM10.TXT", "not a device"},
      {"CONSOLE.TXT", "not a device"},
  };
  const fs::path archive = scratch_.path() / "payload.rar";
  WriteArchive(archive, entries);
  AttachArchive(archive);
  PrepareMachine();
  const auto before = AllLinks();
  const ProgramRun run = Run("text 1032 C:\\Apps\\Tool\npress 99\n");
  EXPECT_TRUE(Has(run.err, "Sample Tool has been successfully installed.")) << run.err;
  EXPECT_EQ(FilesIn(Drive("Apps/Tool")),
            (std::set<std::string>{"FILE_ID.DIZ", "GOOD.TXT", "TOOL.EXE", "COM10.TXT", "CONSOLE.TXT", "uninst.log"}));
  EXPECT_EQ(FilesIn(Drive("Apps")), (std::set<std::string>{"Tool"}));
  EXPECT_EQ(FilesIn(Drive("")), (std::set<std::string>{"Apps", "Program Files", "ProgramData", "Users", "Windows"}));
  EXPECT_EQ(ReadLink(Desktop() / "Sample Tool.lnk").target, "C:\\Apps\\Tool\\TOOL.EXE");
}

// A group that is empty or not one plain folder name makes no uninstall key, no shortcut and no
// proposal of its own; the files still go where the user says.
TEST_F(InstallRun, UnusableGroupCreatesNothingOutsideTheDestination) {
  const struct {
    const char* inf;
  } cases[] = {
      {"ID=SMP\r\n"},            // no group at all (and no FILE_ID.DIZ)
      {"ID=SMP\r\nGroup=\r\n"},  // an empty one
      {"ID=SMP\r\nGroup=..\\..\\Windows\r\n"},
      {"ID=SMP\r\nGroup=..\r\n"},
      {"ID=SMP\r\nGroup=Tools/Sample\r\n"},
      {"ID=SMP\r\nGroup=C:Sample\r\n"},
      {"ID=SMP\r\nGroup=CON\r\n"},
      {"ID=SMP\r\nGroup=Sample.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inf);
    fs::remove_all(prefix_);
    const fs::path archive = scratch_.path() / "payload.rar";
    WriteArchive(archive, {{"INSTALL.INF", c.inf}, {"xp\\TOOL.EXE", "main program"}, {"LICENSE.TXT", "free"}});
    AttachArchive(archive);
    const ProgramRun run = Run("dump\ntext 1032 C:\\Apps\\Tool\npress 99\n");
    EXPECT_TRUE(Has(run.out, "1032 edit \"\"\n")) << "nothing is proposed\n" << run.out;
    EXPECT_TRUE(Has(run.err, "has been successfully installed.")) << run.err;
    EXPECT_EQ(FilesIn(Drive("Apps/Tool")), (std::set<std::string>{"TOOL.EXE", "LICENSE.TXT"}));
    EXPECT_TRUE(AllLinks().empty());
    EXPECT_FALSE(Has(MachineRegistry(), "Uninstall")) << MachineRegistry();
    EXPECT_EQ(FilesIn(CommonPrograms()), std::set<std::string>{});
    EXPECT_EQ(FilesIn(Drive("Windows")), std::set<std::string>{});
    EXPECT_TRUE(Has(UserRegistry(), "\"SMP\"=\"C:\\\\Apps\\\\Tool\"")) << UserRegistry();
  }
}

// A product whose names lie outside ASCII: its folder, its files and its shortcuts are UTF-8 on the
// host, as the host's tools show names; the registry keeps code page 1252, as its format does; and
// the next run reads every name back as it was written.
TEST_F(InstallRun, NamesOutsideAsciiAreUtf8OnTheHost) {
  WriteFile(tree_ / "INSTALL.INF",
            "[Install]\r\nID=SMP\r\nGroup=\xDC"
            "ber Tool\r\nClass=SampleToolWnd\r\n");
  WriteFile(tree_ / "GR\xC3\x9CN.TXT", "green");
  Build();
  const ProgramRun run = Run("press 99\n");
  ASSERT_TRUE(Has(run.err,
                  "\xC3\x9C"
                  "ber Tool has been successfully installed."))
      << run.err;

  const std::string folder =
      "\xC3\x9C"
      "ber Tool";
  std::set<std::string> expected = kSampleFiles;
  expected.insert("GR\xC3\x9CN.TXT");
  EXPECT_EQ(FilesIn(Drive("Program Files/" + folder)), expected);
  EXPECT_EQ(ReadWholeFile(Drive("Program Files/" + folder + "/GR\xC3\x9CN.TXT")), "green");
  const std::string target = "C:\\Program Files\\" + folder + "\\SAMPLE.EXE";
  for (const fs::path& link : {Desktop() / (folder + ".lnk"), QuickLaunch() / (folder + ".lnk"),
                               CommonPrograms() / folder / (folder + ".lnk")})
    EXPECT_EQ(ReadLink(link).target, target) << link;
  EXPECT_TRUE(Has(UserRegistry(),
                  "\"SMP\"=\"C:\\\\Program Files\\\\\xDC"
                  "ber Tool\"\n"))
      << UserRegistry();
  EXPECT_TRUE(Has(MachineRegistry(),
                  "\\Uninstall\\\xDC"
                  "ber Tool]\n"))
      << MachineRegistry();

  // The stored folder is proposed, and the language files found in it keep their languages checked.
  const ProgramRun again = Run("dump\n");
  EXPECT_TRUE(Has(again.out, "1032 edit \"C:\\\\Program Files\\\\" + folder + "\"\n")) << again.out;
  EXPECT_TRUE(Has(again.out, "\"French \"=21062:2")) << again.out;
}

}  // namespace
