// The dialog as a window: its client area at the pixels the layer computed from the template,
// one widget per control, and the dialog manager's keys: Tab and Shift+Tab through the tab stops
// in template order, arrows within a group of buttons, Enter for the default push button, Esc
// for Cancel, mnemonics, and the context menu from the menu key or Shift+F10.
#include <FL/Fl.H>

#include <algorithm>
#include <cctype>

#include "frontends/window/window.h"

namespace winlayer::window {

namespace {

bool TakesFocus(const Window* control) {
  return control->visible && (control->style & WS_DISABLED) == 0 && control->kind != Kind::Static;
}

bool IsPushButton(const Window* control) { return control != nullptr && control->kind == Kind::Button; }

void CloseBox(Fl_Widget* window, void*) {
  Window* dialog = static_cast<DialogWindow*>(window)->record();
  // Esc reaches the dialog as a key; only the close box calls this.
  SendMessageA(dialog->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace

DialogWindow::DialogWindow(Window* dialog) : Fl_Double_Window(1, 1), dialog_(dialog) {
  RECT client;
  GetClientRect(dialog->handle, &client);
  POINT origin{0, 0};
  ClientToScreen(dialog->handle, &origin);
  Fl_Double_Window::resize(origin.x, origin.y, std::max(1, int(client.right)), std::max(1, int(client.bottom)));
  color(kFace);
  copy_label(Shown(dialog->text).c_str());
  xclass("winlayer");
  callback(CloseBox);
  begin();
  for (Window* control : dialog->children) {
    const RECT& r = control->rect;
    MakeControlWidget(control, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  menuAnchor_ = new Fl_Menu_Button(0, 0, 1, 1);
  menuAnchor_->hide();
  const Font font = FontOf(dialog);
  menuAnchor_->textfont(font.face);
  menuAnchor_->textsize(font.size);
  menuAnchor_->selection_color(kSelection);
  end();
  icons_ = IconImagesOf(reinterpret_cast<HICON>(static_cast<uintptr_t>(GetClassLongA(dialog->handle, GCL_HICON))));
  if (!icons_.empty()) icons(const_cast<const Fl_RGB_Image**>(icons_.data()), static_cast<int>(icons_.size()));
}

DialogWindow::~DialogWindow() {
  for (Fl_RGB_Image* image : icons_) delete image;
}

void DialogWindow::resize(int x, int y, int w, int h) {
  Fl_Double_Window::resize(x, y, w, h);
  // A window manager may place the window elsewhere: the layer's record follows, so that
  // screen positions (the pointer's, a menu's) stay right.
  POINT origin{0, 0};
  ClientToScreen(dialog_->handle, &origin);
  RECT& r = dialog_->rect;
  r = {r.left + (x - origin.x), r.top + (y - origin.y), r.right + (x - origin.x), r.bottom + (y - origin.y)};
}

void DialogWindow::Refresh(Window* window) {
  if (window == dialog_) {
    copy_label(Shown(dialog_->text).c_str());
    redraw();
    return;
  }
  for (int i = 0; i < children(); ++i) {
    if (RecordOf(child(i)) == window) SyncControlWidget(child(i));
  }
}

Window* DialogWindow::ShownDefault() const {
  if (Fl::focus() != nullptr && Fl::focus()->window() == this && IsPushButton(RecordOf(Fl::focus()))) {
    return RecordOf(Fl::focus());
  }
  for (Window* control : dialog_->children) {
    if (IsPushButton(control) && (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return control;
  }
  return nullptr;
}

Fl_Widget* DialogWindow::WidgetAt(int x, int y) const {
  for (int i = children() - 1; i >= 0; --i) {
    Fl_Widget* widget = child(i);
    if (widget != menuAnchor_ && widget->visible() && x >= widget->x() && x < widget->x() + widget->w() &&
        y >= widget->y() && y < widget->y() + widget->h()) {
      return widget;
    }
  }
  return nullptr;
}

void DialogWindow::MoveFocus(int step) {
  std::vector<Fl_Widget*> stops;
  for (int i = 0; i < children(); ++i) {
    Window* control = RecordOf(child(i));
    if (child(i) != menuAnchor_ && TakesFocus(control) && (control->style & WS_TABSTOP) != 0) stops.push_back(child(i));
  }
  if (stops.empty()) return;
  auto at = std::find(stops.begin(), stops.end(), Fl::focus());
  int next = 0;
  if (at == stops.end()) {
    next = step > 0 ? 0 : static_cast<int>(stops.size()) - 1;
  } else {
    const int count = static_cast<int>(stops.size());
    next = (static_cast<int>(at - stops.begin()) + step + count) % count;
  }
  stops[next]->take_focus();
  redraw();
}

// Arrows move among the controls of the focused button's group: from a control with WS_GROUP
// up to the next one.
void DialogWindow::MoveInGroup(int step) {
  const auto& controls = dialog_->children;
  const int count = static_cast<int>(controls.size());
  auto at = std::find(controls.begin(), controls.end(), RecordOf(Fl::focus()));
  if (at == controls.end()) return;
  const int index = static_cast<int>(at - controls.begin());
  int start = index, end = index + 1;
  while (start > 0 && (controls[start]->style & WS_GROUP) == 0) --start;
  while (end < count && (controls[end]->style & WS_GROUP) == 0) ++end;
  for (int k = 1; k < end - start; ++k) {
    const int candidate = start + ((index - start) + k * (step > 0 ? 1 : end - start - 1)) % (end - start);
    if (!TakesFocus(controls[candidate])) continue;
    for (int i = 0; i < children(); ++i) {
      if (RecordOf(child(i)) == controls[candidate]) child(i)->take_focus();
    }
    redraw();
    return;
  }
}

void DialogWindow::PressDefault() {
  const Window* button = ShownDefault();
  if (button != nullptr && (button->style & WS_DISABLED) != 0) return;
  const int id = button != nullptr ? button->id : IDOK;
  SendMessageA(dialog_->handle, WM_COMMAND, MAKELONG(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(button != nullptr ? button->handle : nullptr));
}

// The menu key and Shift+F10 ask for the focused control's menu; it opens at the control (a
// list's at its focused item), where a person looks, rather than wherever the pointer is.
void DialogWindow::ContextMenuFromKeyboard() {
  Fl_Widget* focus = Fl::focus() != nullptr && Fl::focus()->window() == this ? Fl::focus() : nullptr;
  Window* target = focus != nullptr ? RecordOf(focus) : dialog_;
  POINT at{x() + w() / 2, y() + h() / 2};
  if (focus != nullptr && !ListMenuPoint(focus, at)) at = {x() + focus->x() + 8, y() + focus->y() + focus->h() / 2};
  SendContextMenu(dialog_, target, at);
}

bool DialogWindow::FocusAfterMnemonic(char key) {
  const auto& controls = dialog_->children;
  for (size_t i = 0; i < controls.size(); ++i) {
    const Window* label = controls[i];
    if (label->kind != Kind::Static || (label->style & SS_NOPREFIX) != 0 || MnemonicOf(label->text) != key) continue;
    // A label's mnemonic gives the focus to the control behind it in template order.
    for (size_t j = i + 1; j < controls.size(); ++j) {
      if (!TakesFocus(controls[j])) continue;
      for (int k = 0; k < children(); ++k) {
        if (RecordOf(child(k)) == controls[j]) child(k)->take_focus();
      }
      redraw();
      return true;
    }
  }
  return false;
}

int DialogWindow::handle(int event) {
  if (event == FL_PUSH || event == FL_MOVE || event == FL_DRAG || event == FL_RELEASE) {
    SetPointer({Fl::event_x_root(), Fl::event_y_root()});
  }
  switch (event) {
    case FL_KEYBOARD:
    case FL_SHORTCUT: {
      // Keys the focused control did not take; shortcuts go to the buttons' mnemonics first.
      if (event == FL_SHORTCUT && Fl_Double_Window::handle(event)) return 1;
      const int key = Fl::event_key();
      const bool shift = Fl::event_state(FL_SHIFT) != 0;
      if (key == FL_Tab && !Fl::event_state(FL_CTRL | FL_ALT)) {
        MoveFocus(shift ? -1 : 1);
      } else if (key == FL_Enter || key == FL_KP_Enter) {
        PressDefault();
      } else if (key == FL_Escape) {
        HWND cancel = GetDlgItem(dialog_->handle, IDCANCEL);
        SendMessageA(dialog_->handle, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      } else if (key == FL_Menu || (key == FL_F + 10 && shift)) {
        ContextMenuFromKeyboard();
      } else if ((key == FL_Up || key == FL_Left || key == FL_Down || key == FL_Right) && Fl::focus() != nullptr &&
                 Fl::focus()->window() == this && RecordOf(Fl::focus()) != nullptr &&
                 (RecordOf(Fl::focus())->kind == Kind::Button || RecordOf(Fl::focus())->kind == Kind::CheckBox)) {
        MoveInGroup(key == FL_Up || key == FL_Left ? -1 : 1);
      } else {
        const char* typed = Fl::event_text();
        const bool inEdit =
            Fl::focus() != nullptr && RecordOf(Fl::focus()) != nullptr && RecordOf(Fl::focus())->kind == Kind::Edit;
        if (typed == nullptr || typed[0] == '\0' || (inEdit && !Fl::event_state(FL_ALT))) return 0;
        return FocusAfterMnemonic(static_cast<char>(std::tolower(static_cast<unsigned char>(typed[0])))) ? 1 : 0;
      }
      return 1;
    }
    case FL_PUSH:
      if (Fl_Double_Window::handle(event)) return 1;
      if (Fl::event_button() != FL_RIGHT_MOUSE) return 0;
      rightPressed_ = WidgetAt(Fl::event_x(), Fl::event_y());
      return 1;
    case FL_RELEASE: {
      if (Fl::event_button() != FL_RIGHT_MOUSE) return Fl_Double_Window::handle(event);
      // Statics and disabled controls let the click through to the dialog, as on Windows.
      Window* target = rightPressed_ != nullptr ? RecordOf(rightPressed_) : nullptr;
      if (target == nullptr || !TakesFocus(target)) target = dialog_;
      rightPressed_ = nullptr;
      SendContextMenu(dialog_, target, {Fl::event_x_root(), Fl::event_y_root()});
      return 1;
    }
    default:
      return Fl_Double_Window::handle(event);
  }
}

void PlaceOver(Fl_Window* window, Fl_Window* owner) {
  if (owner != nullptr && owner->shown() && owner->visible()) {
    window->position(owner->x() + (owner->w() - window->w()) / 2, owner->y() + (owner->h() - window->h()) / 2);
  } else {
    window->position((Fl::w() - window->w()) / 2, (Fl::h() - window->h()) / 2);
  }
}

}  // namespace winlayer::window
