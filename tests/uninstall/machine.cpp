/*
 * Each test gets its own simulated machine under a scratch prefix. SetUp copies the sample tree
 * and points WINLAYER_ROOT at the prefix, so the test's own registry and COM calls reach the same
 * machine as the programs it runs. MakeUninstaller, BuildSetup and Install must run in that order,
 * which InstallProduct keeps: BuildSetup packs whatever the tree holds at that moment, including
 * the uninst.exe just made, and Install runs the setup that BuildSetup wrote. Run launches any
 * program with the layer's settings and a script file, and State, AllLinks and User read the drive
 * and registry files back for comparison.
 */
#include "machine.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>

namespace uninstall_test {

namespace {

// Widens each byte to one UTF-16 unit with no code-page conversion, because IPersistFile::Save
// takes a wide path.
std::u16string Wide(const std::string& ansi) { return std::u16string(ansi.begin(), ansi.end()); }

}  // namespace

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void Machine::SetUp() {
  prefix_ = scratch_.path() / "prefix";
  tree_ = scratch_.path() / "tree";
  setup_ = scratch_.path() / "setup.exe";
  fs::copy(SAMPLE_TREE, tree_, fs::copy_options::recursive);
  // The overwrite flag 1 replaces any earlier value, so the test process always reaches this
  // test's prefix.
  setenv("WINLAYER_ROOT", prefix_.c_str(), 1);
  ASSERT_EQ(OleInitialize(nullptr), S_OK);
}

void Machine::TearDown() {
  OleUninitialize();
  unsetenv("WINLAYER_ROOT");
}

int Machine::MakeUninstaller() {
  return fixture::RunToEnd({PAYLOAD_TOOL, "uninstaller", tree_}, fixture::ErrorsDropped);
}

void Machine::BuildSetup() {
  const fs::path archive = scratch_.path() / "payload.rar";
  ASSERT_EQ(fixture::RunToEnd({PAYLOAD_TOOL, "pack", tree_, archive}, fixture::ErrorsDropped), 0);
  ASSERT_EQ(fixture::RunToEnd({PAYLOAD_TOOL, "attach", SETUP_PROGRAM, archive, setup_}, fixture::ErrorsDropped), 0);
}

// Both the zero status and the success message are required, so a run that exits 0 without
// installing still fails here.
void Machine::Install() {
  const ProgramRun run = Run(setup_, "press 99\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_TRUE(Has(run.err, "Sample Tool has been successfully installed.")) << run.err;
}

void Machine::InstallProduct() {
  ASSERT_EQ(MakeUninstaller(), 0);
  BuildSetup();
  Install();
}

// The environment is taken by value, and emplace leaves existing keys alone, so a caller's entries
// win over these defaults: Uninstall with {{"WINLAYER_LANGID","1031"}} keeps 1031. The script file
// is rewritten at the same path on each run.
ProgramRun Machine::Run(const fs::path& program, const std::string& script,
                        std::map<std::string, std::string> environment) {
  const fs::path scriptPath = scratch_.path() / "actions.txt";
  std::ofstream(scriptPath, std::ios::binary) << script;
  environment.emplace("WINLAYER_ROOT", prefix_.string());
  environment.emplace("WINLAYER_UI", "script");
  environment.emplace("WINLAYER_SCRIPT", scriptPath.string());
  environment.emplace("WINLAYER_LANGID", "1033");
  environment.emplace("WINLAYER_WINVER", "nt");
  return RunProgram(program.string(), environment, scratch_.path());
}

ProgramRun Machine::Uninstall(const std::string& script, std::map<std::string, std::string> environment) {
  return Run(Destination() / "uninst.exe", script, std::move(environment));
}

// Takes the first entry of the Users folder, so this presumes a single profile there; it returns
// an empty path when the folder is empty.
fs::path Machine::User(const std::string& path) const {
  for (const auto& entry : fs::directory_iterator(Drive("Users"))) return entry.path() / path;
  return {};
}

// Keys are paths relative to drive C:, and folders map to "/", so comparing two States shows any
// file or folder added, removed or changed. The registry files are kept under the two .reg keys.
std::map<std::string, std::string> Machine::State() const {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(Drive(""))) {
    const std::string name = entry.path().lexically_relative(Drive("")).string();
    state[name] = entry.is_directory() ? "/" : ReadWholeFile(entry.path());
  }
  state["user.reg"] = UserRegistry();
  state["system.reg"] = MachineRegistry();
  return state;
}

// Collects .lnk files anywhere on drive C:, in iteration order.
std::vector<fs::path> Machine::AllLinks() const {
  std::vector<fs::path> links;
  for (const auto& entry : fs::recursive_directory_iterator(Drive("")))
    if (entry.path().extension() == ".lnk") links.push_back(entry.path());
  return links;
}

void Machine::MakeShortcut(const std::string& link, const std::string& target) {
  IShellLinkA* shellLink = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&shellLink)),
            S_OK);
  IPersistFile* file = nullptr;
  ASSERT_EQ(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  shellLink->SetPath(target.c_str());
  // TRUE makes the saved path the link object's current file. A failed save is reported but does
  // not end the test.
  EXPECT_EQ(file->Save(Wide(link).c_str(), TRUE), S_OK) << link;
  file->Release();
  shellLink->Release();
}

void Machine::SetUserValue(const std::string& keyPath, const std::string& name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size counts the terminating NUL, hence the +1: "C:\Apps\Tool" is 12 characters and is
  // stored as 13 bytes.
  EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace uninstall_test
