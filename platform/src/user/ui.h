// What the user-interface parts of the layer share: the window records, the window table, the
// message queue, the dialog templates of the program's resources and the front ends.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/layer.h"
#include "windows.h"

namespace winlayer {

// Dialog base units of the layer's dialog font where the front end measures none (the terminal
// and the script): a dialog unit is a quarter of the average character width horizontally and
// an eighth of the character height vertically. The window front end measures its font.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
static_assert(88 * kBaseUnitX / 4 - 2 == 130, "an 88-unit bordered list has a 130-pixel client area");

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kVerticalScrollWidth = 17;
constexpr int kBorder = 1;  // WS_BORDER, each side
constexpr int kFrame = 3;   // modal frame, each side
constexpr int kCaptionHeight = 19;

enum class Kind { Desktop, Dialog, Static, Button, CheckBox, Edit, Combo, ListView };

struct ComboEntry {
  std::string text;
  LPARAM data = 0;
};

struct ListItem {
  std::string text;
  LPARAM data = 0;
  UINT state = 0;
};

struct ListColumn {
  std::string text;
  int width = 0;
  int format = 0;
};

// One window: the dialog or one of its controls. Coordinates are pixels: a control's rectangle
// is in its dialog's client coordinates, a dialog's in screen coordinates.
struct Window {
  HWND handle = nullptr;
  Window* parent = nullptr;
  Kind kind = Kind::Static;
  std::string className;
  int id = -1;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string text;
  RECT rect{};
  bool visible = true;
  HFONT font = nullptr;
  HICON icon = nullptr;                        // icon controls: the icon they show
  int unitX = kBaseUnitX, unitY = kBaseUnitY;  // dialogs: the base units of their font
  std::vector<Window*> children;               // template order, which is also the tab order

  DWORD thread = 0;              // the thread that made the window and runs its messages; 0 for the desktop
  WNDPROC windowProc = nullptr;  // plain windows made by CreateWindowExA only
  DLGPROC dialogProc = nullptr;  // dialogs only
  bool ended = false;
  INT_PTR result = 0;

