// Dialogs from the program's resource script (this test program carries the installer's
// script), dialog units, the controls' messages and the modal loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"
#include "windows.h"

namespace {

// Dialogs are published in the prefix's window registry: the program gets a prefix of its own.
class TempPrefixEnvironment : public ::testing::Environment {
 public:
  // Runs once before any test, so every DialogBoxParamA call in the program sees WINLAYER_ROOT
  // pointing at this fresh folder; the third argument 1 overwrites any value inherited from the
  // shell.
  void SetUp() override {
    folder_.emplace("winlayer-dialog");
    setenv("WINLAYER_ROOT", folder_->path().c_str(), 1);
  }
  // Resetting the optional destroys the TempFolder after the last test, not at static destruction.
  void TearDown() override { folder_.reset(); }

 private:
  // Held in an optional so the folder is made only when SetUp runs, not when the environment
  // object is constructed.
  std::optional<fixture::TempFolder> folder_;
};
// Google Test takes ownership of the environment; the pointer is kept only so the registration
// runs during static initialisation.
const auto* const kTempPrefix = ::testing::AddGlobalTestEnvironment(new TempPrefixEnvironment);

// Runs template 1000 with a procedure that calls check on WM_INITDIALOG and then ends the
// dialog, so no front end input is needed.
std::function<void(HWND)> onInit;
// Globals, because TestProc is a plain function pointer that can carry no captures; RunDialog
// replaces both before each dialog.
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> onOther;

// WM_INITDIALOG goes to onInit and returns 0; every other message goes to onOther, or returns 0
// when none is set, leaving it to the default dialog handling.
INT_PTR CALLBACK TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (onInit) onInit(dialog);
    return 0;
  }
  return onOther ? onOther(dialog, message, wParam, lParam) : 0;
}

// Each run forces the script front end and clears WINLAYER_SCRIPT, so no earlier test's script
// leaks in. It returns the value given to EndDialog, or -1 when the template cannot be loaded.
INT_PTR RunDialog(std::function<void(HWND)> init, std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> other = {}) {
  onInit = std::move(init);
  onOther = std::move(other);
  setenv("WINLAYER_UI", "script", 1);
  unsetenv("WINLAYER_SCRIPT");
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(1000), nullptr, TestProc, 0);
}

// A control's rectangle in its dialog's client coordinates.
RECT ClientRectOf(HWND dialog, HWND control) {
  // Only the top-left corner is converted; width and height come unchanged from the window
  // rectangle, so a 50 by 14 pixel control at client (322, 295) gives {322, 295, 372, 309}.
  RECT rect;
  GetWindowRect(control, &rect);
  POINT corner{rect.left, rect.top};
  ScreenToClient(dialog, &corner);
  return {corner.x, corner.y, corner.x + rect.right - rect.left, corner.y + rect.bottom - rect.top};
}

// One control of the template: its id, window class, style without WS_CHILD | WS_VISIBLE, and
// position and size in dialog units.
struct ControlCase {
  int id;
  const char* className;
  DWORD style;
  int x, y, cx, cy;  // dialog units
};

