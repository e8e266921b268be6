// The window table, message sending and posting, and the calls that work on any window.
#include <strings.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "shell/folder_browser.h"
#include "user/ui.h"

namespace winlayer {

namespace {

// Guards the table, and the texts that other threads read (see ui.h for the rule).
std::mutex tableLock;
// Never destroyed: detached threads (the closer, the listener's) may still search it while the
// process exits.
std::map<uintptr_t, std::unique_ptr<Window>>& Table() {
  // Keys are handle values as integers. The map owns each record, so erasing an entry frees the
  // Window that any Window* handed out earlier points to.
  static auto* table = new std::map<uintptr_t, std::unique_ptr<Window>>;
  return *table;
}
// Handles step by 4, as Windows' do, and never repeat within the process, so a stale handle
// names no window instead of a newer one. The first one is the desktop's.
uintptr_t nextHandle = 0x10010;

// Guards the posted messages and the pointer's position, which they carry.
std::mutex queueLock;
// One queue for every window of the process. PostMessageA appends to it, and TakePostedMessage
// removes from the front in posting order, for whichever thread calls it.
std::deque<MSG> posted;

Window* Desktop() {
  // Built on first use; the screen size is read once, so the desktop's rectangle does not follow
  // later changes.
  static Window* desktop = [] {
    auto window = std::make_unique<Window>();
    window->kind = Kind::Desktop;
    window->className = "#32769";
    POINT screen = CurrentFrontEnd().ScreenSize();
    window->rect = {0, 0, screen.x, screen.y};
    return AddWindowRecord(std::move(window));
  }();
  return desktop;
}

// Guarded by queueLock. Each posted message carries a copy of it.
POINT pointer{kScreenWidth / 2, kScreenHeight / 2};  // until a front end moves it

// The rectangle of a window in screen coordinates.
RECT ScreenRect(const Window* window) {
  RECT rect = window->rect;
  // Only children of a dialog are offset, by the parent's rectangle plus frame and caption. Any
  // other window's rect is taken as already in screen coordinates. For example, a child at left 10
  // in a dialog at left 100 lands at 110 + kFrame.
  if (window->parent != nullptr && window->parent->kind == Kind::Dialog) {
    RECT client = window->parent->rect;
    int dx = client.left + kFrame, dy = client.top + kFrame + kCaptionHeight;
    rect = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  }
  return rect;
}

// The frame around a window's client area, each side.
RECT FrameOf(const Window* window) {
  if (window->kind == Kind::Dialog) {
    // WS_CAPTION holds two bits, so the caption counts only when both are set. Non-dialog windows
    // get a border on every side only with WS_BORDER.
    int caption = (window->style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
    return {kFrame, kFrame + caption, kFrame, kFrame};
  }
  int border = (window->style & WS_BORDER) != 0 ? kBorder : 0;
  return {border, border, border, border};
}

}  // namespace

Window* FindWindowRecord(HWND handle) {
  std::lock_guard<std::mutex> hold(tableLock);
  auto found = Table().find(reinterpret_cast<uintptr_t>(handle));
  if (found == Table().end()) return nullptr;
  Window* window = found->second.get();
  // A record is handed out only to the thread that owns it, or when its thread is 0. SendMessageA
  // takes nullptr here as the cue to route through the owner thread. The pointer is used after the
  // lock is released, so it stays valid only until the window is destroyed.
  return window->thread == 0 || window->thread == GetCurrentThreadId() ? window : nullptr;
}

Window* AddWindowRecord(std::unique_ptr<Window> window) {
  Window* record = window.get();
  // Every window except the desktop is tied to the creating thread.
  if (record->kind != Kind::Desktop) record->thread = GetCurrentThreadId();
  std::lock_guard<std::mutex> hold(tableLock);
  // The handle is taken and advanced under the lock, so two threads never get the same one. For
  // example, 0x10010 is followed by 0x10014.
  record->handle = reinterpret_cast<HWND>(nextHandle);
  Table()[nextHandle] = std::move(window);
  nextHandle += 4;
  return record;
}

void DestroyWindowRecord(Window* window) {
  // Children go first, which keeps the rule that ReadWindowFacts relies on: a parent outlives its
  // children.
  for (Window* child : window->children) DestroyWindowRecord(child);
  if (window->parent == nullptr) WithdrawTopLevel(window);
  {
    std::lock_guard<std::mutex> hold(tableLock);
    Table().erase(reinterpret_cast<uintptr_t>(window->handle));
  }
  // Senders blocked in SendThroughOwnerThread recheck at once whether the window still exists,
  // instead of waiting out their poll.
  WakeSenders();
}

void SetWindowRecordText(Window* window, std::string text) {
  // Written under tableLock because TopLevelWindows copies texts under that lock from other
  // threads.
  std::lock_guard<std::mutex> hold(tableLock);
  window->text = std::move(text);
}

bool ReadWindowFacts(HWND handle, WindowFacts& facts) {
  // Unlike FindWindowRecord, this answers for any thread's window. It copies the facts while
  // locked, so nothing points into the table afterwards.
  std::lock_guard<std::mutex> hold(tableLock);
  auto found = Table().find(reinterpret_cast<uintptr_t>(handle));
  if (found == Table().end()) return false;
  const Window& window = *found->second;
  // A child is destroyed before its parent, so a parent outlives every child found here.
  facts = {window.thread, window.parent != nullptr ? window.parent->handle : nullptr, window.className};
  return true;
}

std::vector<TopLevelWindow> TopLevelWindows() {
  std::lock_guard<std::mutex> hold(tableLock);
  std::vector<TopLevelWindow> windows;
  for (auto& [handle, window] : Table()) {
    // Plain windows from CreateWindowExA are of kind Dialog too, so they are included. Map order
    // makes the result ascending by handle, that is, in creation order, which is the order
    // FindTopLevelWindow searches.
    if (window->kind == Kind::Dialog && window->parent == nullptr)
      windows.push_back({window->handle, window->className, window->text});
  }
  return windows;
}

bool TakePostedMessage(MSG& message) {
  // Messages sent from other threads are answered before a posted message is returned, even when
  // the queue is not empty.
  RunSentMessages();
  std::lock_guard<std::mutex> hold(queueLock);
  if (posted.empty()) return false;
  message = posted.front();
  posted.pop_front();
  return true;
}

LRESULT Deliver(const MSG& message) {
  // The posted message is run synchronously; its result becomes DispatchMessageA's.
  return SendMessageA(message.hwnd, message.message, message.wParam, message.lParam);
}

void NotifyParent(Window* control, WORD code) {
  if (control->parent == nullptr) return;
  // The low word of wParam is the control id and the high word is the code. For example, id 5 with
  // code 1 gives 0x00010005.
  SendMessageA(control->parent->handle, WM_COMMAND, MAKELONG(control->id, code),
               reinterpret_cast<LPARAM>(control->handle));
}

void SetPointer(POINT at) {
  // Taken under queueLock because PostMessageA copies the pointer under the same lock.
  std::lock_guard<std::mutex> hold(queueLock);
  pointer = at;
}

}  // namespace winlayer

using namespace winlayer;

WINLAYER_API LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  // Routing order: the folder browser, then the caller's own record, then a record of another
  // thread (whose thread runs it while this one waits), then another process's window. Otherwise
  // the handle is invalid.
  if (IsFolderBrowserWindow(handle)) return FolderBrowserMessage(handle, message, wParam, lParam);
  Window* window = FindWindowRecord(handle);
  if (window == nullptr) {
    WindowFacts facts;
    if (ReadWindowFacts(handle, facts)) return SendThroughOwnerThread(handle, facts.thread, message, wParam, lParam);
    if (IsForeignWindow(handle)) return SendToForeignWindow(handle, message, wParam, lParam);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Windows with their own procedure, those from CreateWindowExA, skip all dialog handling.
  if (window->windowProc != nullptr) return window->windowProc(handle, message, wParam, lParam);
  if (window->kind == Kind::Dialog) {
    INT_PTR handled = window->dialogProc != nullptr ? window->dialogProc(handle, message, wParam, lParam) : 0;
    // The dialog procedure's answer to these is the message's result; for the others it only
    // says whether the default handling is skipped.
    if (message == WM_INITDIALOG) return handled;
    if (handled != 0) return handled;
    return DefaultDialogProc(window, message, wParam, lParam);
  }
  return ControlProc(window, message, wParam, lParam);
}

WINLAYER_API LRESULT WINAPI SendMessageTimeoutA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, UINT,
                                                UINT timeoutMs, PDWORD_PTR result) {
  LRESULT answer = 0;
  bool answered = true;
  // Only messages to other processes' windows are time-limited; same-process windows, on any
  // thread, are waited for without limit. The clamp keeps the timeout from turning negative, which
  // would mean no limit. For example, 4294967295 becomes 2147483647.
  if (FindWindowRecord(handle) == nullptr && IsForeignWindow(handle))
    answered =
        SendToForeignWindowWithin(handle, message, wParam, lParam, int(std::min<UINT>(timeoutMs, INT32_MAX)), answer);
  else
    answer = SendMessageA(handle, message, wParam, lParam);
  // On a timeout the result is still written, as 0.
  if (result != nullptr) *result = DWORD_PTR(answer);
  return answered ? 1 : 0;
}

