// Windows, messages, dialogs, controls, menus, cursors and message boxes: the user-interface calls
// the program makes, with the constant values of the Windows API.
#pragma once

#include "win/types.h"

// Both procedures take the same arguments. A dialog procedure returns nonzero for a message it
// handled and FALSE to leave it to the default handling. A handled message's result goes into
// DWLP_MSGRESULT.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *LPPOINT;

// Right and bottom lie just outside the rectangle, so width is right - left. For example, {10, 20,
// 110, 70} is 100 pixels wide and 50 pixels tall.
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

// GetMessageA fills this record. time is a tick count, and pt is the cursor position in screen
// coordinates when the message was posted.
typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *LPMSG;

// Errors of the user-interface calls.
#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

// An integer resource id rides in the low 16 bits of a string pointer, and IS_INTRESOURCE tells it
// apart from a real name by its zero upper bits. For example, MAKEINTRESOURCEA(101) is the pointer
// value 101. An id above 0xFFFF is cut by the WORD cast, so 0x12345 becomes 0x2345.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
// wParam carries the HFONT, for example one from CreateFontIndirectA, and lParam says whether to
// redraw. The control does not take ownership, so the font stays alive while it is in use.
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_NOTIFY 0x004E
#define WM_CONTEXTMENU 0x007B
#define WM_SETICON 0x0080
#define WM_KEYDOWN 0x0100
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
// LOWORD(wParam) is the control or menu id and HIWORD(wParam) is the notification code. lParam is
// the control's window, or null for a menu or accelerator.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
// Private messages are numbered from here up. For example, BFFM_SETSELECTIONA is WM_USER + 102 =
// 0x0466.
#define WM_USER 0x0400

// Arrives in WM_SYSCOMMAND's wParam. The low four bits are used by the system, so the test is
// (wParam & 0xFFF0) == SC_CLOSE.
#define SC_CLOSE 0xF060

// Button notifications and messages.
#define BN_CLICKED 0
// BM_GETCHECK returns one of the BST_ values, and BM_SETCHECK takes one in wParam.
// BST_INDETERMINATE only applies to three-state buttons.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002

// Static control messages.
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171

// Edit control messages.
#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5

// Combo box messages and results.
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
// Adding or inserting returns the new item's index, or CB_ERR or CB_ERRSPACE on failure. With
// CBS_SORT the index is where the string landed, not the end of the list.
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
// CB_FINDSTRING matches a prefix and CB_FINDSTRINGEXACT the whole string, both without regard to
// case. wParam is the index to search after, and -1 searches from the start. Both return CB_ERR
// when nothing matches.
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_FINDSTRINGEXACT 0x0158
#define CB_GETDROPPEDSTATE 0x0157
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
// These notification codes arrive in HIWORD of WM_COMMAND's wParam, next to the control id in
// LOWORD.
#define CBN_SELCHANGE 1
#define EN_CHANGE 0x0300

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// WS_CAPTION is WS_BORDER | WS_DLGFRAME, that is 0x00800000 | 0x00400000 = 0x00C00000, so testing
// for a caption needs both bits.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// WS_GROUP and WS_TABSTOP share their bits with WS_MINIMIZEBOX and WS_MAXIMIZEBOX. The meaning
// depends on whether the window is a dialog control or a top-level window.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_STATICEDGE 0x00020000L

// Dialog styles.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_CENTER 0x0800L
// DS_SHELLFONT = 0x40 | 0x08 = 0x48.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Button styles.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L

// Static control styles.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDVERT 0x00000011L
#define SS_ETCHEDFRAME 0x00000012L
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
#define SS_CENTERIMAGE 0x00000200L

// Edit control styles.
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L

// Combo box styles.
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L

// Dialog command ids and message box results.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Message box styles.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

// Show commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos flags and z-order handles.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_TOP ((HWND)0)

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSMICON 49
#define SM_CYSMICON 50

// Class and window long indexes.
#define GCL_HICON (-14)
#define GCL_HICONSM (-34)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_ID (-12)
#define GWLP_USERDATA (-21)
// A dialog procedure stores a message's result here through SetWindowLongA before returning TRUE,
// for messages such as WM_NOTIFY whose result is not the procedure's return value.
#define DWLP_MSGRESULT 0

// Standard cursor and icon resources.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)

// Menus.
#define MF_STRING 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_SEPARATOR 0x00000800L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
// With TPM_RETURNCMD, TrackPopupMenu returns the chosen id, or 0 when the menu is dismissed,
// instead of sending WM_COMMAND to the owner. TPM_NONOTIFY suppresses the menu's notification
// messages.
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002

// Dialogs.
WINLAYER_API INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                                            LPARAM initParam);
// EndDialog only marks the dialog to close. DialogBoxParamA returns after the current message is
// handled.
WINLAYER_API BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
WINLAYER_API HWND WINAPI GetDlgItem(HWND dialog, int id);
WINLAYER_API int WINAPI GetDlgCtrlID(HWND window);
WINLAYER_API BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
WINLAYER_API UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int capacity);
// SendDlgItemMessageA is SendMessageA sent to GetDlgItem(dialog, id).
WINLAYER_API LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Returns one of the BST_ values. CheckDlgButton takes one as check.
WINLAYER_API UINT WINAPI IsDlgButtonChecked(HWND dialog, int id);
WINLAYER_API BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check);
WINLAYER_API LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Messages.
WINLAYER_API LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Waits at most timeoutMs for another process's window to answer; 0 (last error ERROR_TIMEOUT)
// when it does not. The process's own windows answer as through SendMessageA.
WINLAYER_API LRESULT WINAPI SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                                UINT timeoutMs, PDWORD_PTR result);
// PostMessageA queues the message and returns at once, and GetMessageA later picks it up.
// SendMessageA runs the window procedure before returning its result.
WINLAYER_API BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// exitCode becomes WM_QUIT's wParam, and GetMessageA then returns 0 so the message loop ends.
WINLAYER_API void WINAPI PostQuitMessage(int exitCode);

