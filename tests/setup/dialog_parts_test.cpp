// The parts of the setup dialog and of the description scan, run inside a dialog of this test
// program: column widths, the language list's operations and popup menu, the edition box, the
// installation keys and the language file headers.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "setup/description.h"
#include "setup/edition.h"
#include "setup/language_list.h"
#include "setup/setup.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Resource numbers of the parts dialog and its controls, looked up through DialogBoxParamA and
// GetDlgItem. The widths expected below take the wide list as 130 wide and the narrow one as 110.
constexpr int kPartsDialog = 100;
constexpr int kWideList = 1010;
constexpr int kNarrowList = 1011;
constexpr int kEditionCombo = 1002;

// A fresh prefix for the whole program, and the script front end.
class LayerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A root already in the environment is kept, so a child process started for a death test works
    // in its parent's prefix rather than in a new folder.
    if (std::getenv("WINLAYER_ROOT") == nullptr) {
      folder_.emplace("dialog-parts");
      setenv("WINLAYER_ROOT", folder_->path().c_str(), 1);
    }
    setenv("WINLAYER_UI", "script", 1);
    setenv("WINLAYER_LANGID", "1033", 1);
  }
  // Ending the optional ends the folder's lifetime once all tests have run.
  void TearDown() override { folder_.reset(); }

 private:
  std::optional<fixture::TempFolder> folder_;
};
// Registered during static initialisation; gtest runs its SetUp before any test and owns the
// object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LayerEnvironment);

// Shared with the code under test and the dialog procedure: setupState points at state during each
// test, onInit holds the current test's steps, and commands records each WM_COMMAND that arrives.
SetupState state;
std::function<void(HWND)> onInit;
std::vector<UINT> commands;

// Returns 0 for every message, so the dialog manager's own handling goes on as well. A right click
// reaches ShowListMenu, and menu picks come back as WM_COMMAND.
INT_PTR CALLBACK PartsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      onInit(dialog);
      break;
    case WM_CONTEXTMENU:
      ShowListMenu(dialog);
      break;
    case WM_COMMAND:
      // Only the low word, the command number, is kept, so the menu test can compare plain numbers
      // such as 136 and 138.
      commands.push_back(LOWORD(wParam));
      break;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      break;
  }
  return 0;
}

// Runs the steps inside the dialog's start-up, then ends the dialog.
void WithDialog(const std::function<void(HWND)>& steps) {
  // Capturing steps by reference holds because DialogBoxParamA runs the dialog to its end before
  // WithDialog returns; EndDialog here closes it once start-up is done.
  onInit = [&steps](HWND dialog) {
    steps(dialog);
    EndDialog(dialog, 0);
  };
  DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kPartsDialog), nullptr, PartsProc, 0);
}

class DialogParts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from an empty state with the first text table, which supplies texts such as
    // the "Language" heading.
    state = SetupState{};
    state.textTable = kTextTables[0];
    setupState = &state;
    commands.clear();
  }
  void TearDown() override { setupState = nullptr; }
};

int ColumnWidth(HWND list) { return int(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0)); }

std::string ItemText(HWND list, int index) {
  char text[64] = "";
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  return text;
}

UINT Check(HWND list, int index) {
  // The state image index is compared with Checked and Unchecked.
  return STATEIMAGEMASKTOINDEX(SendMessageA(list, LVM_GETITEMSTATE, WPARAM(index), LVIS_STATEIMAGEMASK));
}