  UINT check = BST_UNCHECKED;       // check boxes
  std::vector<ComboEntry> entries;  // combo boxes
  int selection = -1;
  std::vector<ListItem> items;  // list views
  std::vector<ListColumn> columns;
  DWORD listExStyle = 0;
  int focusItem = 0;  // the front end's current list item
};

// The window table. Handles are numbers that name a window for as long as it exists; a handle
// of a destroyed window names nothing and is never given out again in the process.
//
// A window record belongs to the thread that made it: only that thread changes it, destroys it or
// holds a pointer to it. Any other thread names a window by its handle alone: what it learns of
// the window is copied out under the table's lock (WindowFacts, TopLevelWindows), so that no
// record can be freed or changed under a reader, and a message it sends runs on the window's
// own thread. What such a copy reads is set before the record enters the table, except the text,
// which changes only under the lock (SetWindowRecordText).

// The record of a window of the calling thread; null when the handle names no window, or one of
// another thread. The desktop belongs to every thread: it never changes once made.
WINLAYER_INTERNAL Window* FindWindowRecord(HWND handle);
// Enters a record, whose kind, parent, class and text are set, into the table: it gets its handle
// and belongs to the calling thread from now on.
Window* AddWindowRecord(std::unique_ptr<Window> window);
// Destroys a window of the calling thread and its children.
void DestroyWindowRecord(Window* window);
void SetWindowRecordText(Window* window, std::string text);

// What any thread may learn of a window by its handle; false when the handle names no window.
struct WindowFacts {
  DWORD thread = 0;       // the thread that runs its messages; 0 for the desktop
  HWND parent = nullptr;  // null for a top-level window
  std::string className;
};
bool ReadWindowFacts(HWND handle, WindowFacts& facts);

struct TopLevelWindow {
  HWND handle;
  std::string className;
  std::string text;
};
// The process's top-level windows, in the order they were made.
std::vector<TopLevelWindow> TopLevelWindows();

// The control procedure of each kind, and the default handling of a dialog's messages.
LRESULT ControlProc(Window* window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefaultDialogProc(Window* dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Posted messages of the process, in the order they were posted.
bool TakePostedMessage(MSG& message);
LRESULT Deliver(const MSG& message);

// The innermost modal dialog running on this thread.
WINLAYER_INTERNAL Window* ActiveDialog();

// Notifies the parent dialog of a control as a person's action would.
WINLAYER_INTERNAL void NotifyParent(Window* control, WORD code);

// The terminal's and the scripts' text is UTF-8: Utf8FromAnsi and AnsiFromUtf8 of kernel/layer.h.

// The dialog templates and other resources of the running program, read from its resource
// script (embedded into the executable by the build).
struct ControlTemplate {
  std::string className;
  std::string text;
  int id = -1;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string caption;
  std::string fontFace;
  int fontSize = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::vector<ControlTemplate> controls;
};

struct ResourceEntry {
  std::string name;  // the resource's number or name, as written
  std::string type;  // ICON, 24, …
  std::string file;
  std::string bytes;  // the file's contents as the build embedded them; empty when it had none
};

struct ResourceScript {
  std::vector<std::pair<std::string, DialogTemplate>> dialogs;
  std::vector<ResourceEntry> files;
};

// Parses resource script text, with the headers it may include by name; false with a message
// naming the line when it cannot.
WINLAYER_INTERNAL bool ParseResourceScript(const std::string& text, const std::map<std::string, std::string>& headers,
                                           ResourceScript& script, std::string& error);
// The running program's resources; empty when it carries none.
const ResourceScript& ProgramResources();
// The name a resource is looked up by: the number of MAKEINTRESOURCE, else the string.
std::string ResourceName(LPCSTR name);

// Windows reached from other threads and processes (window_registry.cpp). A top-level window
// is published in the prefix while it exists; a foreign window is a handle of this process
// that names another process's window.
void PublishTopLevel(Window* window);
void WithdrawTopLevel(Window* window);
bool IsForeignWindow(HWND handle);
bool ForeignWindowAlive(HWND handle);
DWORD ForeignWindowProcess(HWND handle);
std::string ForeignWindowClass(HWND handle);
LRESULT SendToForeignWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
// The same, waiting at most timeoutMs for the answer (-1: for ever); false when none came.
bool SendToForeignWindowWithin(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT& result);
HWND FindTopLevelWindow(HWND after, LPCSTR className, LPCSTR windowName);
// Hands a message to the thread that runs the window's messages and waits for its answer.
LRESULT SendThroughOwnerThread(HWND handle, DWORD thread, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the messages other threads have sent to this thread's windows.
WINLAYER_INTERNAL void RunSentMessages();
// A file descriptor that becomes readable when another thread or process sends a message to a
// window of this process, so that a front end waiting for input wakes to serve it. Each call
// empties it first: call it before the messages are run, so none is missed.
WINLAYER_INTERNAL int SentMessageSignal();
// Waits until a message is sent to this thread or the time is up; true when one was.
bool WaitForSentMessage(DWORD milliseconds);
// Wakes the threads waiting for an answer from a window that is now gone, so they give up at once.
void WakeSenders();
// Plain windows (window_classes.cpp).
LRESULT PlainDefaultProc(Window* window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DestroyPlainWindow(Window* window);

// The images of an icon, each as 0xAARRGGBB pixels, top row first.
struct IconImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
// Decodes an icon file (the .ico format: device-independent bitmaps of 1, 4, 8, 24 or 32 bits
// with their transparency masks); empty when it is malformed. Images stored as PNG are skipped.
WINLAYER_INTERNAL std::vector<IconImage> DecodeIcon(const std::string& file);
// The images of an icon of the program's resources; empty for the system's icons.
WINLAYER_INTERNAL std::vector<IconImage> IconImages(HICON icon);
// The icon resource of the running program with this name; null when it has none.
HICON ProgramIcon(const std::string& name);
// The description a font was made from; false for a handle that names no font.
WINLAYER_INTERNAL bool FontDescription(HFONT font, LOGFONTA& description);

// The front end: the window, the terminal or the script.
struct MenuItem {
  UINT id;
  std::string text;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // The dialog has been initialised and is now shown.
  virtual void DialogShown(Window* dialog) = 0;
  // Delivers the next input to the dialog; false when no input will come any more.
  virtual bool NextInput(Window* dialog) = 0;
  virtual void DialogEnded(Window* dialog) = 0;
  virtual int MessageBox(Window* owner, const std::string& text, const std::string& caption, UINT style) = 0;
  // The text of a control changed.
  virtual void TextChanged(Window* control) = 0;
  // Returns the picked command, 0 when none.
  virtual UINT TrackMenu(Window* owner, const std::vector<MenuItem>& items, POINT at) = 0;
  // True with the chosen folder (a Windows path) when the person picked one.
  virtual bool BrowseForFolder(Window* owner, const std::string& initial, std::string& picked) = 0;
  virtual void WaitCursor(bool on) = 0;
  // The base units of a dialog font in pixels: its average character width and its height.
  // Front ends that draw in character cells keep the layer's 6 × 13.
  virtual POINT BaseUnits(const std::string&, int) { return {kBaseUnitX, kBaseUnitY}; }
  // The screen's size in pixels.
  virtual POINT ScreenSize() { return {kScreenWidth, kScreenHeight}; }
};

// The front end of the process; when nobody can be asked, one that shows nothing.
WINLAYER_INTERNAL FrontEnd& CurrentFrontEnd();
// True when nobody can be asked: no window or terminal opens and no unattended run was asked
// for. The first call that finds it so writes why on standard error, with how to run unattended.
bool NobodyToAsk();
FrontEnd* MakeScriptFrontEnd();
// Has the script front end apply WINLAYER_SCRIPT afresh from its first line at the next dialog,
// as a new process would: one process can then run a program many times (a fuzz target does).
WINLAYER_INTERNAL void RestartScript(FrontEnd& frontEnd);
FrontEnd* MakeTerminalFrontEnd();
// The window front end lives in a library of its own, libwinlayer_window.so beside the layer's,
// loaded only when it is chosen; it exports this factory. Null with the reason in error when no
// display can be opened.
using WindowFrontEndFactory = FrontEnd* (*)(std::string& error);
constexpr char kWindowFrontEndFactory[] = "WinlayerMakeWindowFrontEnd";

// The buttons of a message box's style, left to right, as their answers (IDOK, IDYES, ...).
WINLAYER_INTERNAL const std::vector<int>& ButtonsOf(UINT style);

// A message box button's caption (IDOK ... IDNO) in the system's language (English, German or
// Italian, else English), in code page 1252 with "&" before the letter a person types for it,
// as Windows shows its own buttons.
WINLAYER_INTERNAL const char* ButtonText(int id);

// The answer of a message box when nobody chooses: its default button.
WINLAYER_INTERNAL int DefaultButtonOf(UINT style);

// The position the pointer is at; front ends move it to where they click.
WINLAYER_INTERNAL void SetPointer(POINT at);

}  // namespace winlayer