// Template 1000 as the installer's dialog is laid out.
const ControlCase kTemplate1000[] = {
    {99, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, 215, 182, 50, 14},
    {2, "Button", BS_PUSHBUTTON | WS_TABSTOP, 274, 182, 50, 14},
    {1001, "Static", SS_LEFT | SS_CENTERIMAGE | WS_GROUP, 12, 10, 280, 20},
    {1002, "ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 20, 35, 150, 100},
    {1010, "SysListView32", LVS_REPORT | LVS_SORTASCENDING | WS_BORDER | WS_TABSTOP, 235, 40, 88, 132},
    {1031, "Static", SS_LEFT | WS_GROUP, 12, 105, 130, 8},
    {1032, "Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 10, 116, 200, 12},
    {1033, "Button", BS_PUSHBUTTON | WS_TABSTOP, 213, 116, 14, 12},
    {1041, "Button", BS_AUTOCHECKBOX | WS_TABSTOP, 25, 137, 180, 10},
    {1042, "Button", BS_AUTOCHECKBOX | WS_TABSTOP, 25, 150, 180, 10},
    {1043, "Button", BS_AUTOCHECKBOX | WS_TABSTOP, 25, 163, 180, 10},
    {1047, "Static", SS_LEFT | SS_CENTERIMAGE | WS_GROUP, 20, 184, 180, 10},
};

// Units are converted with base units 6 by 13 and integer division: the 330 by 200 dialog is 495
// by 325 pixels, and control 99 at x 215, y 182 lands at 322 (322.5 cut) and 295 (295.75 cut).
TEST(Dialog, Template1000HasItsControlsInPixels) {
  INT_PTR result = RunDialog([](HWND dialog) {
    EXPECT_EQ(GetWindowLongA(dialog, GWL_STYLE),
              static_cast<LONG>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
    char text[64] = "x";
    // The buffer is seeded with "x" so the check proves an empty caption writes a terminator, not
    // just returns 0.
    EXPECT_EQ(GetWindowTextA(dialog, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 330 * 6 / 4);
    EXPECT_EQ(client.bottom, 200 * 13 / 8);
    for (const ControlCase& expected : kTemplate1000) {
      SCOPED_TRACE(expected.id);
      HWND control = GetDlgItem(dialog, expected.id);
      ASSERT_NE(control, nullptr);
      char className[32];
      GetClassNameA(control, className, sizeof className);
      EXPECT_STREQ(className, expected.className);
      // The dialog manager adds WS_CHILD and WS_VISIBLE to each control's template style.
      EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)), expected.style | WS_CHILD | WS_VISIBLE);
      RECT rect = ClientRectOf(dialog, control);
      EXPECT_EQ(rect.left, expected.x * 6 / 4);
      EXPECT_EQ(rect.top, expected.y * 13 / 8);
      EXPECT_EQ(rect.right - rect.left, expected.cx * 6 / 4);
      EXPECT_EQ(rect.bottom - rect.top, expected.cy * 13 / 8);
    }
    GetDlgItemTextA(dialog, 99, text, sizeof text);
    EXPECT_STREQ(text, "&");
    GetDlgItemTextA(dialog, 1033, text, sizeof text);
    EXPECT_STREQ(text, "...");
    EndDialog(dialog, 7);
  });
  // DialogBoxParamA returns only after the modal loop ends, carrying the 7 passed to EndDialog.
  EXPECT_EQ(result, 7);
}

// The list is 88 units, so 132 pixels wide; its client width 130 is 132 less one border pixel on
// each side, with no scroll bar width subtracted.
TEST(Dialog, BorderedListOf88UnitsHasClientWidth130) {
  RunDialog([](HWND dialog) {
    RECT client;
    GetClientRect(GetDlgItem(dialog, 1010), &client);
    EXPECT_EQ(client.right, 130);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    RECT units{0, 0, 88, 8};
    MapDialogRect(dialog, &units);
    EXPECT_EQ(units.right, 132);
    EXPECT_EQ(units.bottom, 13);
    EndDialog(dialog, 0);
  });
}

// Asks for the end position, but the template's LVS_SORTASCENDING style lets the list place the
// item by its text.
void InsertItem(HWND list, const char* text, LPARAM data) {
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<char*>(text);
  item.lParam = data;
  SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

std::string ItemText(HWND list, int index) {
  char text[64] = {};
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  EXPECT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  return text;
}

// Returns -1 when LVM_GETITEMA fails, so an index past the end is told apart from stored data.
LPARAM ItemData(HWND list, int index) {
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  return SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) ? item.lParam : -1;
}

// The state image index sits in bits 12 to 15 of the item state; with check boxes, 1 is unchecked
// and 2 is checked.
UINT StateImage(HWND list, int index) {
  return static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, index, LVIS_STATEIMAGEMASK)) >> 12;
}

TEST(ListView, SortsByTextWithoutCaseAndKeepsDataAndStateImages) {
  RunDialog([](HWND dialog) {
    HWND list = GetDlgItem(dialog, 1010);
    // Set before any insert, so every item starts with state image 1.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // Equal texts keep their insertion order; \xC9 (E acute) sorts with \xE9, after every ASCII letter.
    const std::pair<const char*, LPARAM> inserted[] = {
        {"german", 1},  {"English", 2}, {"Italian ", 3},  {"\xC9t\xE9", 4},
        {"english", 5}, {"Deutsch", 6}, {"\xE9t\xE9", 7},
    };
    for (auto [text, data] : inserted) InsertItem(list, text, data);
    const std::pair<const char*, LPARAM> shown[] = {
        {"Deutsch", 6},  {"English", 2},   {"english", 5},   {"german", 1},
        {"Italian ", 3}, {"\xC9t\xE9", 4}, {"\xE9t\xE9", 7},
    };
    ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 7);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(ItemText(list, i), shown[i].first) << i;
      EXPECT_EQ(ItemData(list, i), shown[i].second) << i;
      EXPECT_EQ(StateImage(list, i), 1u) << "check boxes start unchecked";
    }

    LVITEMA state{};
    state.stateMask = LVIS_STATEIMAGEMASK;
    state.state = INDEXTOSTATEIMAGEMASK(2);
    // Index 3 is "german" (data 1). Inserting "Anglais" sorts it first, so the checked state must
    // follow the item to index 4 while the new item at 3 stays unchecked.
    EXPECT_TRUE(SendMessageA(list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&state)));
    InsertItem(list, "Anglais", 8);  // moves every item down by one
    EXPECT_EQ(StateImage(list, 4), 2u);
    EXPECT_EQ(ItemData(list, 4), 1);
    EXPECT_EQ(StateImage(list, 3), 1u);

    // An index of -1 applies the state to every item.
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(StateImage(list, i), 2u);

    LVFINDINFOA find{};
    find.flags = LVFI_PARAM;
    find.lParam = 5;
    // After "Anglais", the order is Anglais, Deutsch, English, english, so data 5 is found at
    // index 3.
    EXPECT_EQ(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 3);
    find.lParam = 99;
    EXPECT_EQ(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), -1);
    EXPECT_EQ(ItemData(list, 8), -1) << "an index past the end cannot be read";
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 8, LVIS_STATEIMAGEMASK), 0);
    EndDialog(dialog, 0);
  });
}