int ItemCount(HWND list) { return int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

TEST_F(DialogParts, TheLanguageColumnFillsTheListLessTheScrollBarButNotBelow100) {
  WithDialog([](HWND dialog) {
    InsertColumns(GetDlgItem(dialog, kWideList), LanguageColumns);
    InsertColumns(GetDlgItem(dialog, kNarrowList), LanguageColumns);
    SetColumnTexts(GetDlgItem(dialog, kWideList), LanguageColumns);
    EXPECT_EQ(ColumnWidth(GetDlgItem(dialog, kWideList)), 109);    // 130 - 17 - 4
    EXPECT_EQ(ColumnWidth(GetDlgItem(dialog, kNarrowList)), 100);  // 110 - 21 is below 100
    char heading[32] = "";
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT;
    column.pszText = heading;
    column.cchTextMax = sizeof heading;
    SendMessageA(GetDlgItem(dialog, kWideList), LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    EXPECT_STREQ(heading, "Language");
  });
}

TEST_F(DialogParts, ColumnSpecsWithFixedWidthsLeaveTheRestToTheFillingOne) {
  // The all-zero row ends the list. In 0x102 only the low bits, 2, set the alignment, which is
  // LVCFMT_CENTER.
  const ColumnSpec columnSpecs[] = {{1010, 20, 0x102}, {1010, -1, 0}, {0, 0, 0}};
  WithDialog([&columnSpecs](HWND dialog) {
    HWND list = GetDlgItem(dialog, kWideList);
    InsertColumns(list, columnSpecs);
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), 20);
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), 100);  // 130 - 20 - 21 = 89, raised to 100
    LVCOLUMNA column{};
    column.mask = LVCF_FMT;
    SendMessageA(list, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(column.fmt, LVCFMT_CENTER);  // only the alignment's two low bits count
  });
}

TEST_F(DialogParts, LanguageItemsAreAddedCheckedFoundByCodeAndInverted) {
  WithDialog([](HWND dialog) {
    HWND list = GetDlgItem(dialog, kWideList);
    // On an empty list these calls change nothing and find nothing.
    CheckAllItems(list);  // on an empty list: nothing
    InvertItemChecks(list);
    EXPECT_EQ(ItemCount(list), 0);
    EXPECT_EQ(FindLanguageItem(list, MakeLanguageCode('U', 'S')), -1);

    // The defaults plus Albanian make three items, Albanian sorted first; a code past the last
    // item reads as 0, and every added item starts checked.
    InsertDefaultLanguages(list);
    InsertLanguageItem(list, "Albanian", MakeLanguageCode('S', 'Q'));
    ASSERT_EQ(ItemCount(list), 3);
    EXPECT_EQ(ItemText(list, 0), "Albanian");
    EXPECT_EQ(FindLanguageItem(list, MakeLanguageCode('D', 'E')), 2);
    EXPECT_EQ(FindLanguageItem(list, MakeLanguageCode('I', 'T')), -1);
    EXPECT_EQ(GetItemCode(list, 1), 21333);
    EXPECT_EQ(GetItemCode(list, 3), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Check(list, i), Checked);

    UncheckAllItems(list);
    // Zulu is added checked at index 3 after the others were unchecked, so one inversion checks
    // index 0 and unchecks Zulu.
    InsertLanguageItem(list, "Zulu", MakeLanguageCode('Z', 'U'));
    InvertItemChecks(list);
    EXPECT_EQ(Check(list, 0), Checked);
    EXPECT_EQ(Check(list, 3), Unchecked);
    InvertItemChecks(list);
    EXPECT_EQ(Check(list, 0), Unchecked);
    EXPECT_EQ(Check(list, 3), Checked);
  });
}

TEST_F(DialogParts, EditionEntriesNeedAShortTagBeforeTheFirstSlash) {
  WithDialog([](HWND dialog) {
    HWND combo = GetDlgItem(dialog, kEditionCombo);
    // An entry is refused without a slash or with a four-letter tag; an empty tag is taken with
    // data 0. Only the first slash splits, so "Classic/ME" keeps its own, and only two entries
    // remain.
    AddEditionItem(combo, "no slash");
    AddEditionItem(combo, "long/Four-letter tag");
    AddEditionItem(combo, "/No tag");
    AddEditionItem(combo, "9x/Classic/ME");
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
    char text[64];
    SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "No tag");
    EXPECT_EQ(ComboData(combo, 0), 0u);
    SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Classic/ME");
    EXPECT_EQ(ComboData(combo, 1), 30777u);
    EXPECT_EQ(ComboSelection(combo), -1);
    // With no combo box the helpers return 0.
    EXPECT_EQ(ComboSelect(nullptr, 0), 0);
    EXPECT_EQ(ComboAdd(nullptr, "x", 1), 0);
  });
}

