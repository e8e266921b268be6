// Modal dialogs: a template of the program's resources becomes a dialog window with its
// controls, WM_INITDIALOG fills it, and the modal loop delivers posted messages and the front
// end's input until EndDialog.
#include <strings.h>

#include <memory>

#include "user/ui.h"

namespace winlayer {

namespace {

thread_local std::vector<Window*> running;  // the modal dialogs of this thread, innermost last

Kind KindOf(const ControlTemplate& control) {
  const char* name = control.className.c_str();
  if (strcasecmp(name, "Button") == 0) {
    DWORD type = control.style & BS_TYPEMASK;
    bool check = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
    return check ? Kind::CheckBox : Kind::Button;
  }
  if (strcasecmp(name, "Edit") == 0) return Kind::Edit;
  if (strcasecmp(name, "ComboBox") == 0) return Kind::Combo;
  if (strcasecmp(name, WC_LISTVIEWA) == 0) return Kind::ListView;
  return Kind::Static;
}

// Dialog units of a dialog as pixels: a quarter of its font's average character width
// horizontally, an eighth of its height vertically.
RECT PixelRect(const Window* dialog, int x, int y, int cx, int cy) {
  auto across = [dialog](int units) { return units * dialog->unitX / 4; };
  auto down = [dialog](int units) { return units * dialog->unitY / 8; };
  int left = across(x), top = down(y);
  return {left, top, left + across(cx), top + down(cy)};
}

Window* CreateDialogWindow(const DialogTemplate& form, Window* owner, DLGPROC procedure) {
  auto record = std::make_unique<Window>();
  record->kind = Kind::Dialog;
  record->className = "#32770";
  record->style = form.style;
  record->exStyle = form.exStyle;
  record->text = form.caption;
  record->dialogProc = procedure;
  POINT units = CurrentFrontEnd().BaseUnits(form.fontFace, form.fontSize);
  record->unitX = units.x;
  record->unitY = units.y;
  RECT client = PixelRect(record.get(), form.x, form.y, form.cx, form.cy);
  int captionHeight = (form.style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
  int originX = owner != nullptr ? owner->rect.left : 0, originY = owner != nullptr ? owner->rect.top : 0;
  record->rect = {originX + client.left, originY + client.top, originX + client.right + 2 * kFrame,
                  originY + client.bottom + 2 * kFrame + captionHeight};
  Window* dialog = AddWindowRecord(std::move(record));
  for (const ControlTemplate& item : form.controls) {
    auto control = std::make_unique<Window>();
    control->kind = KindOf(item);
    control->parent = dialog;
    control->className = item.className;
    control->id = item.id;
    control->style = item.style;
    control->exStyle = item.exStyle;
    control->visible = (item.style & WS_VISIBLE) != 0;
    control->rect = PixelRect(dialog, item.x, item.y, item.cx, item.cy);
    // An icon control's text names its icon resource; it shows no text.
    bool icon = control->kind == Kind::Static && (item.style & SS_TYPEMASK) == SS_ICON;
    control->text = icon ? "" : item.text;
    if (icon) control->icon = ProgramIcon(item.text);
    dialog->children.push_back(AddWindowRecord(std::move(control)));
  }
  PublishTopLevel(dialog);
  return dialog;
}

Window* FirstTabStop(Window* dialog) {
  for (Window* control : dialog->children) {
    if ((control->style & WS_TABSTOP) != 0 && control->visible) return control;
  }
  return nullptr;
}

void RunModalLoop(Window* dialog) {
  FrontEnd& frontEnd = CurrentFrontEnd();
  frontEnd.DialogShown(dialog);
  while (!dialog->ended) {
    MSG message;
    if (TakePostedMessage(message)) {
      Deliver(message);
    } else if (dialog->ended) {
      break;  // a message sent by another thread or process ended it: no input is awaited
    } else if (!frontEnd.NextInput(dialog) && !dialog->ended) {
      // No input will come any more: close the dialog as its close box would, and end it if its
      // procedure does not, so that the program never waits for nothing.
      SendMessageA(dialog->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      if (!dialog->ended) dialog->ended = true;
    }
  }
  frontEnd.DialogEnded(dialog);
}

}  // namespace

Window* ActiveDialog() { return running.empty() ? nullptr : running.back(); }

}  // namespace winlayer

using namespace winlayer;

WINLAYER_API INT_PTR WINAPI DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC procedure,
                                            LPARAM initParam) {
  std::string name = ResourceName(templateName);
  const DialogTemplate* form = nullptr;
  for (const auto& [resourceName, dialog] : ProgramResources().dialogs) {
    if (strcasecmp(resourceName.c_str(), name.c_str()) == 0) form = &dialog;
  }
  if (form == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  // Nothing of the dialog runs, not even its WM_INITDIALOG: the program changes nothing.
  if (NobodyToAsk()) {
    SetLastError(ERROR_REQUIRES_INTERACTIVE_WINDOWSTATION);
    return -1;
  }
  Window* dialog = CreateDialogWindow(*form, FindWindowRecord(owner), procedure);
  running.push_back(dialog);
  Window* focus = FirstTabStop(dialog);
  SendMessageA(dialog->handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus != nullptr ? focus->handle : nullptr),
               initParam);
  if (!dialog->ended) RunModalLoop(dialog);
  SendMessageA(dialog->handle, WM_DESTROY, 0, 0);
  running.pop_back();
  INT_PTR result = dialog->result;
  DestroyWindowRecord(dialog);
  return result;
}

WINLAYER_API BOOL WINAPI EndDialog(HWND handle, INT_PTR result) {
  Window* dialog = FindWindowRecord(handle);
  if (dialog == nullptr || dialog->kind != Kind::Dialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  dialog->ended = true;
  dialog->result = result;
  return TRUE;
}

WINLAYER_API BOOL WINAPI DestroyWindow(HWND handle) {
  Window* window = FindWindowRecord(handle);
  if (window == nullptr) {
    // As on Windows, only a window's own thread destroys it.
    WindowFacts facts;
    SetLastError(ReadWindowFacts(handle, facts) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (window->windowProc != nullptr) return DestroyPlainWindow(window);
  // A modal dialog is destroyed by its own loop once it has ended.
  if (window->kind == Kind::Dialog) return EndDialog(handle, 0);
  return FALSE;
}

WINLAYER_API HWND WINAPI GetDlgItem(HWND handle, int id) {
  Window* dialog = FindWindowRecord(handle);
  if (dialog != nullptr) {
    for (Window* control : dialog->children) {
      if (control->id == id) return control->handle;
    }
  }
  SetLastError(dialog != nullptr ? ERROR_CONTROL_ID_NOT_FOUND : ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

WINLAYER_API int WINAPI GetDlgCtrlID(HWND handle) {
  Window* window = FindWindowRecord(handle);
  return window != nullptr && window->parent != nullptr ? window->id : 0;
}

WINLAYER_API BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr && SetWindowTextA(control, text);
}

WINLAYER_API UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int capacity) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) {
    if (text != nullptr && capacity > 0) text[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(control, text, capacity));
}

WINLAYER_API LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? SendMessageA(control, message, wParam, lParam) : 0;
}

WINLAYER_API UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

WINLAYER_API BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return FALSE;
  SendMessageA(control, BM_SETCHECK, check, 0);
  return TRUE;
}

WINLAYER_API BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
  const Window* window = FindWindowRecord(dialog);
  if (window == nullptr || rect == nullptr) return FALSE;
  *rect = {rect->left * window->unitX / 4, rect->top * window->unitY / 8, rect->right * window->unitX / 4,
           rect->bottom * window->unitY / 8};
  return TRUE;
}
