// Top-level windows in the prefix's registry, found by class, and messages sent to a window
// from another thread, which run on the window's own thread.
#include <dirent.h>

#include <atomic>
#include <thread>

#include "kernel_fixture.h"
#include "process.h"
#include "windows.h"

namespace {

// This is set on the thread that runs the procedure for WM_USER + 1; it is atomic because another
// thread may send that message.
std::atomic<DWORD> procedureThread{0};
// Tests set this to 0 before they destroy a window, then compare it with the number of destroyed
// windows.
std::atomic<int> destroyed{0};

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1) {
    procedureThread = GetCurrentThreadId();
    // Adding the two parameters lets a sender check the reply: wParam 40 and lParam 2 give 42.
    return LRESULT(wParam + lParam);
  }
  if (message == WM_DESTROY) {
    ++destroyed;
    // The quit message ends the second test's message loop, and the first test reads it as
    // GetMessageA returning FALSE.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterOnce(const char* name) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.lpszClassName = name;
  // The result is ignored, so a test can register the class even when an earlier test already has.
  RegisterClassA(&windowClass);
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* item = readdir(dir)) {
      // Skipping every name that begins with a dot drops "." and ".." as well as hidden files; a
      // folder that cannot be opened gives an empty list.
      if (item->d_name[0] != '.') names.push_back(item->d_name);
    }
    closedir(dir);
  }
  return names;
}

using WindowRegistry = TempPrefix;

TEST_F(WindowRegistry, ATopLevelWindowIsPublishedWhileItExists) {
  RegisterOnce("RegistryTestWindow");
  HWND window = CreateWindowExA(0, "RegistryTestWindow", "T", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // Each top-level window should be one file in the prefix's windows folder, holding a class=
  // line.
  const std::vector<std::string> entries = Entries(HostPath("windows"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(ReadHostFile("windows/" + entries[0]).find("class=RegistryTestWindow\n"), std::string::npos);
  // The class is searched for in lower case, so the lookup must ignore letter case.
  EXPECT_EQ(FindWindowA("registrytestwindow", nullptr), window);
  // Searching after the window itself finds no second window of the class.
  EXPECT_EQ(FindWindowExA(nullptr, window, "RegistryTestWindow", nullptr), nullptr);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  EXPECT_EQ(process, GetCurrentProcessId());

  destroyed = 0;
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(IsWindow(window));
  // Destroying the window has to remove its file and its lookup as well.
  EXPECT_TRUE(Entries(HostPath("windows")).empty());
  EXPECT_EQ(FindWindowA("RegistryTestWindow", nullptr), nullptr);
  MSG message;
  EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);  // the quit its WM_DESTROY posted
}

TEST_F(WindowRegistry, AMessageFromAnotherThreadRunsOnTheWindowsThread) {
  RegisterOnce("RegistryTestWindow");
  HWND window = CreateWindowExA(0, "RegistryTestWindow", "T", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  LRESULT answer = 0;
  DWORD senderThread = 0;
  std::thread sender([&] {
    senderThread = GetCurrentThreadId();
    // This call blocks until the main thread's GetMessageA loop runs the procedure.
    answer = SendMessageA(window, WM_USER + 1, 40, 2);
    // Sending WM_DESTROY runs the procedure's PostQuitMessage, which lets the loop below end.
    SendMessageA(window, WM_DESTROY, 0, 0);
  });
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  sender.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(procedureThread, GetCurrentThreadId());
  EXPECT_NE(procedureThread, senderThread);
  DestroyWindow(window);
}

TEST_F(WindowRegistry, EntriesOfEndedProcessesAreDroppedUnseen) {
  const pid_t child = fixture::EndedProcessId();
  // The file is written by hand, naming a process that has already ended.
  mkdir(HostPath("windows").c_str(), 0777);
  WriteHostFile(
      "windows/" + std::to_string(child) + "-10010",
      "process=" + std::to_string(child) + "\nhandle=10010\nsocket=winlayer-windows-gone\nclass=GoneWindow\n");
  EXPECT_EQ(FindWindowA("GoneWindow", nullptr), nullptr);
  // The failed lookup must also delete the stale file.
  EXPECT_TRUE(Entries(HostPath("windows")).empty());
}

TEST_F(WindowRegistry, AnEntryWhoseProcessIdWasReusedIsDroppedOnFirstUse) {
  // A live process that is not the entry's: the parent stands in for one that took its id.
  const std::string parent = std::to_string(getppid());
  mkdir(HostPath("windows").c_str(), 0777);
  WriteHostFile("windows/" + parent + "-10010",
                "process=" + parent + "\nhandle=10010\nsocket=winlayer-windows-reused\nclass=ReusedWindow\n");
  HWND window = FindWindowA("ReusedWindow", nullptr);
  ASSERT_NE(window, nullptr);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  EXPECT_EQ(process, DWORD(getppid()));
  // After this send the window must be gone, both for IsWindow and for a lookup by class.
  EXPECT_EQ(SendMessageA(window, WM_DESTROY, 0, 0), 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(FindWindowA("ReusedWindow", nullptr), nullptr);
}

}  // namespace