struct InfCase {
  const char* text;
  const char* productId;
  const char* group;
  const char* windowClass;
};

class InstallKeys : public DialogParts, public ::testing::WithParamInterface<InfCase> {};

TEST_P(InstallKeys, AreTakenFromTheFirstOccurrenceOfEachKey) {
  // A group preset here shows whether the text held the Group key.
  std::strcpy(state.group, "From the description");
  ReadInstallKeys(GetParam().text);
  EXPECT_STREQ(state.productId, GetParam().productId);
  EXPECT_STREQ(state.group, GetParam().group);
  EXPECT_STREQ(state.windowClass, GetParam().windowClass);
}

// Only each key's first occurrence counts, even inside another word: "GroupID=x" gives x, while in
// "IDENT=1" the first "ID" lacks its '=' and yields nothing. Values end at CR or LF and are cut to
// their fields: "ABCDEF" to three letters, the group to 31 characters. An empty Group= still
// overwrites.
INSTANTIATE_TEST_SUITE_P(DialogParts, InstallKeys,
                         ::testing::Values(InfCase{"[Setup]\r\nID=SMP\r\nGroup=Sample Tool\r\nClass=SampleWnd\r\n",
                                                   "SMP", "Sample Tool", "SampleWnd"},
                                           InfCase{"GroupID=x\r\nID=y\r\n", "x", "From the description", ""},
                                           InfCase{"IDENT=1\r\nID=y\r\n", "", "From the description", ""},
                                           InfCase{"ID=ABCDEF\nGroup=G\n", "ABC", "G", ""},
                                           InfCase{"x ID=Q\nxClass=C\n", "Q", "From the description", "C"},
                                           InfCase{"Group=\r\nClass=Bare LF\nNext", "", "", "Bare LF"},
                                           InfCase{"Group=A group name longer than thirty-one characters\r\n", "",
                                                   "A group name longer than thirty", ""},
                                           InfCase{"nothing here", "", "From the description", ""}));

TEST_F(DialogParts, TheLastInfEntryHoldingAKeyWins) {
  // A later text replaces only the keys it holds; the group from the first call stays.
  ReadInstallKeys("ID=ONE\r\nGroup=First\r\n");
  ReadInstallKeys("ID=TWO\r\n");
  EXPECT_STREQ(state.productId, "TWO");
  EXPECT_STREQ(state.group, "First");
}

// Delivers one entry to the scan as the engine does: the call before, then the data in a buffer
// of exactly its size and the engine's zero byte.
void Scan(HWND dialog, const char* entryName, const std::string& bytes) {
  // The first call, without data, either empties the name to refuse the entry or leaves a first
  // byte below 32, which the second call then gets along with the data.
  char name[260] = "";
  std::strcpy(name, entryName);
  DescriptionScan(name, nullptr, uint32_t(bytes.size()), dialog);
  if (name[0] == '\0') return;
  ASSERT_LT(name[0], 32);
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  data.push_back(0);
  DescriptionScan(name, data.data(), uint32_t(bytes.size()), dialog);
}

// Little-endian UTF-16 with its byte-order mark, right only for characters below 256 such as \xE7.
std::string Utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) out += std::string{c, '\0'};
  return out;
}

