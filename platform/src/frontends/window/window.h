// The window front end's parts: the look of Windows' standard controls drawn with FLTK, the
// widgets that stand for the layer's controls, the dialog window, message boxes and the folder
// browser. The layer's window records stay the truth: widgets draw from them and turn a person's
// actions into the messages a Windows control would send.
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Menu_Button.H>

#include <string>
#include <vector>

#include "user/ui.h"

namespace winlayer::window {

// ---- The look: the colours and edges of Windows' standard scheme (look.cpp)

extern const Fl_Color kFace, kHighlightEdge, kShadow, kDarkShadow, kField, kText, kSelection, kSelectionText, kGrayText;

void RaisedEdge(int x, int y, int w, int h);                   // a button's two-pixel edge
void SunkenEdge(int x, int y, int w, int h);                   // a field's two-pixel edge
void FocusRect(int x, int y, int w, int h);                    // the dotted focus rectangle
void CheckBoxImage(int x, int y, bool checked, bool enabled);  // 13 × 13 pixels
void PushButtonFace(int x, int y, int w, int h, const std::string& label, bool pressed, bool isDefault, bool focused,
                    bool enabled);

struct Font {
  Fl_Font face = FL_HELVETICA;
  int size = 11;
};
// The font that stands for a Windows font: its face mapped to a comparable installed family.
Font FontOf(const std::string& face, int pixels, bool bold = false, bool italic = false);
// The font of a window (WM_SETFONT), else the dialog font of 8-point MS Sans Serif.
Font FontOf(const Window* window);
int PixelsFromPoints(int points);

// Text as the screen shows it: UTF-8.
std::string Shown(const std::string& ansi);
// Draws a label whose mnemonic (&) is underlined; && is one &.
void DrawLabel(const std::string& ansi, int x, int y, int w, int h, Fl_Align align);
// The lower-case character a label's mnemonic names; 0 when it has none.
char MnemonicOf(const std::string& ansi);

// A button as Windows' push buttons and check boxes behave (controls.cpp): it answers the left
// mouse button only (a right click is the dialog's, WM_CONTEXTMENU) and Space of the keys, and
// its window is redrawn as it gains or loses the focus, which decides the default push button.
class WindowsButton : public Fl_Button {
 public:
  WindowsButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
  int handle(int event) override;
};

// ---- Waiting for a person (front_end.cpp)

// Waits for input; true when another thread or process sent a message meanwhile.
bool WaitForInput();

// ---- The dialog window (dialog_window.cpp)

class DialogWindow : public Fl_Double_Window {
 public:
  explicit DialogWindow(Window* dialog);
  ~DialogWindow() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;

  Window* record() const { return dialog_; }
  // Shows what changed in the record of the dialog or one of its controls.
  void Refresh(Window* window);
  // The popup menu's anchor: menus of this window open relative to it, in its font.
  Fl_Menu_Button* menuAnchor() const { return menuAnchor_; }
  // The dialog's push button drawn as default: the focused push button, else the template's.
  Window* ShownDefault() const;

 private:
  void MoveFocus(int step);
  void MoveInGroup(int step);
  void PressDefault();
  void ContextMenuFromKeyboard();
  bool FocusAfterMnemonic(char key);
  Fl_Widget* WidgetAt(int x, int y) const;

  Window* dialog_;
  Fl_Menu_Button* menuAnchor_;
  std::vector<Fl_RGB_Image*> icons_;
  Fl_Widget* rightPressed_ = nullptr;  // where the right button went down
};

// The layer's record a widget stands for.
inline Window* RecordOf(const Fl_Widget* widget) { return static_cast<Window*>(widget->user_data()); }
// The widget of a control, made for its kind.
Fl_Widget* MakeControlWidget(Window* control, int x, int y, int w, int h);
// Brings a control's widget up to date with its record.
void SyncControlWidget(Fl_Widget* widget);
// Where a list's menu opens when asked for from the keyboard, in screen pixels; false for
// widgets that are no list.
bool ListMenuPoint(Fl_Widget* widget, POINT& at);
// True for widgets with a context menu of their own (edits).
bool OpensOwnMenu(Fl_Widget* widget);
// Sends a context menu request for a control (or the dialog) at a screen position.
void SendContextMenu(Window* dialog, Window* target, POINT at);
// The images of an icon as FLTK images; the caller owns them.
std::vector<Fl_RGB_Image*> IconImagesOf(HICON icon);

// ---- Message boxes and the folder browser (message_box.cpp, folder_browser.cpp)

int RunMessageBox(DialogWindow* owner, const std::string& text, const std::string& caption, UINT style);
bool RunFolderBrowser(DialogWindow* owner, const std::string& initial, std::string& picked);

// Centres a new window on its owner when the owner is shown, else on the screen.
void PlaceOver(Fl_Window* window, Fl_Window* owner);

}  // namespace winlayer::window
