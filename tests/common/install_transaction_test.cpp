// The journal's records of registry values outside the folder: what it keeps, so that a pass
// stopped after changing them has them put back, and what it refuses to keep.
#include "common/install_transaction.h"

#include <sys/stat.h>

#include <string>

#include "machine_fixture.h"

namespace {

constexpr char kFolder[] = "C:\\Tool";
constexpr char kValueName[] = "Notes";
constexpr size_t kKeptCapacity = size_t(256) << 10;

class JournalTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_TRUE(CreateDirectoryA(kFolder, nullptr));
    ASSERT_EQ(BeginTransaction(transaction_, kFolder, /*folderIsNew=*/true), 0u);
    ASSERT_EQ(CommitTransaction(transaction_), 0u);
  }
  void TearDown() override {
    UndoTransaction(transaction_);
    MachineTest::TearDown();
  }

  off_t JournalSize() const {
    struct stat status {};
    return stat(HostPath("drive_c/Tool/~SETUP.INF").c_str(), &status) == 0 ? status.st_size : -1;
  }

  InstallTransaction transaction_;
};

void SetText(const std::string& keyPath, const std::string& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(
      RegSetValueExA(key, kValueName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size())),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

std::string Text(const std::string& keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  std::string data(kKeptCapacity + 16, '\0');
  DWORD size = DWORD(data.size());
  const LSTATUS status =
      RegQueryValueExA(key, kValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? data.substr(0, size) : "<no value>";
}

// An old value is kept up to 256 KiB, and a line of the journal holds it with its key's path and
// its name: one more byte, or a path that makes the line longer than the journal reads back, is
// refused before the value is touched, and the journal stays as it was. What was kept is put back
// by the next run after the pass was stopped.
TEST_F(JournalTest, KeepsOldValuesUpTo256KiBAndRefusesLarger) {
  const std::string shortPath = "Software\\Tool";
  const std::string longPath = shortPath + "\\" + std::string(1500, 'k');
  const struct {
    const char* what;
    std::string keyPath;
    size_t size;
    DWORD expected;
  } cases[] = {
      {"a value of 256 KiB", shortPath, kKeptCapacity, 0},
      {"one byte more", shortPath, kKeptCapacity + 1, ERROR_MORE_DATA},
      {"256 KiB under a long key path", longPath, kKeptCapacity, ERROR_MORE_DATA},
      {"a small value under that path", longPath, 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string old(c.size, '\0');
    for (size_t i = 0; i < old.size(); ++i) old[i] = char(i * 7 + c.size);
    SetText(c.keyPath, old);
    const off_t journalBefore = JournalSize();
    ASSERT_GT(journalBefore, 0);

    EXPECT_EQ(JournalRegistryValue(transaction_, HKEY_CURRENT_USER, c.keyPath.c_str(), kValueName), c.expected);
    if (c.expected != 0) {
      EXPECT_EQ(JournalSize(), journalBefore) << "nothing is journaled that cannot be read back";
      EXPECT_EQ(Text(c.keyPath), old);
      continue;
    }
    SetText(c.keyPath, "new");
    // Stopped here as by a kill: the journal stays, and the next run puts the old value back.
    std::fclose(transaction_.journal);
    transaction_ = {};
    EXPECT_EQ(RecoverInterruptedPass(kFolder), 0u);
    EXPECT_EQ(Text(c.keyPath), old);
    EXPECT_EQ(JournalSize(), -1);
    ASSERT_EQ(BeginTransaction(transaction_, kFolder, /*folderIsNew=*/true), 0u);
    ASSERT_EQ(CommitTransaction(transaction_), 0u);
  }
}

}  // namespace