WINLAYER_API BOOL WINAPI PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowFacts facts;
  // Windows of any thread of this process accept posts; other processes' windows do not.
  if (!ReadWindowFacts(handle, facts)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(queueLock);
  // The message records the pointer position at the time of posting, and its time field is 0.
  posted.push_back(MSG{handle, message, wParam, lParam, 0, pointer});
  return TRUE;
}

WINLAYER_API LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = FindWindowRecord(handle);
  // Works only on the owner thread; returns 0 for any other window.
  if (window == nullptr) return 0;
  // Plain windows get PlainDefaultProc, which acts only on WM_CLOSE.
  if (window->windowProc != nullptr) return PlainDefaultProc(window, message, wParam, lParam);
  if (window->kind == Kind::Dialog) return DefaultDialogProc(window, message, wParam, lParam);
  return ControlProc(window, message, wParam, lParam);
}

WINLAYER_API BOOL WINAPI IsWindow(HWND handle) {
  WindowFacts facts;
  // True for any thread's window, or for another process's window whose entry and process still
  // exist.
  return ReadWindowFacts(handle, facts) || ForeignWindowAlive(handle);
}

WINLAYER_API HWND WINAPI GetParent(HWND handle) {
  WindowFacts facts;
  // Returns nullptr for top-level windows and for other processes' windows.
  return ReadWindowFacts(handle, facts) ? facts.parent : nullptr;
}