// Windows.
WINLAYER_API BOOL WINAPI IsWindow(HWND window);
WINLAYER_API BOOL WINAPI DestroyWindow(HWND window);
WINLAYER_API HWND WINAPI GetParent(HWND window);
WINLAYER_API BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
// capacity counts the terminator. The result is the number of characters copied without it, so a
// buffer of GetWindowTextLengthA + 1 holds the whole text.
WINLAYER_API int WINAPI GetWindowTextA(HWND window, LPSTR text, int capacity);
WINLAYER_API int WINAPI GetWindowTextLengthA(HWND window);
WINLAYER_API BOOL WINAPI ShowWindow(HWND window, int command);
WINLAYER_API BOOL WINAPI IsWindowVisible(HWND window);
WINLAYER_API BOOL WINAPI EnableWindow(HWND window, BOOL enable);
WINLAYER_API HWND WINAPI SetFocus(HWND window);
WINLAYER_API HWND WINAPI GetFocus(void);
WINLAYER_API HWND WINAPI GetActiveWindow(void);
WINLAYER_API HWND WINAPI GetDesktopWindow(void);
WINLAYER_API BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
WINLAYER_API BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
WINLAYER_API BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
WINLAYER_API BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
WINLAYER_API BOOL WINAPI InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
WINLAYER_API BOOL WINAPI UpdateWindow(HWND window);
WINLAYER_API HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName);
WINLAYER_API int WINAPI GetClassNameA(HWND window, LPSTR className, int capacity);
// SetClassLongA returns the previous value, so an icon replaced through GCL_HICON can be handed to
// DestroyIcon.
WINLAYER_API DWORD WINAPI SetClassLongA(HWND window, int index, LONG value);
WINLAYER_API DWORD WINAPI GetClassLongA(HWND window, int index);
WINLAYER_API LONG WINAPI GetWindowLongA(HWND window, int index);
WINLAYER_API LONG WINAPI SetWindowLongA(HWND window, int index, LONG value);
WINLAYER_API DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId);
WINLAYER_API int WINAPI GetSystemMetrics(int index);
WINLAYER_API BOOL WINAPI ScreenToClient(HWND window, LPPOINT point);
WINLAYER_API BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
// MapDialogRect converts a rectangle in dialog units into pixels using the dialog's font.
WINLAYER_API BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect);

// Message boxes.
WINLAYER_API int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
// type is an MB_ICON value, or MB_OK for the default sound.
WINLAYER_API BOOL WINAPI MessageBeep(UINT type);

// Icons and cursors.
WINLAYER_API HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
WINLAYER_API BOOL WINAPI DestroyIcon(HICON icon);
WINLAYER_API HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
// SetCursor returns the cursor it replaced. Keeping that cursor lets it be restored, for example
// after showing IDC_WAIT during a long step.
WINLAYER_API HCURSOR WINAPI SetCursor(HCURSOR cursor);
WINLAYER_API HCURSOR WINAPI GetCursor(void);
WINLAYER_API BOOL WINAPI GetCursorPos(LPPOINT point);

// Menus.
WINLAYER_API HMENU WINAPI CreatePopupMenu(void);
WINLAYER_API BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
WINLAYER_API BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, LPCRECT rect);
WINLAYER_API BOOL WINAPI DestroyMenu(HMENU menu);
WINLAYER_API int WINAPI GetMenuItemCount(HMENU menu);

// Window classes and plain top-level windows with their own message loop, as a product's main
// window is made.
DECLARE_HANDLE(HBRUSH);
// lpszClassName is the name that CreateWindowExA, FindWindowA and GetClassNameA use for windows of
// this class.
typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;
// CW_USEDEFAULT (INT_MIN) in x or width asks the system to choose the position or size.
#define CW_USEDEFAULT ((int)0x80000000)
// WS_OVERLAPPEDWINDOW = 0x00C00000 | 0x00080000 | 0x00040000 | 0x00020000 | 0x00010000 =
// 0x00CF0000.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif
// RegisterClassA returns 0 with ERROR_CLASS_ALREADY_EXISTS when a class of that name is already
// registered. A class is therefore registered once, before any CreateWindowExA that names it.
WINLAYER_API ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
WINLAYER_API HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                         int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                         LPVOID parameter);
// Waits for a posted message of this thread, running messages sent to its windows by other
// threads and processes meanwhile; 0 after PostQuitMessage.
WINLAYER_API BOOL WINAPI GetMessageA(LPMSG message, HWND window, UINT first, UINT last);
// The usual loop calls GetMessageA, then TranslateMessage, which adds WM_CHAR for WM_KEYDOWN, then
// DispatchMessageA, which calls the window's WNDPROC. It repeats until GetMessageA returns 0.
WINLAYER_API BOOL WINAPI TranslateMessage(const MSG* message);
WINLAYER_API LRESULT WINAPI DispatchMessageA(const MSG* message);
// Top-level windows of this process and of other programs running on the same prefix; a search
// continues behind `after`. Only top-level searches (no parent) are supported.
WINLAYER_API HWND WINAPI FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName);

// The process entry point that the layer calls, as Windows calls a GUI program's.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
