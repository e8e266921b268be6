// SHBrowseForFolderA: the callback's initial selection reaches the front end, its choice comes back.
#include <cstring>

#include "platform/src/shell/folder_browser.h"
#include "shell_fixture.h"

namespace {

// Delivers a message to the browser window as the setup program's callback does.
LRESULT SendToBrowser(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
#if __has_include("win/user.h")
  return SendMessageA(window, message, wParam, lParam);
#else
  return winlayer::FolderBrowserMessage(window, message, wParam, lParam);
#endif
}

// What the test front end saw, and what it answers.
struct FrontEnd {
  int shown = 0;
  std::string initial;
  std::string title;
  const char* answer = nullptr;  // null cancels
};
FrontEnd* frontEnd = nullptr;

BOOL RecordingBrowser(HWND, LPCSTR title, LPCSTR initialPath, LPSTR chosenPath) {
  ++frontEnd->shown;
  frontEnd->initial = initialPath;
  frontEnd->title = title;
  if (frontEnd->answer == nullptr) return FALSE;
  std::strcpy(chosenPath, frontEnd->answer);
  return TRUE;
}

// The callback of the setup program's browse button: on BFFM_INITIALIZED it selects the item
// list it was given. It records the notifications it saw.
struct CallbackLog {
  std::vector<UINT> notifications;
  LPCITEMIDLIST selection = nullptr;
  LRESULT answer = -1;
};

int CALLBACK SelectOnInitialised(HWND window, UINT message, LPARAM, LPARAM data) {
  auto* log = reinterpret_cast<CallbackLog*>(data);
  log->notifications.push_back(message);
  if (message == BFFM_INITIALIZED)
    log->answer = SendToBrowser(window, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(log->selection));
  return 0;
}

class BrowseTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    frontEnd = &seen_;
  }
  void TearDown() override {
    winlayer::InstallFolderBrowser(nullptr);
    frontEnd = nullptr;
    ShellTest::TearDown();
  }

  // The desktop folder's item list of an existing path.
  LPITEMIDLIST Parse(const std::u16string& path) {
    IShellFolder* desktop = nullptr;
    EXPECT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    std::u16string name = path;
    LPITEMIDLIST list = nullptr;
    EXPECT_EQ(desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &list, nullptr), S_OK);
    desktop->Release();
    return list;
  }

  FrontEnd seen_;
};

TEST_F(BrowseTest, WithoutFrontEndTheBrowserIsCancelled) {
  CallbackLog log;
  log.selection = Parse(u"C:\\Program Files");
  char name[MAX_PATH] = "unchanged";
  BROWSEINFOA info{};
  info.pszDisplayName = name;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = SelectOnInitialised;
  info.lParam = reinterpret_cast<LPARAM>(&log);
  EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
  EXPECT_EQ(log.notifications, std::vector<UINT>{BFFM_INITIALIZED});
  EXPECT_STREQ(name, "unchanged");
  FreeItemList(const_cast<LPITEMIDLIST>(log.selection));
}

TEST_F(BrowseTest, FrontEndStartsAtTheSelectionAndItsChoiceIsReturned) {
  winlayer::InstallFolderBrowser(RecordingBrowser);
  const struct {
    const char* selection;  // existing folder the callback selects, null for no callback
    const char* answer;
    std::string initial;
    std::string chosen;  // empty: cancelled
    std::string name;
  } cases[] = {
      {"C:\\Program Files", "D:\\Apps", "C:\\Program Files", "D:\\Apps", "Apps"},
      {"c:\\program files", "d:/apps/", "C:\\Program Files", "D:\\apps", "apps"},
      {nullptr, "C:\\", "", "C:\\", "C:\\"},
      {"C:\\Windows", nullptr, "C:\\Windows", "", ""},
      {"C:\\Windows", "relative\\path", "C:\\Windows", "", ""},  // not a file-system folder
  };
  for (const auto& c : cases) {
    seen_ = FrontEnd{};
    seen_.answer = c.answer;
    CallbackLog log;
    if (c.selection != nullptr)
      log.selection = Parse(std::u16string(c.selection, c.selection + std::strlen(c.selection)));
    char name[MAX_PATH] = "";
    BROWSEINFOA info{};
    info.lpszTitle = "Destination";
    info.pszDisplayName = name;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = c.selection != nullptr ? SelectOnInitialised : nullptr;
    info.lParam = reinterpret_cast<LPARAM>(&log);
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);

    EXPECT_EQ(seen_.shown, 1);
    EXPECT_EQ(seen_.initial, c.initial);
    EXPECT_EQ(seen_.title, "Destination");
    if (c.selection != nullptr) {
      EXPECT_EQ(log.answer, TRUE);
    }
    EXPECT_EQ(PathOf(chosen), c.chosen);
    EXPECT_EQ(std::string(name), c.name);
    if (chosen != nullptr) FreeItemList(chosen);
    if (log.selection != nullptr) FreeItemList(const_cast<LPITEMIDLIST>(log.selection));
  }
}

TEST_F(BrowseTest, SelectionMayBeGivenAsAPath) {
  winlayer::InstallFolderBrowser(RecordingBrowser);
  struct PathCallback {
    static int CALLBACK Select(HWND window, UINT message, LPARAM, LPARAM data) {
      if (message == BFFM_INITIALIZED) {
        SendToBrowser(window, BFFM_SETSELECTIONA, TRUE, data);
        // The browser window is the callback's only; a message to any other window is not its.
        EXPECT_FALSE(winlayer::IsFolderBrowserWindow(reinterpret_cast<HWND>(data)));
      }
      return 0;
    }
  };
  BROWSEINFOA info{};
  info.lpfn = PathCallback::Select;
  info.lParam = reinterpret_cast<LPARAM>("C:/Program Files/Product/..");
  EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
  EXPECT_EQ(seen_.initial, "C:\\Program Files");
  EXPECT_FALSE(winlayer::IsFolderBrowserWindow(nullptr));
}

}  // namespace
