// Window classes and plain top-level windows with their own message loop: what a program's main
// window needs. They take no input from the front ends; they exist to be found and sent to.
#include <strings.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "user/ui.h"

namespace winlayer {

namespace {

struct WindowClass {
  std::string name;
  WNDPROC procedure;
};

std::mutex classLock;
std::map<std::string, WindowClass>& Classes() {
  static auto* classes = new std::map<std::string, WindowClass>;
  return *classes;
}

// Class names compare without regard to letter case, as on Windows.
std::string ClassKey(const char* name) {
  std::string key(name);
  for (char& c : key) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return key;
}

thread_local bool quitPosted = false;
// The longest GetMessageA sleeps before it looks at the posted messages again.
constexpr DWORD kPollMs = 20;

}  // namespace

LRESULT PlainDefaultProc(Window* window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(window->handle);
  return 0;
}

BOOL DestroyPlainWindow(Window* window) {
  const HWND handle = window->handle;
  SendMessageA(handle, WM_DESTROY, 0, 0);
  if (Window* still = FindWindowRecord(handle)) DestroyWindowRecord(still);
  return TRUE;
}

}  // namespace winlayer

using namespace winlayer;

WINLAYER_API ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr ||
      windowClass->lpszClassName[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> hold(classLock);
  const std::string key = ClassKey(windowClass->lpszClassName);
  if (Classes().count(key) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  Classes()[key] = WindowClass{windowClass->lpszClassName, windowClass->lpfnWndProc};
  // Atoms of registered classes lie at 0xC000 and above.
  return ATOM(0xC000 + Classes().size());
}

WINLAYER_API HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                         int width, int height, HWND parent, HMENU, HINSTANCE, LPVOID) {
  // Only top-level windows of classes registered by name are made here.
  if (parent != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (className == nullptr || IS_INTRESOURCE(className)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  WindowClass windowClass;
  {
    std::lock_guard<std::mutex> hold(classLock);
    auto found = Classes().find(ClassKey(className));
    if (found == Classes().end()) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    windowClass = found->second;
  }
  auto record = std::make_unique<Window>();
  record->kind = Kind::Dialog;
  record->className = windowClass.name;
  record->windowProc = windowClass.procedure;
  record->style = style;
  record->exStyle = exStyle;
  record->text = windowName != nullptr ? windowName : "";
  record->visible = (style & WS_VISIBLE) != 0;
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  record->rect = {x, y, x + width, y + height};
  Window* window = AddWindowRecord(std::move(record));
  const HWND handle = window->handle;
  if (window->windowProc(handle, WM_CREATE, 0, 0) == -1) {
    DestroyPlainWindow(window);
    return nullptr;
  }
  PublishTopLevel(window);
  return handle;
}

WINLAYER_API BOOL WINAPI GetMessageA(LPMSG message, HWND, UINT, UINT) {
  if (message == nullptr) return -1;
  for (;;) {
    RunSentMessages();
    if (quitPosted) {
      quitPosted = false;
      *message = MSG{nullptr, WM_QUIT, 0, 0, 0, {}};
      return FALSE;
    }
    if (TakePostedMessage(*message)) return TRUE;
    WaitForSentMessage(kPollMs);
  }
}

WINLAYER_API BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

WINLAYER_API LRESULT WINAPI DispatchMessageA(const MSG* message) {
  if (message == nullptr) return 0;
  return Deliver(*message);
}

WINLAYER_API void WINAPI PostQuitMessage(int) { quitPosted = true; }