TEST(ListView, ColumnsKeepWidthAndHeading) {
  RunDialog([](HWND dialog) {
    HWND list = GetDlgItem(dialog, 1010);
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.cx = 109;
    column.pszText = const_cast<char*>("");
    // The column is made with its width and an empty heading; the later LVCF_TEXT-only update must
    // leave the width at 109. Column 1 never exists, so setting it fails.
    EXPECT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column)), 0);
    column.mask = LVCF_TEXT;
    column.pszText = const_cast<char*>("Language");
    EXPECT_TRUE(SendMessageA(list, LVM_SETCOLUMNA, 0, reinterpret_cast<LPARAM>(&column)));
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), 109);
    char heading[16] = {};
    LVCOLUMNA read{};
    read.mask = LVCF_TEXT;
    read.pszText = heading;
    read.cchTextMax = sizeof heading;
    EXPECT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&read)));
    EXPECT_STREQ(heading, "Language");
    EXPECT_FALSE(SendMessageA(list, LVM_SETCOLUMNA, 1, reinterpret_cast<LPARAM>(&column)));
    EndDialog(dialog, 0);
  });
}

// The drop-down list has no CBS_SORT, so CB_ADDSTRING appends: "Zeta" at 0, "Alpha" at 1. Unset
// item data reads 0, and an index past the end gives CB_ERR.
TEST(ComboBox, KeepsOrderDataAndSelection) {
  RunDialog([](HWND dialog) {
    HWND combo = GetDlgItem(dialog, 1002);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Zeta")), 0);
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Alpha")), 1);
    EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, 1, 28792), TRUE);
    EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, 2, 1), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 1, 0), 28792);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 0, 0), 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 5, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
    char text[16];
    // A drop-down list's window text follows the selected item.
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "Alpha");
    // An out-of-range selection fails and also clears the current selection, as the CB_GETCURSEL
    // after it shows.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EndDialog(dialog, 0);
  });
}

TEST(Controls, TextsChecksAndVisibility) {
  RunDialog([](HWND dialog) {
    EXPECT_TRUE(SetDlgItemTextA(dialog, 1032, "C:\\Program Files\\Tool"));
    char text[8];
    // The 21-character path is cut to 7 characters plus the terminator in the 8-byte buffer, while
    // the control keeps all 21.
    EXPECT_EQ(GetDlgItemTextA(dialog, 1032, text, sizeof text), 7u) << "cut to the capacity less one";
    EXPECT_STREQ(text, "C:\\Prog");
    EXPECT_EQ(GetWindowTextLengthA(GetDlgItem(dialog, 1032)), 21);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1041), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_TRUE(CheckDlgButton(dialog, 1041, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1041), static_cast<UINT>(BST_CHECKED));
    HWND quickLaunch = GetDlgItem(dialog, 1043);
    // ShowWindow returns the previous visibility, TRUE here because the template gives every
    // control WS_VISIBLE.
    EXPECT_TRUE(ShowWindow(quickLaunch, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(quickLaunch));
    EXPECT_EQ(GetDlgItem(dialog, 4242), nullptr);
    EXPECT_FALSE(SetDlgItemTextA(dialog, 4242, "x"));
    EndDialog(dialog, 0);
  });
}

