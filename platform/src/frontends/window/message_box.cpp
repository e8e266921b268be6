// Message boxes as Windows draws them: the caption, the icon of the MB_ICON style, the text
// wrapped beside it, and the buttons of the MB_ type centred below, 75 × 23 pixels, the default
// one (MB_DEFBUTTONn) focused. Enter presses the focused button, Esc and the close box answer
// Cancel where the box has one (OK where OK is its only button), arrows and Tab move between
// the buttons, a button's letter presses it.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "frontends/window/window.h"

namespace winlayer::window {

namespace {

constexpr int kMargin = 11;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 6;
constexpr int kWidestText = 440;
// Windows makes a box wide enough for its caption. The window manager draws the caption here, in
// a title font commonly of up to 12 points (17 pixels at 100 dots per inch), beside the caption's
// icon and its three buttons with some space before them.
constexpr int kTitleFontSize = 17;
constexpr int kTitleBarControls = 5 * 20;

// The system icons, drawn: a red disc with a white cross (error), a yellow triangle with "!"
// (warning), a blue disc with "i" (information) or "?" (question).
void DrawSystemIcon(UINT icon, int x, int y) {
  const int c = kIconSize / 2;
  if (icon == MB_ICONEXCLAMATION) {
    fl_color(fl_rgb_color(255, 204, 0));
    fl_polygon(x + c, y + 1, x + kIconSize - 1, y + kIconSize - 3, x + 1, y + kIconSize - 3);
    fl_color(kText);
    fl_loop(x + c, y + 1, x + kIconSize - 1, y + kIconSize - 3, x + 1, y + kIconSize - 3);
    fl_font(FL_HELVETICA_BOLD, 20);
    fl_draw("!", x, y + 6, kIconSize, kIconSize - 8, FL_ALIGN_CENTER);
    return;
  }
  fl_color(icon == MB_ICONHAND ? fl_rgb_color(204, 0, 0) : fl_rgb_color(0, 70, 200));
  fl_pie(x, y, kIconSize, kIconSize, 0, 360);
  fl_color(kField);
  if (icon == MB_ICONHAND) {
    fl_line_style(FL_SOLID, 4);
    fl_line(x + 10, y + 10, x + kIconSize - 11, y + kIconSize - 11);
    fl_line(x + kIconSize - 11, y + 10, x + 10, y + kIconSize - 11);
    fl_line_style(0);
    return;
  }
  fl_font(FL_TIMES_BOLD, 24);
  fl_draw(icon == MB_ICONQUESTION ? "?" : "i", x, y, kIconSize, kIconSize, FL_ALIGN_CENTER);
}

class MessageButton : public WindowsButton {
 public:
  MessageButton(int x, int y, int id, int* answer)
      : WindowsButton(x, y, kButtonWidth, kButtonHeight), id_(id), answer_(answer) {
    copy_label(Shown(ButtonText(id)).c_str());
    callback(Pressed);
  }

  void draw() override {
    fl_font(labelfont(), labelsize());
    const bool focused = Fl::focus() == this;
    PushButtonFace(x(), y(), w(), h(), label(), value() != 0, focused, focused, true);
  }

  int id() const { return id_; }

 private:
  static void Pressed(Fl_Widget* widget, void*) {
    auto* button = static_cast<MessageButton*>(widget);
    *button->answer_ = button->id_;
  }

  int id_;
  int* answer_;
};

class MessageWindow : public Fl_Double_Window {
 public:
  MessageWindow(int w, int h, int* answer, int escapeAnswer)
      : Fl_Double_Window(w, h), answer_(answer), escapeAnswer_(escapeAnswer) {
    callback(CloseBox, this);
  }

  int handle(int event) override {
    if (event != FL_KEYBOARD && event != FL_SHORTCUT) return Fl_Double_Window::handle(event);
    if (event == FL_SHORTCUT && Fl_Double_Window::handle(event)) return 1;
    const int key = Fl::event_key();
    if (key == FL_Enter || key == FL_KP_Enter) {
      if (auto* focused = dynamic_cast<MessageButton*>(Fl::focus())) *answer_ = focused->id();
    } else if (key == FL_Escape) {
      if (escapeAnswer_ != 0) *answer_ = escapeAnswer_;
    } else if (key == FL_Tab || key == FL_Left || key == FL_Right || key == FL_Up || key == FL_Down) {
      const bool back = key == FL_Left || key == FL_Up || (key == FL_Tab && Fl::event_state(FL_SHIFT));
      std::vector<Fl_Widget*> buttons;
      for (int i = 0; i < children(); ++i) {
        if (dynamic_cast<MessageButton*>(child(i)) != nullptr) buttons.push_back(child(i));
      }
      auto at = std::find(buttons.begin(), buttons.end(), Fl::focus());
      const int count = static_cast<int>(buttons.size());
      const int index = at == buttons.end() ? 0 : static_cast<int>(at - buttons.begin());
      buttons[(index + (back ? count - 1 : 1)) % count]->take_focus();
      redraw();
    } else {
      return 0;
    }
    return 1;
  }