// The code comes from the file name, "IT" from IT.LNG and "FR" from orba_fr.lng. The second FR
// file is skipped whatever its case; X.LNG has no code; and the NL and ES files lack a complete
// Language= line. Items sort by text, so "Fran\xE7ais" comes before "Italiano".
TEST_F(DialogParts, LanguageFilesAddTheirLanguageOnceByTheCodeInTheirOwnName) {
  WithDialog([](HWND dialog) {
    HWND list = GetDlgItem(dialog, kWideList);
    Scan(dialog, "IT.LNG", "[T]\r\nLanguage=Italiano\r\n");
    Scan(dialog, "9x\\orba_fr.lng",
         Utf16("[T]\r\nLanguage=Fran\xE7"
               "ais"));
    Scan(dialog, "xp\\ORBA_FR.LNG", "[T]\r\nLanguage=Second French\r\n");
    Scan(dialog, "9x\\X.LNG", "[T]\r\nLanguage=No code\r\n");
    Scan(dialog, "ORBA_NL.LNG", "[T]\r\nLanguage");
    Scan(dialog, "ORBA_ES.LNG", "[T]\r\n");
    ASSERT_EQ(ItemCount(list), 2);
    EXPECT_EQ(ItemText(list, 0),
              "Fran\xE7"
              "ais");
    EXPECT_EQ(GetItemCode(list, 0), MakeLanguageCode('F', 'R'));
    EXPECT_EQ(ItemText(list, 1), "Italiano");
    EXPECT_EQ(GetItemCode(list, 1), MakeLanguageCode('I', 'T'));
    // The first language file names the product's files, whatever its header.
    EXPECT_STREQ(state.baseName, "IT.LNG");
  });
}

TEST_F(DialogParts, TheBaseNameIsTheFirstLanguageFileLessItsCode) {
  WithDialog([](HWND dialog) {
    // Even without a header this first file sets the base: the folder and "_DE.LNG" are dropped,
    // leaving "ORBA", and the later file does not change it.
    Scan(dialog, "9x\\ORBA_DE.LNG", "no header");
    Scan(dialog, "OTHER_IT.LNG", "[T]\nLanguage=Italiano\n");
    EXPECT_STREQ(state.baseName, "ORBA");
  });
}

TEST_F(DialogParts, TheDescriptionGivesTitleHeadingAndGroup) {
  WithDialog([](HWND dialog) {
    SetWindowTextA(dialog, "Setup");
    // The title gets the name and version without the word "Version" or the parenthesised part;
    // the group becomes the name. A second description is ignored.
    Scan(dialog, "File_Id.Diz", "Sample Tool Version 2.1 (freeware)\r\n");
    char text[260];
    GetWindowTextA(dialog, text, sizeof text);
    EXPECT_STREQ(text, "Setup Sample Tool 2.1");
    EXPECT_STREQ(state.group, "Sample Tool");
    Scan(dialog, "9x\\FILE_ID.DIZ", "Other Version 9\r\n");
    GetWindowTextA(dialog, text, sizeof text);
    EXPECT_STREQ(text, "Setup Sample Tool 2.1");
  });
}

// Opens the parts dialog with a table that lacks text 137 and a script that asks for the three
// commands, then reports the commands that arrived.
[[noreturn]] void RunMenuWithoutDeselect() {
  // The first row holds code 0 with "US"; the null row ends the table, and 137 is left out.
  static const TextRow withoutDeselect[] = {{0, "US"}, {136, "Select &all"}, {138, "&Invert selection"}, {0, nullptr}};
  state.textTable = withoutDeselect;
  const fs::path script = fs::path(std::getenv("WINLAYER_ROOT")) / "menu.script";
  // The script front end reads WINLAYER_SCRIPT and picks commands 136, 138 and 137 from the popup
  // of list 1010.
  std::ofstream(script) << "menu 1010 136\nmenu 1010 138\nmenu 1010 137\n";
  setenv("WINLAYER_SCRIPT", script.c_str(), 1);
  onInit = [](HWND) {};
  DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kPartsDialog), nullptr, PartsProc, 0);
  std::string picked = "picked";
  for (UINT command : commands) picked += " " + std::to_string(command);
  // The picked commands go to stderr, where EXPECT_EXIT matches them after the layer's complaint
  // about 137.
  std::fprintf(stderr, "%s\n", picked.c_str());
  // Exiting keeps the child process from going on to other tests.
  std::exit(0);
}

// The popup menu runs in a process of its own, whose script front end picks its commands.
TEST_F(DialogParts, ThePopupMenuLeavesOutCommandsWithoutText) {
  // The threadsafe style runs this test again in a fresh process of this program, so the changed
  // text table and script never reach the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunMenuWithoutDeselect(), ::testing::ExitedWithCode(0), "the menu has no command 137.*picked 136 138\n");
}

}  // namespace
