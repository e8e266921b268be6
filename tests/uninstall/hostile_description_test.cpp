// Descriptions that no `payload uninstaller` writes, put behind the stub as it puts its own: file
// names and groups that would steer a path out of the uninstaller's folder, or name a device.
// The uninstaller removes nothing outside its place, and nothing at all for an unusable group.
#include <cstdio>
#include <fstream>

#include "machine.h"
#include "packer/packer.h"

namespace uninstall_test {
namespace {

class HostileDescription : public Machine {
 protected:
  // A product folder C:\Apps\Tool with a file of the product's (GOOD.TXT), files there that no
  // installation makes (in a folder of their own, or named as devices), and files around it.
  void SetUp() override {
    Machine::SetUp();
    for (const char* file : {"Apps/Tool/GOOD.TXT", "Apps/Tool/sub/inner.txt", "Apps/Tool/CON", "Apps/Tool/con.txt",
                             "Apps/keep.txt", "Windows/system.ini", "keep.txt"}) {
      fs::create_directories(Drive(file).parent_path());
      std::ofstream(Drive(file)) << file;
    }
  }

  // The stub with this description behind it, as C:\Apps\Tool\uninst.exe.
  void MakeUninstaller(const std::string& description) {
    const fs::path archive = scratch_.path() / "description.rar";
    std::FILE* out = std::fopen(archive.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    {
      packer::ArchiveWriter writer(out, packer::PackOptions{});
      packer::EntryInfo info;
      info.name = "UNINST.TXT";
      ASSERT_EQ(writer.WriteMainHeader(), packer::PackOk);
      ASSERT_EQ(writer.AddFile(info, reinterpret_cast<const uint8_t*>(description.data()), description.size()),
                packer::PackOk);
    }
    std::fclose(out);
    const fs::path program = Drive("Apps/Tool/uninst.exe");
    fs::remove(program);
    ASSERT_EQ(fixture::RunToEnd({PAYLOAD_TOOL, "attach", UNINSTALLER_STUB, archive, program}, fixture::ErrorsDropped),
              0);
  }

  ProgramRun RunIt(const std::string& script) { return Run(Drive("Apps/Tool/uninst.exe"), script); }
};

// The folder is recorded as the product's installation, as setup records it, so that the
// uninstaller removes what it may there.
TEST_F(HostileDescription, FileNamesReachNothingOutsideTheFolder) {
  SetUserValue("Software\\Quorvane", "TOL", "C:\\Apps\\Tool");
  MakeUninstaller(
      "ID=TOL\r\nGroup=Tool\r\n"
      "File=GOOD.TXT\r\n"
      "File=..\\keep.txt\r\nFile=../keep.txt\r\nFile=..\r\nFile=.\r\nFile=\r\n"
      "File=C:\\Windows\\system.ini\r\nFile=\\Windows\\system.ini\r\nFile=C:keep.txt\r\n"
      "File=sub\\inner.txt\r\nFile=sub\r\nFile=CON\r\nFile=con.txt\r\nFile=LPT1\r\n"
      "File=keep.txt\x01\r\nFile=GOOD.TXT \r\nFile=GOOD.TXT.\r\nFile=*.TXT\r\n");
  const auto before = State();
  const ProgramRun run = RunIt("answer 6\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  auto expected = before;
  expected.erase("Apps/Tool/GOOD.TXT");
  expected.erase("Apps/Tool/uninst.exe");
  auto after = State();
  EXPECT_FALSE(Has(after["user.reg"], "TOL"));
  for (auto* state : {&expected, &after}) state->erase("user.reg");
  EXPECT_EQ(after, expected);
}

TEST_F(HostileDescription, AnUnusableGroupRemovesNothing) {
  for (const char* group : {"", "..", ".", "..\\..\\Windows", "../Apps", "C:\\Apps", "Apps\\Tool", "CON", "aux.txt",
                            "Tool\t", "Tool ", "Tool.", "T*ol"}) {
    SCOPED_TRACE(group);
    MakeUninstaller(std::string("Group=") + group + "\r\nFile=GOOD.TXT\r\n");
    const auto before = State();
    const ProgramRun run = RunIt("");  // no question is asked
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "MessageBox \"uninst.exe\": This uninstaller is damaged. Nothing has been removed.\n");
    EXPECT_EQ(State(), before);
  }
}

}  // namespace
}  // namespace uninstall_test