WINLAYER_API BOOL WINAPI SetWindowTextA(HWND handle, LPCSTR text) {
  WindowFacts facts;
  // Checked first so that an unknown handle, including another process's window, sets the error
  // code. A nonzero WM_SETTEXT result means success.
  if (!ReadWindowFacts(handle, facts)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

WINLAYER_API int WINAPI GetWindowTextA(HWND handle, LPSTR text, int capacity) {
  // Cleared first so the caller sees an empty string on every failure.
  if (text != nullptr && capacity > 0) text[0] = '\0';
  WindowFacts facts;
  if (!ReadWindowFacts(handle, facts)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageA(handle, WM_GETTEXT, capacity, reinterpret_cast<LPARAM>(text)));
}

WINLAYER_API int WINAPI GetWindowTextLengthA(HWND handle) {
  // Not checked here. SendMessageA sets the error for unknown handles, and WM_GETTEXTLENGTH does
  // not cross processes, so other processes' windows give 0.
  return static_cast<int>(SendMessageA(handle, WM_GETTEXTLENGTH, 0, 0));
}

WINLAYER_API BOOL WINAPI ShowWindow(HWND handle, int command) {
  Window* window = FindWindowRecord(handle);
  if (window == nullptr) return FALSE;
  BOOL wasVisible = window->visible;
  // Any command but SW_HIDE shows the window. The front end is told only on a change, and the
  // previous visibility is returned.
  window->visible = command != SW_HIDE;
  if (wasVisible != window->visible) CurrentFrontEnd().TextChanged(window);
  return wasVisible;
}

WINLAYER_API BOOL WINAPI IsWindowVisible(HWND handle) {
  Window* window = FindWindowRecord(handle);
  return window != nullptr && window->visible;
}

WINLAYER_API BOOL WINAPI EnableWindow(HWND handle, BOOL enable) {
  Window* window = FindWindowRecord(handle);
  if (window == nullptr) return FALSE;
  // Returns whether the window was disabled before. No message is sent.
  BOOL wasDisabled = (window->style & WS_DISABLED) != 0;
  window->style = enable ? (window->style & ~WS_DISABLED) : (window->style | WS_DISABLED);
  return wasDisabled;
}

// SetFocus returns the handle it was given, and GetFocus reports no focus.
WINLAYER_API HWND WINAPI SetFocus(HWND handle) { return handle; }
WINLAYER_API HWND WINAPI GetFocus(void) { return nullptr; }

WINLAYER_API HWND WINAPI GetActiveWindow(void) {
  Window* dialog = ActiveDialog();
  return dialog != nullptr ? dialog->handle : nullptr;
}

WINLAYER_API HWND WINAPI GetDesktopWindow(void) { return Desktop()->handle; }

WINLAYER_API BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect) {
  Window* window = FindWindowRecord(handle);
  // A null rect also reports ERROR_INVALID_WINDOW_HANDLE.
  if (window == nullptr || rect == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ScreenRect(window);
  return TRUE;
}

WINLAYER_API BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
  Window* window = FindWindowRecord(handle);
  if (window == nullptr || rect == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT frame = FrameOf(window);
  // For example, a 300×200 captioned dialog gives 300 − 2·kFrame by 200 − 2·kFrame −
  // kCaptionHeight. Negative results are clamped to 0.
  LONG width = window->rect.right - window->rect.left - frame.left - frame.right;
  LONG height = window->rect.bottom - window->rect.top - frame.top - frame.bottom;
  *rect = {0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
  return TRUE;
}

WINLAYER_API BOOL WINAPI SetWindowPos(HWND handle, HWND, int x, int y, int cx, int cy, UINT flags) {
  Window* window = FindWindowRecord(handle);
  if (window == nullptr) return FALSE;
  RECT& rect = window->rect;
  // Resizing keeps the old corner and moving keeps the new size. For example, {10,10,110,60} with
  // 0,0,50,20 becomes {10,10,60,30}, then {0,0,50,20}. Z-order is ignored and no message is sent.
  if ((flags & SWP_NOSIZE) == 0) {
    rect.right = rect.left + cx;
    rect.bottom = rect.top + cy;
  }
  if ((flags & SWP_NOMOVE) == 0) {
    LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    rect = {x, y, x + width, y + height};
  }
  if ((flags & SWP_SHOWWINDOW) != 0) window->visible = true;
  // When both flags are given, hiding wins because it is applied last.
  if ((flags & SWP_HIDEWINDOW) != 0) window->visible = false;
  return TRUE;
}

WINLAYER_API BOOL WINAPI MoveWindow(HWND handle, int x, int y, int width, int height, BOOL) {
  // The repaint flag is ignored.
  return SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Nothing is drawn; these only report whether the handle names a window.
WINLAYER_API BOOL WINAPI InvalidateRect(HWND handle, LPCRECT, BOOL) { return IsWindow(handle); }
WINLAYER_API BOOL WINAPI UpdateWindow(HWND handle) { return IsWindow(handle); }

WINLAYER_API BOOL WINAPI ScreenToClient(HWND handle, LPPOINT point) {
  Window* window = FindWindowRecord(handle);
  if (window == nullptr || point == nullptr) return FALSE;
  // Uses the same screen rectangle and frame as ClientToScreen, so the two calls undo each other.
  RECT screen = ScreenRect(window), frame = FrameOf(window);
  point->x -= screen.left + frame.left;
  point->y -= screen.top + frame.top;
  return TRUE;
}

WINLAYER_API BOOL WINAPI ClientToScreen(HWND handle, LPPOINT point) {
  Window* window = FindWindowRecord(handle);
  if (window == nullptr || point == nullptr) return FALSE;
  RECT screen = ScreenRect(window), frame = FrameOf(window);
  point->x += screen.left + frame.left;
  point->y += screen.top + frame.top;
  return TRUE;
}

WINLAYER_API HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
  return FindTopLevelWindow(nullptr, className, windowName);
}

WINLAYER_API HWND WINAPI FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName) {
  // Only top-level windows are searched. A parent other than null or the desktop finds nothing.
  if (parent != nullptr && parent != GetDesktopWindow()) return nullptr;
  return FindTopLevelWindow(after, className, windowName);
}

WINLAYER_API int WINAPI GetClassNameA(HWND handle, LPSTR className, int capacity) {
  WindowFacts facts;
  const bool own = ReadWindowFacts(handle, facts);
  if ((!own && !ForeignWindowAlive(handle)) || className == nullptr || capacity <= 0) return 0;
  const std::string name = own ? facts.className : ForeignWindowClass(handle);
  // Truncates to capacity − 1. For example, capacity 4 and "#32770" copy "#32" and return 3.
  size_t length = std::min(name.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(className, name.data(), length);
  className[length] = '\0';
  return static_cast<int>(length);
}

namespace {
// The class icon of the dialog class, the only window class whose long values the program sets.
std::atomic<LONG> dialogClassIcon{0};
}  // namespace

WINLAYER_API DWORD WINAPI SetClassLongA(HWND handle, int index, LONG value) {
  WindowFacts facts;
  // A single value is shared by every window. GCL_HICONSM stores nothing and returns the current
  // GCL_HICON value; the return is the previous value.
  if (!ReadWindowFacts(handle, facts) || (index != GCL_HICON && index != GCL_HICONSM)) return 0;
  return static_cast<DWORD>(index == GCL_HICON ? dialogClassIcon.exchange(value) : dialogClassIcon.load());
}

WINLAYER_API DWORD WINAPI GetClassLongA(HWND handle, int index) {
  WindowFacts facts;
  // GCL_HICONSM reads as 0 here.
  if (!ReadWindowFacts(handle, facts) || index != GCL_HICON) return 0;
  return static_cast<DWORD>(dialogClassIcon.load());
}

WINLAYER_API LONG WINAPI GetWindowLongA(HWND handle, int index) {
  // Works only on the owner thread; other threads and unknown indices get 0.
  Window* window = FindWindowRecord(handle);
  if (window == nullptr) return 0;
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(window->exStyle);
    case GWL_ID:
      return window->id;
    default:
      return 0;
  }
}

WINLAYER_API LONG WINAPI SetWindowLongA(HWND handle, int index, LONG value) {
  Window* window = FindWindowRecord(handle);
  if (window == nullptr) return 0;
  // Read before the change, so the old value is returned. GWL_ID is reported but never changed.
  LONG previous = GetWindowLongA(handle, index);
  if (index == GWL_STYLE) window->style = static_cast<DWORD>(value);
  if (index == GWL_EXSTYLE) window->exStyle = static_cast<DWORD>(value);
  return previous;
}

WINLAYER_API DWORD WINAPI GetWindowThreadProcessId(HWND handle, LPDWORD processId) {
  WindowFacts facts;
  if (!ReadWindowFacts(handle, facts)) {
    // Another process's window: its process is known, its thread is that process's business.
    const DWORD process = ForeignWindowProcess(handle);
    // Unknown handles, and other processes' windows whose process has ended, give 0.
    if (process == 0) return 0;
    if (processId != nullptr) *processId = process;
    return process;
  }
  if (processId != nullptr) *processId = static_cast<DWORD>(getpid());
  return facts.thread;
}

WINLAYER_API int WINAPI GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return CurrentFrontEnd().ScreenSize().x;
    case SM_CYSCREEN:
      return CurrentFrontEnd().ScreenSize().y;
    case SM_CXVSCROLL:
      return kVerticalScrollWidth;
    case SM_CYHSCROLL:
      // Reuses the vertical width, so both scroll bars are equally thick.
      return kVerticalScrollWidth;
    case SM_CYCAPTION:
      return kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return kBorder;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    default:
      return 0;
  }
}

WINLAYER_API BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (point == nullptr) return FALSE;
  // Read under queueLock, the lock SetPointer writes under.
  std::lock_guard<std::mutex> hold(queueLock);
  *point = pointer;
  return TRUE;
}