TEST(Dialog, CentresWithSetWindowPosAndKeepsItsSize) {
  RunDialog([](HWND dialog) {
    RECT desktop, before, after;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(dialog, &before);
    // Half the difference between desktop and dialog size, with >> 1 as the halving.
    int x = ((desktop.right - desktop.left) - (before.right - before.left)) >> 1;
    int y = ((desktop.bottom - desktop.top) - (before.bottom - before.top)) >> 1;
    // With SWP_NOSIZE, the 0 by 0 size is ignored, which the size checks below rely on.
    EXPECT_TRUE(SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    GetWindowRect(dialog, &after);
    EXPECT_EQ(after.left, x);
    EXPECT_EQ(after.top, y);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    EndDialog(dialog, 0);
  });
}

constexpr UINT kLater = WM_USER + 1;

// The posted message is queued and waits for the modal loop, which starts only after WM_INITDIALOG
// returns; the sent WM_COMMAND runs the procedure before SendMessageA returns. That gives the
// order "sent", "init done", "posted".
TEST(Dialog, SentMessagesRunAtOncePostedOnesInTheModalLoop) {
  // Static so the capture-less lambdas can reach them; cleared because a repeated run of the test
  // keeps the old contents.
  static std::vector<std::string> seen;
  seen.clear();
  static HWND opened = nullptr;
  INT_PTR result = RunDialog(
      [](HWND dialog) {
        opened = dialog;
        EXPECT_TRUE(PostMessageA(dialog, kLater, 1, 0));
        SendMessageA(dialog, WM_COMMAND, 500, 0);
        seen.push_back("init done");
      },
      [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message == WM_COMMAND && LOWORD(wParam) == 500) seen.push_back("sent");
        if (message == kLater) {
          seen.push_back("posted");
          EndDialog(dialog, 42);
        }
        return 0;
      });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(seen, (std::vector<std::string>{"sent", "init done", "posted"}));
  // After the dialog has ended, a message sent to its stale handle yields 0, and posting to it
  // fails.
  EXPECT_FALSE(IsWindow(opened)) << "the dialog is gone once it has ended";
  EXPECT_EQ(SendMessageA(opened, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_FALSE(PostMessageA(opened, kLater, 0, 0));
}

TEST(Dialog, WithoutInputClosesAsTheCloseBoxWould) {
  setenv("WINLAYER_UI", "script", 1);
  unsetenv("WINLAYER_SCRIPT");
  // With no script the front end accepts the dialog with OK (99); a procedure that ignores it
  // is closed as the close box would close it, and its WM_CLOSE handling ends it.
  static bool closed = false;
  // No onInit is given; the procedure ignores the OK command the front end issues and ends only on
  // WM_CLOSE, with 5.
  INT_PTR result = RunDialog({}, [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_CLOSE) {
      closed = true;
      EndDialog(dialog, 5);
    }
    return 0;
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(result, 5);
}

// The installer's closer thread searches the top-level windows while the dialog may be closing:
// whatever a search, a lookup or a message from another thread reads of a window must not be
// freed or changed under it. Run under ThreadSanitizer, an unguarded read shows even when the
// timing never lines up; under AddressSanitizer, when it does.
TEST(Dialog, ClosingWhileAnotherThreadSearchesReadsNothingFreed) {
  constexpr char kTitle[] = "Closing dialog";
  std::atomic<bool> stop{false};
  std::atomic<int> seen{0};
  // Walks every top-level window of the dialog class "#32770", reading each and sending it a
  // message while the main thread creates and destroys dialogs.
  std::thread searcher([&] {
    while (!stop) {
      for (HWND found = FindWindowExA(nullptr, nullptr, "#32770", nullptr); found != nullptr;
           found = FindWindowExA(nullptr, found, "#32770", nullptr)) {
        ++seen;
        DWORD process = 0;
        GetWindowThreadProcessId(found, &process);
        char className[16];
        GetClassNameA(found, className, sizeof className);
        SendMessageA(found, WM_NULL, 0, 0);
        IsWindow(found);
      }
      FindWindowA(nullptr, kTitle);
    }
  });
  // Dialogs open and close until the searcher has met enough of them, within a bound.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Counts sightings from the other thread, so seen is atomic; the 30-second deadline stops a
  // searcher that never meets enough dialogs from hanging the test.
  while (seen < 200 && std::chrono::steady_clock::now() < deadline) {
    RunDialog([&](HWND dialog) {
      SetWindowTextA(dialog, kTitle);
      EndDialog(dialog, 1);
    });
  }
  // The searcher is stopped and joined before the checks, so seen no longer changes and no thread
  // outlives the test.
  stop = true;
  searcher.join();
  EXPECT_GE(seen, 200);
  // Every dialog titled kTitle has ended, so no top-level window with that title remains.
  EXPECT_EQ(FindWindowA(nullptr, kTitle), nullptr);
}

TEST(Dialog, MissingTemplateFails) {
  // Template 4711 is absent from the program's resources, so the call fails with -1 before the
  // procedure is ever called.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(4711), nullptr, TestProc, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(Resources, IconGroupOneIsThere) {
  EXPECT_NE(LoadIconA(reinterpret_cast<HINSTANCE>(0x400000), MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(LoadIconA(reinterpret_cast<HINSTANCE>(0x400000), MAKEINTRESOURCEA(2)), nullptr);
}

}  // namespace
