// The window front end: every dialog and message box of the program as a real X11 window drawn
// with FLTK. The library is loaded by the layer only when this front end is chosen.
//
// Dialog units become pixels through the base units of the template's font, measured as
// Windows measures them: the average width of the 52 letters of the alphabet, rounded, and the
// font's height. For 8-point MS Sans Serif the stand-in is 11-pixel Liberation Sans, whose base
// units are 6 × 13, as MS Sans Serif's at 96 dots per inch.
#include <X11/Xlib.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <map>
#include <memory>

#include "frontends/window/window.h"

namespace winlayer::window {

namespace {

bool sentMessagePending = false;

void SentMessageArrived(int, void*) {
  SentMessageSignal();  // empties the signal so that it fires once per burst
  sentMessagePending = true;
}

class WindowFrontEnd : public FrontEnd {
 public:
  WindowFrontEnd() {
    Fl::background(212, 208, 200);
    Fl::background2(255, 255, 255);
    Fl::foreground(0, 0, 0);
    Fl::set_color(FL_SELECTION_COLOR, kSelection);
    Fl::visible_focus(1);
    if (SentMessageSignal() >= 0) Fl::add_fd(SentMessageSignal(), FL_READ, SentMessageArrived);
  }

  ~WindowFrontEnd() override {
    if (SentMessageSignal() >= 0) Fl::remove_fd(SentMessageSignal());
  }

  void DialogShown(Window* dialog) override {
    auto window = std::make_unique<DialogWindow>(dialog);
    Window* owner = dialog->parent;
    if (owner != nullptr && windows_.count(owner) != 0) window->set_modal();
    window->show();
    // The focus starts on the first tab stop, where the dialog manager puts it.
    for (int i = 0; i < window->children(); ++i) {
      Window* control = RecordOf(window->child(i));
      if (control != nullptr && (control->style & WS_TABSTOP) != 0 && control->visible &&
          window->child(i)->take_focus())
        break;
    }
    window->redraw();
    windows_[dialog] = std::move(window);
  }

  bool NextInput(Window*) override {
    WaitForInput();
    return true;
  }

  void DialogEnded(Window* dialog) override {
    auto found = windows_.find(dialog);
    if (found == windows_.end()) return;
    found->second->hide();
    windows_.erase(found);
    Fl::flush();
  }

  int MessageBox(Window* owner, const std::string& text, const std::string& caption, UINT style) override {
    return RunMessageBox(WindowOf(owner), text, caption, style);
  }

  void TextChanged(Window* window) override {
    DialogWindow* shown = WindowOf(window);
    if (shown == nullptr) return;
    shown->Refresh(window);
    // Drawn at once: the program may be busy (an installation pass) and read no input for a while.
    Fl::flush();
  }

  UINT TrackMenu(Window* owner, const std::vector<MenuItem>& items, POINT at) override {
    DialogWindow* window = WindowOf(owner);
    if (window == nullptr || items.empty()) return 0;
    std::vector<std::string> labels;
    for (const MenuItem& item : items) {
      std::string label;
      for (char c : Shown(item.text)) {
        if (c == '@') label += c;  // FLTK reads @ as a symbol; & is a mnemonic in both
        label += c;
      }
      labels.push_back(label);
    }
    std::vector<Fl_Menu_Item> menu;
    for (const std::string& label : labels) menu.push_back({label.c_str(), 0, nullptr, nullptr, 0, 0, 0, 0, 0});
    menu.push_back({nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0});
    // The anchor's window places the menu: its position is relative to the dialog window.
    const Fl_Menu_Item* picked =
        menu.data()->pulldown(at.x - window->x(), at.y - window->y(), 0, 0, nullptr, window->menuAnchor());
    return picked != nullptr ? items[picked - menu.data()].id : 0;
  }

  bool BrowseForFolder(Window* owner, const std::string& initial, std::string& picked) override {
    return RunFolderBrowser(WindowOf(owner), initial, picked);
  }

  void WaitCursor(bool on) override {
    for (auto& [dialog, window] : windows_) window->cursor(on ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
    Fl::flush();
  }

  POINT BaseUnits(const std::string& face, int points) override {
    const Font font = FontOf(face, PixelsFromPoints(points > 0 ? points : 8));
    fl_font(font.face, font.size);
    const double letters = fl_width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {(static_cast<int>(letters) / 26 + 1) / 2, fl_height()};
  }

  POINT ScreenSize() override { return {Fl::w(), Fl::h()}; }

 private:
  // The shown window of a dialog or of a control's dialog.
  DialogWindow* WindowOf(Window* window) {
    for (; window != nullptr; window = window->parent) {
      auto found = windows_.find(window);
      if (found != windows_.end()) return found->second.get();
    }
    return nullptr;
  }

  std::map<Window*, std::unique_ptr<DialogWindow>> windows_;
};

}  // namespace

bool WaitForInput() {
  Fl::wait();
  const bool sent = sentMessagePending;
  sentMessagePending = false;
  return sent;
}

}  // namespace winlayer::window

extern "C" __attribute__((visibility("default"))) winlayer::FrontEnd* WinlayerMakeWindowFrontEnd(std::string& error) {
  static_assert(std::is_same_v<decltype(&WinlayerMakeWindowFrontEnd), winlayer::WindowFrontEndFactory>);
  // FLTK ends the process when it cannot open the display, so the display is opened here first.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = XDisplayName(nullptr);
    error = std::string("cannot open display ") + (name != nullptr ? name : "");
    return nullptr;
  }
  fl_open_display(display);
  return new winlayer::window::WindowFrontEnd;
}