 private:
  static void CloseBox(Fl_Widget*, void* window) {
    auto* box = static_cast<MessageWindow*>(window);
    if (box->escapeAnswer_ != 0) *box->answer_ = box->escapeAnswer_;
  }

  int* answer_;
  int escapeAnswer_;
};

class TextBox : public Fl_Widget {
 public:
  TextBox(int x, int y, int w, int h, std::string text, UINT icon)
      : Fl_Widget(x, y, w, h), text_(std::move(text)), icon_(icon) {}

  void draw() override {
    fl_color(kFace);
    fl_rectf(x(), y(), w(), h());
    int textX = x();
    if (icon_ != 0) {
      DrawSystemIcon(icon_, x(), y());
      textX += kIconSize + kMargin;
    }
    const Font font = FontOf("MS Sans Serif", PixelsFromPoints(8));
    fl_font(font.face, font.size);
    fl_color(kText);
    fl_draw(text_.c_str(), textX, y(), x() + w() - textX, h(),
            static_cast<Fl_Align>(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP | FL_ALIGN_INSIDE), nullptr, 0);
  }

 private:
  std::string text_;
  UINT icon_;
};

// The text as shown: UTF-8, line ends as single newlines, none at the end.
std::string MessageText(const std::string& ansi) {
  std::string text;
  for (char c : Shown(ansi)) {
    if (c != '\r') text += c;
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

int RunMessageBox(DialogWindow* owner, const std::string& text, const std::string& caption, UINT style) {
  const std::vector<int>& buttons = ButtonsOf(style);
  const UINT icon = style & MB_ICONMASK;
  const UINT shownIcon =
      icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION || icon == MB_ICONASTERISK ? icon
                                                                                                              : 0;
  int escapeAnswer = buttons.size() == 1 ? buttons[0] : 0;
  for (const int button : buttons) {
    if (button == IDCANCEL) escapeAnswer = IDCANCEL;
  }

  // The text's extent, wrapped at the widest line a box allows.
  const std::string shown = MessageText(text);
  const Font font = FontOf("MS Sans Serif", PixelsFromPoints(8));
  fl_font(font.face, font.size);
  int textWidth = kWidestText, textHeight = 0;
  fl_measure(shown.c_str(), textWidth, textHeight, 0);
  const int iconWidth = shownIcon != 0 ? kIconSize + kMargin : 0;
  const int contentWidth = iconWidth + textWidth;
  const int contentHeight = std::max(textHeight, shownIcon != 0 ? kIconSize : 0);
  const int rowWidth = static_cast<int>(buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
  const Font titleFont = FontOf("", kTitleFontSize, true);
  fl_font(titleFont.face, titleFont.size);
  const int captionWidth = static_cast<int>(fl_width(Shown(caption).c_str())) + kTitleBarControls;
  const int widest = kWidestText + kIconSize + 3 * kMargin + 8;
  const int width = std::max(std::max(contentWidth, rowWidth) + 2 * kMargin + 8, std::min(captionWidth, widest));
  const int height = kMargin + contentHeight + 14 + kButtonHeight + kMargin;

  int answer = 0;
  MessageWindow box(width, height, &answer, escapeAnswer);
  box.color(kFace);
  box.copy_label(Shown(caption).c_str());
  box.xclass("winlayer");
  box.begin();
  new TextBox(kMargin, kMargin, width - 2 * kMargin, contentHeight, shown, shownIcon);
  int buttonX = (width - rowWidth) / 2;
  const int defaultId = DefaultButtonOf(style);
  MessageButton* focused = nullptr;
  for (const int id : buttons) {
    auto* button = new MessageButton(buttonX, height - kMargin - kButtonHeight, id, &answer);
    button->labelfont(font.face);
    button->labelsize(font.size);
    if (id == defaultId) focused = button;
    buttonX += kButtonWidth + kButtonGap;
  }
  box.end();
  box.set_modal();
  PlaceOver(&box, owner);
  box.show();
  if (focused != nullptr) focused->take_focus();

  while (answer == 0 && box.shown()) {
    // Messages sent meanwhile by other threads and processes are served, as on Windows.
    if (WaitForInput()) RunSentMessages();
  }
  box.hide();
  Fl::flush();
  return answer != 0 ? answer : defaultId;
}

}  // namespace winlayer::window
