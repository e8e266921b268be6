// The destination proposal from the registry: the folder saved by an earlier run, else the
// program-files folder with the group. A stored text need not end in a NUL, on Windows as here.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "setup/install.h"
#include "setup_fixture.h"

namespace {

class Destination : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    std::strcpy(state_.productId, "SMP");
    std::strcpy(state_.group, "Tool");
  }

  // Written as another process writes it: a new file renamed over the old one, which the layer
  // then reads afresh.
  void WriteHive(const char* file, const std::string& text) {
    const std::string path = HostPath(file);
    std::ofstream(path + ".new", std::ios::binary) << text;
    std::rename((path + ".new").c_str(), path.c_str());
  }

  // The proposal in a buffer of capacity bytes that held other bytes before, as a stack does.
  std::string Proposal(size_t capacity = MAX_PATH) {
    char buffer[MAX_PATH];
    std::memset(buffer, 'Z', sizeof buffer);
    DefaultDestination(buffer, capacity);
    return std::string(buffer, strnlen(buffer, capacity));
  }
};

constexpr char kSaved[] = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvane]\n\"SMP\"=";
constexpr char kProgramFiles[] =
    "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\n\"ProgramFilesDir\"=";

TEST_F(Destination, StoredTextEndsWithinItsSize) {
  const struct {
    const char* file;
    std::string text;
    size_t capacity;
    const char* proposal;
  } cases[] = {
      {"user.reg", std::string(kSaved) + "hex(1):43,3a,5c,41,41\n", MAX_PATH, "C:\\AA"},
      {"user.reg", std::string(kSaved) + "hex(1):43,3a,5c,41,41,00\n", MAX_PATH, "C:\\AA"},
      {"user.reg", std::string(kSaved) + "hex(1):43,3a,5c,41,00,41\n", MAX_PATH, "C:\\A"},
      {"user.reg", std::string(kSaved) + "\"C:\\\\AA\"\n", MAX_PATH, "C:\\AA"},
      {"system.reg", std::string(kProgramFiles) + "hex(1):43,3a,5c,50\n", MAX_PATH, "C:\\P\\Tool"},
      // Six bytes without a NUL fill a buffer of six: the text does not fit and is not used.
      {"user.reg", std::string(kSaved) + "hex(1):43,3a,5c,41,41,41\n", 6, ""},
      {"user.reg", std::string(kSaved) + "hex(1):43,3a,5c,41,41,00\n", 6, "C:\\AA"},
  };
  for (const auto& c : cases) {
    WriteHive(c.file, c.text);
    if (std::strcmp(c.file, "user.reg") == 0) std::strcpy(state_.group, "");  // no fallback proposal
    EXPECT_EQ(Proposal(c.capacity), c.proposal) << c.text;
    std::strcpy(state_.group, "Tool");
    WriteHive(c.file, "REGEDIT4\n");
  }
}

}  // namespace
