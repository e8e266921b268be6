// The terminal front end: the dialog drawn full screen with ncurses, its template's layout
// scaled to character cells (a cell is one average character: 6 × 13 pixels), and the keys of
// a dialog: Tab and Shift-Tab in template order, Space toggles, arrows in lists and combo
// boxes, Enter the default button, Esc Cancel, the menu key or F10 the list's popup menu.
#include <curses.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>

#include "user/ui.h"

namespace winlayer {

namespace {

// Pixel sizes of one cell; Layout divides the client rectangle by them, so with 6-pixel cells a
// client area 300 pixels wide is 50 columns.
constexpr int kCellWidth = kBaseUnitX;
constexpr int kCellHeight = kBaseUnitY;
// The ASCII ESC code, which get_wch and wgetch return for the Esc key.
constexpr int kEscape = 27;

// The text as shown: UTF-8, with the accelerator marks (&) taken out and && kept as one &.
std::string Shown(const std::string& ansi) {
  std::string plain;
  for (size_t i = 0; i < ansi.size(); ++i) {
    // "&x" skips the mark and keeps x, so "&&" keeps one "&" and "Save && &Quit" shows as "Save &
    // Quit"; a lone "&" at the end is dropped.
    if (ansi[i] == '&' && i + 1 < ansi.size()) ++i;
    else if (ansi[i] == '&') continue;
    plain += ansi[i] == '\t' ? ' ' : ansi[i];
  }
  // The marks are removed from the ANSI bytes first, and only then is the text converted.
  return Utf8FromAnsi(plain);
}

// The UTF-8 text cut to at most width characters.
std::string Fit(const std::string& utf8, int width) {
  std::string out;
  int count = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Only lead bytes are counted, so the continuation bytes of the last kept character stay with
    // it: for width 2, "añb" gives "añ". A width of 0 or less gives an empty string.
    bool lead = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    if (lead && count++ >= width) break;
    out += utf8[i];
  }
  return out;
}

int Columns(const std::string& utf8) {
  // One column for each lead byte, so each character counts as one cell.
  return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The UTF-8 text in lines of at most width characters, broken at the last space that fits (which
// is dropped), and inside a word only where no space fits, between two characters.
std::vector<std::string> Wrapped(const std::string& utf8, int width) {
  // At least 1, so each pass removes at least one character; with width 0 the cut would be empty
  // and the loop would never end.
  width = std::max(width, 1);
  std::vector<std::string> lines;
  std::string rest = utf8;
  while (Columns(rest) > width) {
    // The byte length of the first width characters.
    const size_t cut = Fit(rest, width).size();  // a character boundary
    // rfind also looks at the byte at cut, so a space just after a full line is used: with width
    // 5, "hello world" becomes "hello" and "world".
    const size_t space = rest.rfind(' ', cut);
    // A space at position 0 would give an empty line, so it counts as no space.
    if (space != std::string::npos && space > 0) {
      lines.push_back(rest.substr(0, space));
      rest.erase(0, space + 1);
    } else {
      lines.push_back(rest.substr(0, cut));
      rest.erase(0, cut);
    }
  }
  // The remainder is always pushed, so an empty text gives one empty line.
  lines.push_back(rest);
  return lines;
}

// A rectangle in absolute screen cells, with the dialog's offset and frame already added.
struct Cells {
  int row, col, height, width;
};

// Keeps the focused control itself, and starts curses only when something is shown.
class TerminalFrontEnd : public FrontEnd {
 public:
  // Ends curses if it is still running.
  ~TerminalFrontEnd() override { Stop(); }

  void DialogShown(Window* dialog) override {
    Start();
    // Clearing the focus first makes MoveFocus pick the first tab stop.
    focus_ = nullptr;
    MoveFocus(dialog, 1);
    Draw(dialog);
  }

  bool NextInput(Window* dialog) override {
    // Drawing before each key shows what the handlers of the previous key changed, and picks up a
    // resized terminal through Layout.
    Draw(dialog);
    wint_t key = 0;
    int kind = get_wch(&key);
    if (kind == ERR) return false;
    // KEY_CODE_YES means key holds a function key code; anything else is a character.
    if (kind == KEY_CODE_YES) return FunctionKey(dialog, static_cast<int>(key));
    Character(dialog, key);
    return true;
  }

  void DialogEnded(Window*) override {
    focus_ = nullptr;
    // Curses stays on while the active dialog has a parent.
    if (ActiveDialog() == nullptr || ActiveDialog()->parent == nullptr) Stop();
  }

  int MessageBox(Window*, const std::string& text, const std::string& caption, UINT style) override {
    // Works without a dialog as well: curses is started for the box alone and ended again only if
    // it was not running before.
    bool wasStarted = started_;
    Start();
    int answer = MessageBoxLoop(text, caption, style);
    if (!wasStarted) Stop();
    return answer;
  }

  void TextChanged(Window* control) override {
    // A changed text shows at once, also while the program works without reading keys.
    if (started_ && control->parent != nullptr && control->parent == ActiveDialog()) Draw(control->parent);
  }

  UINT TrackMenu(Window* owner, const std::vector<MenuItem>& items, POINT at) override {
    // Without curses or items no menu is shown and 0 comes back, as for a cancelled menu.
    if (!started_ || items.empty()) return 0;
    int width = 0;
    for (const MenuItem& item : items) width = std::max(width, Columns(Shown(item.text)));
    // Two cells for the border and two for the spaces around each label.
    width += 4;
    // The point is in screen pixels; a zero-size rectangle gives its cell.
    Cells origin = ToCells(owner, {at.x, at.y, at.x, at.y}, true);
    // The box is items + 2 rows high and is kept on screen; max(0, …) keeps the clamp's upper
    // bound valid on a screen too small for it.
    int top = std::clamp(origin.row, 0, std::max(0, LINES - static_cast<int>(items.size()) - 2));
    int left = std::clamp(origin.col, 0, std::max(0, COLS - width));
    size_t current = 0;
    for (;;) {
      // The box is made anew and deleted on each pass through the loop.
      WINDOW* box = newwin(static_cast<int>(items.size()) + 2, width, top, left);
      keypad(box, TRUE);  // the arrows as keys, not as the escape sequences that close the menu
      box_set(box, 0, 0);
      for (size_t i = 0; i < items.size(); ++i) {
        if (i == current) wattron(box, A_REVERSE);
        std::string label(" ");
        // The label fills the inner width: one space, at most width - 4 characters, one space.
        label.append(Fit(Shown(items[i].text), width - 4)).append(" ");
        mvwaddstr(box, static_cast<int>(i) + 1, 1, label.c_str());
        wattroff(box, A_REVERSE);
      }
      wrefresh(box);
      int key = wgetch(box);
      delwin(box);
      // The choice wraps around: with 3 items, Up from 0 gives (0 + 3 - 1) % 3 = 2.
      if (key == KEY_UP) current = (current + items.size() - 1) % items.size();
      else if (key == KEY_DOWN) current = (current + 1) % items.size();
      else if (key == '\n' || key == '\r' || key == KEY_ENTER || key == ' ') return items[current].id;
      else if (key == kEscape || key == KEY_F(10) || key == ERR) return 0;
      // The deleted box leaves its characters behind, so the dialog is marked changed and
      // repainted before the next pass.
      touchwin(stdscr);
      refresh();
    }
  }

  // The folder browser of the terminal: the path typed into a line of its own.
  bool BrowseForFolder(Window*, const std::string& initial, std::string& picked) override {
    // Without curses there is no line to type in, and nothing is picked.
    if (!started_) return false;
    std::string path = initial;
    int width = std::min(COLS, 72);
    for (;;) {
      WINDOW* box = newwin(4, width, LINES / 2 - 2, (COLS - width) / 2);
      box_set(box, 0, 0);
      mvwaddstr(box, 0, 2, " Folder (Enter to choose, Esc to cancel) ");
      std::string shown = Utf8FromAnsi(path);
      int room = width - 4;
      int columns = Columns(shown);
      // Only the end of the path is shown: leading characters, each a lead byte with its
      // continuation bytes, are dropped until it fits, so a 14-character path in 10 cells loses
      // its first 4.
      std::string tail = shown;
      while (columns > room) {
        size_t cut = 1;
        while (cut < tail.size() && (static_cast<unsigned char>(tail[cut]) & 0xC0) == 0x80) ++cut;
        tail.erase(0, cut);
        --columns;
      }
      mvwaddstr(box, 2, 2, tail.c_str());
      wrefresh(box);
      wint_t key = 0;
      int kind = wget_wch(box, &key);
      delwin(box);
      touchwin(stdscr);
      // Both errors and Esc leave picked as it was.
      if (kind == ERR || (kind == OK && key == kEscape)) return false;
      if ((kind == OK && (key == '\n' || key == '\r')) || (kind == KEY_CODE_YES && key == KEY_ENTER)) {
        picked = path;
        // An empty path is stored in picked all the same, but false comes back.
        return !path.empty();
      }
      // The Backspace key may arrive as a function key or as the byte 127 or 8, depending on the
      // terminal.
      if ((kind == KEY_CODE_YES && key == KEY_BACKSPACE) || (kind == OK && (key == 127 || key == 8))) {
        if (!path.empty()) path.pop_back();
      } else if (kind == OK && key >= ' ') {
        AppendTyped(path, key);
      }
    }
  }

  void WaitCursor(bool on) override {
    if (!started_) return;
    // The blank string is as long as " busy ", so it clears the marker.
    mvaddstr(0, std::max(0, COLS - 8), on ? " busy " : "      ");
    refresh();
  }

 private:
  void Start() {
    if (started_) return;
    // The user's locale is set before initscr, so that curses reads and writes multibyte UTF-8.
    std::setlocale(LC_ALL, "");
    // A short Esc delay lets Esc alone take effect at once; overwrite 0 keeps a value the user has
    // set.
    setenv("ESCDELAY", "25", 0);
    initscr();
    cbreak();
    noecho();
    // With nonl, Enter arrives as '\r', which is why the key handlers accept '\r' as well as '\n'.
    nonl();
    keypad(stdscr, TRUE);
    curs_set(0);
    // The started_ check above makes Start safe to call again.
    started_ = true;
  }

  void Stop() {
    if (!started_) return;
    endwin();
    started_ = false;
  }

  static void AppendTyped(std::string& ansi, wint_t key) {
    std::string utf8;
    char32_t c = static_cast<char32_t>(key);
    // The code point is encoded as UTF-8 by hand, in one to three bytes: é (U+00E9) gives C3 A9.
    if (c < 0x80) utf8 += static_cast<char>(c);
    else if (c < 0x800) utf8 += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else utf8 += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    std::string typed;
    if (AnsiFromUtf8(utf8, typed)) ansi += typed;  // a character the code page lacks is not taken
  }

  // The dialog's frame on the screen: its client area scaled to cells, made smaller to fit.
  void Layout(Window* dialog) {
    RECT client;
    GetClientRect(dialog->handle, &client);
    // Pixels to cells, at least one of each.
    int width = std::max(1, static_cast<int>(client.right) / kCellWidth);
    int height = std::max(1, static_cast<int>(client.bottom) / kCellHeight);
    // Two cells go to the frame; a dialog larger than the screen is shrunk, and ToCells scales
    // every control by the same ratio.
    areaWidth_ = std::min(width, std::max(1, COLS - 2));
    areaHeight_ = std::min(height, std::max(1, LINES - 2));
    pixelWidth_ = std::max(1, static_cast<int>(client.right));
    pixelHeight_ = std::max(1, static_cast<int>(client.bottom));
    // Centred: a 52 × 12 framed area on an 80 × 24 screen has top_ (24 - 12) / 2 = 6 and left_ (80
    // - 52) / 2 = 14.
    top_ = std::max(0, (LINES - areaHeight_ - 2) / 2);
    left_ = std::max(0, (COLS - areaWidth_ - 2) / 2);
  }

  // A rectangle in the dialog's client pixels (or screen pixels) as screen cells.
  Cells ToCells(Window* dialog, RECT rect, bool screen = false) {
    if (screen) {
      POINT corner{rect.left, rect.top};
      ScreenToClient(dialog->handle, &corner);
      // Moved into client pixels, keeping its size.
      rect = {corner.x, corner.y, corner.x + (rect.right - rect.left), corner.y + (rect.bottom - rect.top)};
    }
    // A control one cell high sits on the row of its middle, so that thin neighbours (a
    // separator line above buttons) keep their own rows when the layout is scaled down.
    int height = std::max(1, (static_cast<int>(rect.bottom - rect.top) * areaHeight_ + pixelHeight_ / 2) / pixelHeight_);
    // That control, with top 100 and bottom 114, sits on row 107 * 10 / 130 = 8.
    int row = height == 1 ? static_cast<int>(rect.top + rect.bottom) / 2 * areaHeight_ / pixelHeight_
                          : static_cast<int>(rect.top) * areaHeight_ / pixelHeight_;
    int col = static_cast<int>(rect.left) * areaWidth_ / pixelWidth_;
    int right = static_cast<int>(rect.right) * areaWidth_ / pixelWidth_;
    // The + 1 steps past the frame; the width is the scaled right edge minus the scaled left one,
    // at least 1.
    return {top_ + 1 + row, left_ + 1 + col, height, std::max(1, right - col)};
  }

  void Draw(Window* dialog) {
    if (!started_) return;
    // Layout is taken again each time, since LINES and COLS change when the terminal is resized.
    Layout(dialog);
    erase();
    // The subwindow is used only to draw the frame onto stdscr; deleting it leaves the frame in
    // place.
    WINDOW* frame = subwin(stdscr, areaHeight_ + 2, areaWidth_ + 2, top_, left_);
    if (frame != nullptr) {
      box_set(frame, 0, 0);
      delwin(frame);
    }
    // The caption sits on the frame's top row, inside its corners.
    if (!dialog->text.empty()) mvaddstr(top_, left_ + 1, (std::string(" ") + Fit(Shown(dialog->text), areaWidth_ - 2) + " ").c_str());
    for (Window* control : dialog->children) {
      // Controls are drawn in template order, so a later one overwrites an earlier one in the same
      // cells.
      if (control->visible) DrawControl(dialog, control);
    }
    refresh();
  }

  void Put(int row, int col, const std::string& utf8, int width, attr_t attributes = A_NORMAL) {
    // Rows off the screen are skipped, and the text is cut to width characters.
    if (width <= 0 || row < 0 || row >= LINES) return;
    attron(attributes);
    mvaddstr(row, col, Fit(utf8, width).c_str());
    attroff(attributes);
  }

  void DrawControl(Window* dialog, Window* control) {
    Cells at = ToCells(dialog, control->rect);
    // Buttons and check boxes are one line of text here; they sit on the row of their middle,
    // below a separator line that the scaled layout may put on the row of their top.
    if (control->kind == Kind::Button || control->kind == Kind::CheckBox) {
      RECT& r = control->rect;
      // A rectangle one pixel high at the control's vertical middle, which ToCells places as one
      // row on the row of that middle.
      RECT middle{r.left, (r.top + r.bottom) / 2, r.right, (r.top + r.bottom) / 2 + 1};
      at = ToCells(dialog, middle);
    }
    bool focused = control == focus_;
    attr_t highlight = focused ? A_REVERSE : A_NORMAL;
    switch (control->kind) {
      case Kind::Static:
        // An etched horizontal static becomes a line, an icon is not drawn, and every other static
        // shows its text.
        if ((control->style & SS_TYPEMASK) == SS_ETCHEDHORZ) {
          mvhline(at.row, at.col, ACS_HLINE, at.width);
        } else if ((control->style & SS_TYPEMASK) != SS_ICON) {
          Put(at.row, at.col, Shown(control->text), at.width);
        }
        break;
      case Kind::Button: {
        // A button narrower than its label shows it whole all the same, without the padding.
        std::string label = "[ " + Shown(control->text) + " ]";
        if (Columns(label) > at.width) label = std::string("[") + Shown(control->text) + "]";
        // The label is centred in the control's cells, and the default button is shown bold.
        int pad = std::max(0, (at.width - Columns(label)) / 2);
        attr_t defaultButton = (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? A_BOLD : A_NORMAL;
        // The label's own width is passed, so a label wider than the control still shows whole.
        Put(at.row, at.col + pad, label, Columns(label), highlight | defaultButton);
        break;
      }
      case Kind::CheckBox:
        Put(at.row, at.col, std::string(control->check == BST_CHECKED ? "[x] " : "[ ] ") + Shown(control->text), at.width,
            highlight);
        break;
      case Kind::Edit: {
        std::string text = Utf8FromAnsi(control->text);
        // One cell is kept for the '_' that follows the text, so the end being typed stays in
        // view.
        int room = std::max(1, at.width - 1);
        int columns = Columns(text);
        std::string tail = text;
        // Leading characters are dropped until the rest fits: with 10 cells and 12 characters, the
        // last 9 show, followed by one '_'.
        for (; columns > room; --columns) {
          size_t cut = 1;
          while (cut < tail.size() && (static_cast<unsigned char>(tail[cut]) & 0xC0) == 0x80) ++cut;
          tail.erase(0, cut);
        }
        Put(at.row, at.col, tail + std::string(std::max(0, at.width - Columns(tail)), '_'), at.width, highlight);
        break;
      }
      case Kind::Combo: {
        // A selection below 0 shows an empty field.
        std::string text = control->selection >= 0 ? Shown(control->entries[control->selection].text) : "";
        // Two cells are kept for the " v" mark at the right.
        int room = std::max(1, at.width - 2);
        std::string field = Fit(text, room);
        field += std::string(std::max(0, room - Columns(field)), ' ') + " v";
        Put(at.row, at.col, field, at.width, highlight | A_UNDERLINE);
        break;
      }
      case Kind::ListView:
        DrawList(control, at, focused);
        break;
      default:
        break;
    }
  }

  void DrawList(Window* list, Cells at, bool focused) {
    WINDOW* frame = subwin(stdscr, at.height, at.width, at.row, at.col);
    if (frame == nullptr) return;
    box_set(frame, 0, 0);
    delwin(frame);
    // Two cells go to the box's sides.
    int inner = at.width - 2;
    // The heading is the first column's text only.
    std::string heading = list->columns.empty() ? "" : Shown(list->columns[0].text);
    Put(at.row + 1, at.col + 1, heading, inner, A_BOLD);
    // The frame's two rows and the heading row are taken off.
    int rows = std::max(1, at.height - 3);
    int count = static_cast<int>(list->items.size());
    // The clamped focus item is written back to the list.
    list->focusItem = std::clamp(list->focusItem, 0, std::max(0, count - 1));
    // The view scrolls so that a focus item below the visible rows sits on the last one: with 20
    // items, 5 rows and focus 7, rows 3 to 7 show.
    int first = std::clamp(list->focusItem - rows + 1, 0, std::max(0, count - rows));
    for (int i = 0; i < rows && first + i < count; ++i) {
      const ListItem& item = list->items[first + i];
      bool checks = (list->listExStyle & LVS_EX_CHECKBOXES) != 0;
      // State image 2 shows as checked and any other as unchecked.
      std::string mark = checks ? (STATEIMAGEMASKTOINDEX(item.state) == 2 ? "[x] " : "[ ] ") : "";
      // The focus item is highlighted only while the list has the focus.
      attr_t attributes = focused && first + i == list->focusItem ? A_REVERSE : A_NORMAL;
      Put(at.row + 2 + i, at.col + 1, mark + Utf8FromAnsi(item.text), inner, attributes);
    }
  }

  static bool TakesFocus(Window* control) {
    // Visible, a tab stop, and not disabled.
    return control->visible && (control->style & WS_TABSTOP) != 0 && (control->style & WS_DISABLED) == 0;
  }

  // Moves the focus to the next (step 1) or previous (step -1) tab stop in template order.
  void MoveFocus(Window* dialog, int step) {
    std::vector<Window*> stops;
    for (Window* control : dialog->children) {
      if (TakesFocus(control)) stops.push_back(control);
    }
    if (stops.empty()) {
      focus_ = nullptr;
      return;
    }
    auto at = std::find(stops.begin(), stops.end(), focus_);
    // When the focus is not a current stop (none yet, or hidden or disabled since), forward goes
    // to the first stop and backward to the last.
    if (at == stops.end()) {
      focus_ = step > 0 ? stops.front() : stops.back();
      return;
    }
    int index = static_cast<int>(at - stops.begin());
    int count = static_cast<int>(stops.size());
    // Adding count keeps the index from going negative: back from stop 0 of 4 gives (0 - 1 + 4) %
    // 4 = 3.
    focus_ = stops[(index + step + count) % count];
  }

  void Press(Window* dialog, int id) {
    HWND control = GetDlgItem(dialog->handle, id);
    // The dialog gets the same WM_COMMAND with BN_CLICKED that a click on the button sends.
    SendMessageA(dialog->handle, WM_COMMAND, MAKELONG(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
  }

  Window* DefaultButton(Window* dialog) {
    for (Window* control : dialog->children) {
      // The first visible default push button, in template order.
      if (control->kind == Kind::Button && (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && control->visible) return control;
    }
    return nullptr;
  }

  void OpenListMenu(Window* dialog) {
    // A focused list comes first, then the first visible list in template order.
    Window* list = focus_ != nullptr && focus_->kind == Kind::ListView ? focus_ : nullptr;
    for (Window* control : dialog->children) {
      if (list == nullptr && control->kind == Kind::ListView && control->visible) list = control;
    }
    if (list == nullptr) return;
    RECT rect;
    GetWindowRect(list->handle, &rect);
    // A point 8 pixels inside the list's top-left corner, in screen pixels; TrackMenu later turns
    // it back into cells.
    POINT at{rect.left + 8, rect.top + 8};
    SetPointer(at);
    // The position is packed into lParam, as for a context menu from the mouse.
    SendMessageA(dialog->handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list->handle), MAKELONG(at.x, at.y));
  }

  void ToggleListItem(Window* list) {
    if (list->items.empty()) return;
    int index = std::clamp(list->focusItem, 0, static_cast<int>(list->items.size()) - 1);
    LVITEMA state{};
    state.stateMask = LVIS_STATEIMAGEMASK;
    // State image 2 becomes 1, and any other becomes 2.
    state.state = INDEXTOSTATEIMAGEMASK(STATEIMAGEMASKTOINDEX(list->items[index].state) == 2 ? 1 : 2);
    // The change goes through LVM_SETITEMSTATE to the list rather than straight into items.
    SendMessageA(list->handle, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
  }

  void Arrow(Window* dialog, int step) {
    if (focus_ == nullptr) return;
    if (focus_->kind == Kind::ListView) {
      // In a list the arrows move the focus item and stop at the ends without wrapping.
      focus_->focusItem = std::clamp(focus_->focusItem + step, 0, std::max(0, static_cast<int>(focus_->items.size()) - 1));
    } else if (focus_->kind == Kind::Combo && !focus_->entries.empty()) {
      int count = static_cast<int>(focus_->entries.size());
      // The selection stops at the ends; from -1, Down selects entry 0.
      int next = std::clamp(focus_->selection + step, 0, count - 1);
      // CBN_SELCHANGE is sent only when the selection really changed, so an arrow at either end
      // sends nothing.
      if (next != focus_->selection) {
        SendMessageA(focus_->handle, CB_SETCURSEL, next, 0);
        NotifyParent(focus_, CBN_SELCHANGE);
      }
    } else {
      // On other controls the arrows move the focus, like Tab and Shift-Tab.
      MoveFocus(dialog, step);
    }
  }

  bool FunctionKey(Window* dialog, int key) {
    switch (key) {
      case KEY_BTAB: MoveFocus(dialog, -1); break;
      case KEY_UP: Arrow(dialog, -1); break;
      case KEY_DOWN: Arrow(dialog, 1); break;
      // In an edit, Left and Right do nothing, since it has no caret to move.
      case KEY_LEFT: if (focus_ == nullptr || focus_->kind != Kind::Edit) Arrow(dialog, -1); break;
      case KEY_RIGHT: if (focus_ == nullptr || focus_->kind != Kind::Edit) Arrow(dialog, 1); break;
      // The keypad's Enter and the Backspace function key take the same path as the typed
      // characters.
      case KEY_ENTER: Character(dialog, '\r'); break;
      case KEY_BACKSPACE: Character(dialog, 127); break;
      case KEY_F(10):
      case KEY_F(16):  // the menu key, as xterm and tmux send it
        OpenListMenu(dialog);
        break;
      // Nothing to do here; the next NextInput lays the dialog out again for the new size.
      case KEY_RESIZE: break;
      default: break;
    }
    // Always true, so a function key never ends input.
    return true;
  }

  void Character(Window* dialog, wint_t key) {
    if (key == '\t') {
      MoveFocus(dialog, 1);
    } else if (key == kEscape) {
      Press(dialog, IDCANCEL);
    } else if (key == '\r' || key == '\n') {
      // Enter presses the focused button, or else the default button; without either it does
      // nothing.
      Window* button = focus_ != nullptr && focus_->kind == Kind::Button ? focus_ : DefaultButton(dialog);
      if (button != nullptr) Press(dialog, button->id);
    } else if (focus_ != nullptr && focus_->kind == Kind::Edit) {
      // The edit takes characters only at its end: Backspace removes the last byte and typed
      // characters are appended.
      std::string text = focus_->text;
      if (key == 127 || key == 8) {
        if (!text.empty()) text.pop_back();
      } else if (key >= ' ') {
        AppendTyped(text, key);
      }
      SetWindowTextA(focus_->handle, text.c_str());
      NotifyParent(focus_, 0x0300);  // EN_CHANGE
    } else if (key == ' ' && focus_ != nullptr) {
      // A check box gets BM_CLICK, so it toggles as on a click.
      if (focus_->kind == Kind::CheckBox) SendMessageA(focus_->handle, BM_CLICK, 0, 0);
      else if (focus_->kind == Kind::Button) Press(dialog, focus_->id);
      else if (focus_->kind == Kind::ListView) ToggleListItem(focus_);
    }
  }

  // A centred box with the text and the buttons of its style; Enter picks the button shown
  // selected (first the default one), Esc the Cancel button where there is one.
  int MessageBoxLoop(const std::string& text, const std::string& caption, UINT style) {
    // Indexed by the MB_ type: MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_YESNO
    // and MB_RETRYCANCEL.
    static const std::vector<std::pair<int, const char*>> kButtons[] = {
        {{IDOK, "OK"}},
        {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
        {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}},
        {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}},
        {{IDYES, "Yes"}, {IDNO, "No"}},
        {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}},
    };
    UINT type = style & MB_TYPEMASK;
    // A type past the table shows OK alone.
    const auto& buttons = kButtons[type < std::size(kButtons) ? type : 0];
    int current = 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
      // The button whose ID DefaultButtonOf gives starts selected, otherwise the first.
      if (buttons[i].first == DefaultButtonOf(style)) current = static_cast<int>(i);
    }
    // Two thirds of the screen, at least 30 cells, but never wider than the screen.
    int width = std::min(std::max(30, COLS * 2 / 3), COLS);
    // Two cells for each side: border and margin.
    int room = width - 4;
    std::string shown = Utf8FromAnsi(text);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    std::vector<std::string> lines;
    // Each line of the text is wrapped on its own; an empty text gives no lines.
    for (size_t start = 0; !shown.empty() && start <= shown.size();) {
      size_t end = shown.find('\n', start);
      if (end == std::string::npos) end = shown.size();
      std::string paragraph = shown.substr(start, end - start);
      paragraph.erase(std::remove(paragraph.begin(), paragraph.end(), '\r'), paragraph.end());
      for (std::string& line : Wrapped(paragraph, room)) lines.push_back(line);
      start = end + 1;
    }
    // Border, text lines, a blank row, the button row and the border; capped at the screen height.
    int height = std::min(static_cast<int>(lines.size()) + 4, LINES);
    for (;;) {
      WINDOW* box = newwin(height, width, std::max(0, (LINES - height) / 2), std::max(0, (COLS - width) / 2));
      werase(box);
      box_set(box, 0, 0);
      mvwaddstr(box, 0, 2, (std::string(" ") + Fit(Utf8FromAnsi(caption), width - 6) + " ").c_str());
      // Lines that do not fit above the blank row are not shown.
      for (size_t i = 0; i < lines.size() && static_cast<int>(i) + 1 < height - 2; ++i) {
        mvwaddstr(box, static_cast<int>(i) + 1, 2, lines[i].c_str());
      }
      int col = 2;
      for (size_t i = 0; i < buttons.size(); ++i) {
        std::string label = std::string("[ ") + buttons[i].second + " ]";
        if (static_cast<int>(i) == current) wattron(box, A_REVERSE);
        mvwaddstr(box, height - 2, col, label.c_str());
        wattroff(box, A_REVERSE);
        // Buttons are placed left to right, two cells apart.
        col += static_cast<int>(label.size()) + 2;
      }
      wrefresh(box);
      keypad(box, TRUE);
      int key = wgetch(box);
      delwin(box);
      touchwin(stdscr);
      refresh();
      int count = static_cast<int>(buttons.size());
      // An input error answers with the style's default button.
      if (key == ERR) return DefaultButtonOf(style);
      if (key == '\t' || key == KEY_RIGHT) current = (current + 1) % count;
      else if (key == KEY_BTAB || key == KEY_LEFT) current = (current + count - 1) % count;
      else if (key == '\n' || key == '\r' || key == KEY_ENTER || key == ' ') return buttons[current].first;
      else if (key == kEscape) {
        for (const auto& button : buttons) {
          if (button.first == IDCANCEL) return IDCANCEL;
        }
        if (count == 1) return buttons[0].first;
      }
    }
  }

  // Whether curses is running; Start and Stop keep it and return at once when already in that
  // state.
  bool started_ = false;
  // The focused control of the active dialog, kept here rather than in the windows.
  Window* focus_ = nullptr;
  // Written by Layout and read by ToCells; starting at 1 avoids dividing by zero before the first
  // Layout.
  int areaWidth_ = 1, areaHeight_ = 1, pixelWidth_ = 1, pixelHeight_ = 1, top_ = 0, left_ = 0;
};

}  // namespace

// Nothing is drawn until a dialog or message box is shown.
FrontEnd* MakeTerminalFrontEnd() { return new TerminalFrontEnd; }

}  // namespace winlayer
