// The terminal front end: the dialog drawn full screen with ncurses, its template's layout
// scaled to character cells (a cell is one average character: 6 × 13 pixels), and the keys of
// a dialog: Tab and Shift-Tab in template order, Space toggles, arrows in lists and combo
// boxes, Enter the default button, Esc Cancel, the menu key or F10 the list's popup menu. Edit
// fields edit as Windows' do: a cursor, the arrows, Home, End, Delete and Backspace, Shift to
// select, typing over a selection. The bottom line tells the keys of the focused control.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "frontends/terminal/terminal.h"

namespace winlayer {

namespace {

using namespace terminal;

constexpr int kCellWidth = kBaseUnitX;
constexpr int kCellHeight = kBaseUnitY;

// The name ncurses gives a key ("kDN3" for Alt+Down in xterm and tmux), empty when none.
std::string KeyName(int kind, wint_t key) {
  const char* name = kind == KEY_CODE_YES ? keyname(static_cast<int>(key)) : nullptr;
  return name != nullptr ? name : "";
}

class TerminalFrontEnd : public FrontEnd {
 public:
  ~TerminalFrontEnd() override { Stop(); }

  void DialogShown(Window* dialog) override {
    Start();
    focus_ = nullptr;
    MoveFocus(dialog, 1);
    Draw(dialog);
  }

  bool NextInput(Window* dialog) override {
    Draw(dialog);
    wint_t key = 0;
    int kind = ReadKey(key);
    if (kind == kMessageSent) return true;  // the modal loop serves it
    if (kind == ERR) return false;
    if (kind == KEY_CODE_YES) return FunctionKey(dialog, static_cast<int>(key));
    Character(dialog, key);
    return true;
  }

  void DialogEnded(Window*) override {
    focus_ = nullptr;
    if (ActiveDialog() == nullptr || ActiveDialog()->parent == nullptr) Stop();
  }

  int MessageBox(Window*, const std::string& text, const std::string& caption, UINT style) override {
    bool wasStarted = started_;
    Start();
    int answer = RunMessageBox(text, caption, style);
    if (!wasStarted) Stop();
    return answer;
  }

  void TextChanged(Window* control) override {
    // A changed text shows at once, also while the program works without reading keys.
    if (started_ && control->parent != nullptr && control->parent == ActiveDialog()) Draw(control->parent);
  }

  bool BrowseForFolder(Window*, const std::string& initial, std::string& picked) override {
    if (!started_) return false;
    Window* dialog = ActiveDialog();
    Cells focused{};
    if (dialog != nullptr && focus_ != nullptr) focused = ToCells(dialog, focus_->rect);
    return Closed(
        RunFolderBrowser(dialog != nullptr && focus_ != nullptr ? &focused : nullptr, initial, picked, browserScroll_));
  }

  UINT TrackMenu(Window* owner, const std::vector<MenuItem>& items, POINT at) override {
    if (!started_ || items.empty()) return 0;
    curs_set(0);
    int width = 0;
    for (const MenuItem& item : items) width = std::max(width, Columns(Shown(item.text)));
    width += 4;
    Cells origin = ToCells(owner, {at.x, at.y, at.x, at.y}, true);
    int top = std::clamp(origin.row, 0, std::max(0, LINES - static_cast<int>(items.size()) - 2));
    int left = std::clamp(origin.col, 0, std::max(0, COLS - width));
    size_t current = 0;
    for (;;) {
      WINDOW* box = newwin(static_cast<int>(items.size()) + 2, width, top, left);
      keypad(box, TRUE);  // the arrows as keys, not as the escape sequences that close the menu
      box_set(box, 0, 0);
      for (size_t i = 0; i < items.size(); ++i) {
        if (i == current) wattron(box, A_REVERSE);
        std::string label(" ");
        label.append(Fit(Shown(items[i].text), width - 4));
        label.append(static_cast<size_t>(std::max(1, width - 2 - Columns(label))), ' ');
        PutText(box, static_cast<int>(i) + 1, 1, label);
        wattroff(box, A_REVERSE);
      }
      wrefresh(box);
      int key = wgetch(box);
      delwin(box);
      if (key == KEY_UP)
        current = (current + items.size() - 1) % items.size();
      else if (key == KEY_DOWN)
        current = (current + 1) % items.size();
      else if (key == '\n' || key == '\r' || key == KEY_ENTER || key == ' ')
        return Closed(items[current].id);
      else if (key == kEscape || key == KEY_F(10) || key == KEY_F(16) || key == ERR)
        return Closed(0);
      touchwin(stdscr);
      refresh();
    }
  }

  // The wait cursor shows as a mark in the dialog's top border, which closes again behind it.
  void WaitCursor(bool on) override {
    busy_ = on;
    if (started_ && ActiveDialog() != nullptr) Draw(ActiveDialog());
  }

 private:
  static constexpr int kMessageSent = -2;

  void Start() {
    if (started_) return;
    std::setlocale(LC_ALL, "");
    setenv("ESCDELAY", "25", 0);
    initscr();
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    curs_set(0);
    started_ = true;
  }

  // Leaves nothing of the dialog behind on a terminal without a separate screen for programs.
  void Stop() {
    if (!started_) return;
    curs_set(1);
    clear();
    refresh();
    endwin();
    started_ = false;
  }

  // The next key, or kMessageSent when another thread or process sent a message first.
  int ReadKey(wint_t& key) {
    for (;;) {
      // Keys ncurses has already taken from the terminal come first.
      nodelay(stdscr, TRUE);
      int kind = get_wch(&key);
      nodelay(stdscr, FALSE);
      if (kind != ERR) return kind;
      pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {SentMessageSignal(), POLLIN, 0}};
      int ready = poll(waits, waits[1].fd >= 0 ? 2 : 1, -1);
      if (ready < 0 && errno == EINTR) continue;  // a resize: KEY_RESIZE is read next
      if (ready < 0) return get_wch(&key);
      if ((waits[1].revents & POLLIN) != 0) return kMessageSent;
      if ((waits[0].revents & (POLLHUP | POLLERR)) != 0 && (waits[0].revents & POLLIN) == 0) return ERR;
    }
  }

  template <typename T>
  T Closed(T answer) {
    touchwin(stdscr);
    refresh();
    return answer;
  }

  // The dialog's frame on the screen: its client area scaled to cells, made smaller to fit
  // above the line of key hints.
  void Layout(Window* dialog) {
    RECT client;
    GetClientRect(dialog->handle, &client);
    int width = std::max(1, static_cast<int>(client.right) / kCellWidth);
    int height = std::max(1, static_cast<int>(client.bottom) / kCellHeight);
    areaWidth_ = std::min(width, std::max(1, COLS - 2));
    areaHeight_ = std::min(height, std::max(1, LINES - 3));
    pixelWidth_ = std::max(1, static_cast<int>(client.right));
    pixelHeight_ = std::max(1, static_cast<int>(client.bottom));
    top_ = std::max(0, (LINES - 1 - areaHeight_ - 2) / 2);
    left_ = std::max(0, (COLS - areaWidth_ - 2) / 2);
  }

  // A rectangle in the dialog's client pixels (or screen pixels) as screen cells.
  Cells ToCells(Window* dialog, RECT rect, bool screen = false) {
    if (screen) {
      POINT corner{rect.left, rect.top};
      ScreenToClient(dialog->handle, &corner);
      rect = {corner.x, corner.y, corner.x + (rect.right - rect.left), corner.y + (rect.bottom - rect.top)};
    }
    // A control one cell high sits on the row of its middle, so that thin neighbours (a
    // separator line above buttons) keep their own rows when the layout is scaled down.
    int height =
        std::max(1, (static_cast<int>(rect.bottom - rect.top) * areaHeight_ + pixelHeight_ / 2) / pixelHeight_);
    int row = height == 1 ? static_cast<int>(rect.top + rect.bottom) / 2 * areaHeight_ / pixelHeight_
                          : static_cast<int>(rect.top) * areaHeight_ / pixelHeight_;
    int col = static_cast<int>(rect.left) * areaWidth_ / pixelWidth_;
    int right = static_cast<int>(rect.right) * areaWidth_ / pixelWidth_;
    return {top_ + 1 + row, left_ + 1 + col, height, std::max(1, right - col)};
  }

  // A cell's middle in screen pixels, where a menu asked for at that cell opens.
  POINT ToScreen(Window* dialog, int row, int col) {
    POINT at{(col - left_ - 1) * pixelWidth_ / areaWidth_ + pixelWidth_ / areaWidth_ / 2,
             (row - top_ - 1) * pixelHeight_ / areaHeight_ + pixelHeight_ / areaHeight_ / 2};
    ClientToScreen(dialog->handle, &at);
    return at;
  }

  void Draw(Window* dialog) {
    if (!started_) return;
    Layout(dialog);
    erase();
    WINDOW* frame = subwin(stdscr, areaHeight_ + 2, areaWidth_ + 2, top_, left_);
    if (frame != nullptr) {
      box_set(frame, 0, 0);
      delwin(frame);
    }
    const std::string title = dialog->text.empty() ? "" : " " + Fit(Shown(dialog->text), areaWidth_ - 2) + " ";
    PutText(stdscr, top_, left_ + 1, title);
    const int busyAt = left_ + areaWidth_ - Columns(kBusyMark);
    if (busy_ && busyAt > left_ + 1 + Columns(title)) PutText(stdscr, top_, busyAt, kBusyMark);
    caretRow_ = -1;
    for (Window* control : dialog->children) {
      if (control->visible) DrawControl(dialog, control);
    }
    DrawHints(dialog);
    if (caretRow_ >= 0) {
      curs_set(1);
      move(caretRow_, caretCol_);
    } else {
      curs_set(0);
    }
    refresh();
  }

  // The keys of the dialog, on the screen's last line; those of the focused control first where
  // the line has room for them.
  void DrawHints(Window* dialog) {
    std::string keys;
    const bool hasList = std::any_of(dialog->children.begin(), dialog->children.end(), [](const Window* control) {
      return control->kind == Kind::ListView && control->visible;
    });
    if (hasList) keys += "F10: menu  ";
    const Window* button = DefaultOrFocusedButton(dialog);
    keys += "Tab: next  Enter: " + (button != nullptr ? Shown(button->text) : std::string("OK")) + "  Esc: cancel";
    std::string control;
    switch (focus_ != nullptr ? focus_->kind : Kind::Static) {
      case Kind::Edit:
        control = "Home End Del: edit";
        break;
      case Kind::ListView:
        control = "Space: check";
        break;
      case Kind::Combo:
        control = "Space: open";
        break;
      case Kind::CheckBox:
        control = "Space: check";
        break;
      case Kind::Button:
        control = "Space: press";
        break;
      default:
        break;
    }
    std::string line = " " + keys;
    if (!control.empty() && Columns(" " + control + "  " + keys) <= COLS) line = " " + control + "  " + keys;
    line.append(static_cast<size_t>(std::max(0, COLS - Columns(line))), ' ');
    Put(LINES - 1, 0, line, COLS, A_REVERSE);
  }

  void Put(int row, int col, const std::string& utf8, int width, attr_t attributes = A_NORMAL) {
    if (width <= 0 || row < 0 || row >= LINES) return;
    attron(attributes);
    PutText(stdscr, row, col, Fit(utf8, width));
    attroff(attributes);
  }

  void DrawControl(Window* dialog, Window* control) {
    Cells at = ToCells(dialog, control->rect);
    // Buttons and check boxes are one line of text here; they sit on the row of their middle,
    // below a separator line that the scaled layout may put on the row of their top.
    if (control->kind == Kind::Button || control->kind == Kind::CheckBox) {
      RECT& r = control->rect;
      RECT middle{r.left, (r.top + r.bottom) / 2, r.right, (r.top + r.bottom) / 2 + 1};
      at = ToCells(dialog, middle);
    }
    bool focused = control == focus_;
    attr_t highlight = focused ? A_REVERSE : A_NORMAL;
    switch (control->kind) {
      case Kind::Static:
        if ((control->style & SS_TYPEMASK) == SS_ETCHEDHORZ) {
          // The line reaches as far right as it starts left: its right edge is rounded up.
          int right = (static_cast<int>(control->rect.right) * areaWidth_ + pixelWidth_ - 1) / pixelWidth_;
          PutLine(stdscr, at.row, at.col, std::max(1, left_ + 1 + right - at.col));
        } else if ((control->style & SS_TYPEMASK) != SS_ICON) {
          Put(at.row, at.col, Shown(control->text), at.width);
        }
        break;
      case Kind::Button: {
        // A button narrower than its label shows it whole all the same, without the padding,
        // and an ellipsis as one character where three do not fit.
        std::string label = "[ " + Shown(control->text) + " ]";
        if (Columns(label) > at.width) label = "[" + Shown(control->text) + "]";
        if (Columns(label) > at.width + 1 && label.size() >= 5 && label.compare(label.size() - 4, 4, "...]") == 0) {
          label = label.substr(0, label.size() - 4) + "\u2026]";
        }
        int pad = std::max(0, (at.width - Columns(label)) / 2);
        // Bold marks the button Enter presses; a focused one shows in reverse video alone.
        attr_t defaultButton = control == DefaultOrFocusedButton(dialog) && !focused ? A_BOLD : A_NORMAL;
        Put(at.row, at.col + pad, label, Columns(label), highlight | defaultButton);
        break;
      }
      case Kind::CheckBox:
        Put(at.row, at.col, std::string(control->check == BST_CHECKED ? "[x] " : "[ ] ") + Shown(control->text),
            at.width, highlight);
        break;
      case Kind::Edit:
        DrawEdit(control, at, focused);
        break;
      case Kind::Combo: {
        std::string text = control->selection >= 0 ? Shown(control->entries[control->selection].text) : "";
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

  // An edit field: its text from the scroll position, the selection in reverse video while it
  // has the focus, the rest of the field underlined; the cursor goes to the caret.
  void DrawEdit(Window* edit, Cells at, bool focused) {
    if (focused && edit->text != editing_.text) {
      // The program changed the text (a folder chosen with the browser): the caret goes to its end.
      editing_.text = edit->text;
      editing_.caret = editing_.anchor = edit->text.size();
    }
    EditLine shown{edit->text, edit->text.size(), edit->text.size()};
    int scroll = 0;
    int caret = DrawEditLine(stdscr, at.row, at.col, at.width, focused ? editing_ : shown, focused,
                             focused ? editScroll_ : scroll);
    if (focused) {
      caretRow_ = at.row;
      caretCol_ = at.col + caret;
    }
  }

  // The list: a frame, the column heading, the items; the focused item's whole row highlighted.
  void DrawList(Window* list, Cells at, bool focused) {
    WINDOW* frame = subwin(stdscr, at.height, at.width, at.row, at.col);
    if (frame == nullptr) return;
    box_set(frame, 0, 0);
    delwin(frame);
    int inner = at.width - 2;
    std::string heading = list->columns.empty() ? "" : Shown(list->columns[0].text);
    Put(at.row + 1, at.col + 1, heading, inner, A_BOLD);
    int rows = std::max(1, at.height - 3);
    int count = static_cast<int>(list->items.size());
    list->focusItem = std::clamp(list->focusItem, 0, std::max(0, count - 1));
    int first = std::clamp(list->focusItem - rows + 1, 0, std::max(0, count - rows));
    for (int i = 0; i < rows && first + i < count; ++i) {
      const ListItem& item = list->items[first + i];
      bool checks = (list->listExStyle & LVS_EX_CHECKBOXES) != 0;
      std::string row =
          (checks ? (STATEIMAGEMASKTOINDEX(item.state) == 2 ? "[x] " : "[ ] ") : "") + Utf8FromAnsi(item.text);
      row = Fit(row, inner);
      row.append(static_cast<size_t>(std::max(0, inner - Columns(row))), ' ');
      attr_t attributes = focused && first + i == list->focusItem ? A_REVERSE : A_NORMAL;
      Put(at.row + 2 + i, at.col + 1, row, inner, attributes);
    }
  }

  static bool TakesFocus(Window* control) {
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
    if (at == stops.end()) {
      focus_ = step > 0 ? stops.front() : stops.back();
    } else {
      int index = static_cast<int>(at - stops.begin());
      int count = static_cast<int>(stops.size());
      focus_ = stops[(index + step + count) % count];
    }
    // An edit field entered with Tab has its whole text selected, as in a Windows dialog.
    if (focus_->kind == Kind::Edit) {
      editing_.text = focus_->text;
      editing_.SelectAll();
      editScroll_ = 0;
    }
  }

  void Press(Window* dialog, int id) {
    HWND control = GetDlgItem(dialog->handle, id);
    SendMessageA(dialog->handle, WM_COMMAND, MAKELONG(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
  }

  // The button Enter presses: the focused push button, else the default one.
  Window* DefaultOrFocusedButton(Window* dialog) {
    if (focus_ != nullptr && focus_->kind == Kind::Button) return focus_;
    for (Window* control : dialog->children) {
      if (control->kind == Kind::Button && (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && control->visible)
        return control;
    }
    return nullptr;
  }

  // The list's menu opens below its focused item, clear of the list's frame.
  void OpenListMenu(Window* dialog) {
    Window* list = focus_ != nullptr && focus_->kind == Kind::ListView ? focus_ : nullptr;
    for (Window* control : dialog->children) {
      if (list == nullptr && control->kind == Kind::ListView && control->visible) list = control;
    }
    if (list == nullptr) return;
    Cells at = ToCells(dialog, list->rect);
    int rows = std::max(1, at.height - 3);
    int count = static_cast<int>(list->items.size());
    int first = std::clamp(list->focusItem - rows + 1, 0, std::max(0, count - rows));
    POINT point = ToScreen(dialog, at.row + 3 + std::max(0, list->focusItem - first), at.col + 3);
    SetPointer(point);
    SendMessageA(dialog->handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list->handle), MAKELONG(point.x, point.y));
  }

  void ToggleListItem(Window* list) {
    if (list->items.empty()) return;
    int index = std::clamp(list->focusItem, 0, static_cast<int>(list->items.size()) - 1);
    LVITEMA state{};
    state.stateMask = LVIS_STATEIMAGEMASK;
    state.state = INDEXTOSTATEIMAGEMASK(STATEIMAGEMASKTOINDEX(list->items[index].state) == 2 ? 1 : 2);
    SendMessageA(list->handle, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
  }

  void SelectEntry(Window* combo, int index) {
    if (index < 0 || index >= static_cast<int>(combo->entries.size()) || index == combo->selection) return;
    SendMessageA(combo->handle, CB_SETCURSEL, index, 0);
    NotifyParent(combo, CBN_SELCHANGE);
  }

  // The drop-down list of a combo box, below its field: arrows choose, Enter or Space takes
  // the entry, Esc leaves the selection as it was.
  void OpenCombo(Window* dialog, Window* combo) {
    if (combo->entries.empty()) return;
    curs_set(0);
    Cells field =
        ToCells(dialog, {combo->rect.left, combo->rect.top, combo->rect.right, combo->rect.top + kCellHeight});
    int count = static_cast<int>(combo->entries.size());
    int height = std::min(count, std::max(1, LINES - 3)) + 2;
    int top = field.row + 1 + height <= LINES - 1 ? field.row + 1 : std::max(0, field.row - height);
    int width = std::max(field.width, 6);
    int current = std::max(0, combo->selection);
    for (;;) {
      WINDOW* box = newwin(height, width, top, std::min(field.col, std::max(0, COLS - width)));
      keypad(box, TRUE);
      box_set(box, 0, 0);
      int first = std::clamp(current - (height - 2) + 1, 0, std::max(0, count - (height - 2)));
      for (int i = 0; i < height - 2 && first + i < count; ++i) {
        std::string row = Fit(Shown(combo->entries[first + i].text), width - 2);
        row.append(static_cast<size_t>(std::max(0, width - 2 - Columns(row))), ' ');
        if (first + i == current) wattron(box, A_REVERSE);
        PutText(box, 1 + i, 1, row);
        wattroff(box, A_REVERSE);
      }
      wrefresh(box);
      int key = wgetch(box);
      delwin(box);
      touchwin(stdscr);
      refresh();
      if (key == KEY_UP)
        current = std::max(current - 1, 0);
      else if (key == KEY_DOWN)
        current = std::min(current + 1, count - 1);
      else if (key == KEY_HOME)
        current = 0;
      else if (key == KEY_END)
        current = count - 1;
      else if (key == '\n' || key == '\r' || key == KEY_ENTER || key == ' ' || key == KEY_F(4)) {
        SelectEntry(combo, current);
        return;
      } else if (key == kEscape || key == ERR || key == '\t') {
        return;
      }
    }
  }

  void Arrow(Window* dialog, int step) {
    if (focus_ == nullptr) return;
    if (focus_->kind == Kind::ListView) {
      focus_->focusItem =
          std::clamp(focus_->focusItem + step, 0, std::max(0, static_cast<int>(focus_->items.size()) - 1));
    } else if (focus_->kind == Kind::Combo && !focus_->entries.empty()) {
      SelectEntry(focus_, std::clamp(focus_->selection + step, 0, static_cast<int>(focus_->entries.size()) - 1));
    } else {
      MoveFocus(dialog, step);
    }
  }

  // Applies an editing key to the focused edit field; false when the key edits nothing.
  bool EditKey(int kind, wint_t key) {
    if (focus_ == nullptr || focus_->kind != Kind::Edit) return false;
    if (focus_->text != editing_.text) {
      editing_.text = focus_->text;
      editing_.caret = editing_.anchor = focus_->text.size();
    }
    if (!editing_.Key(kind, key)) return false;
    if (editing_.text != focus_->text) {
      SetWindowTextA(focus_->handle, editing_.text.c_str());
      NotifyParent(focus_, EN_CHANGE);
    }
    return true;
  }

  bool FunctionKey(Window* dialog, int key) {
    if (EditKey(KEY_CODE_YES, static_cast<wint_t>(key))) return true;
    const std::string name = KeyName(KEY_CODE_YES, static_cast<wint_t>(key));
    const bool comboFocused = focus_ != nullptr && focus_->kind == Kind::Combo;
    if (comboFocused && (key == KEY_F(4) || name == "kDN3" || name == "kUP3")) {
      OpenCombo(dialog, focus_);
      return true;
    }
    switch (key) {
      case KEY_BTAB:
        MoveFocus(dialog, -1);
        break;
      case KEY_UP:
        Arrow(dialog, -1);
        break;
      case KEY_DOWN:
        Arrow(dialog, 1);
        break;
      case KEY_LEFT:
        Arrow(dialog, -1);
        break;
      case KEY_RIGHT:
        Arrow(dialog, 1);
        break;
      case KEY_HOME:
      case KEY_END:
        if (focus_ != nullptr && focus_->kind == Kind::ListView) {
          focus_->focusItem = key == KEY_HOME ? 0 : std::max(0, static_cast<int>(focus_->items.size()) - 1);
        } else if (comboFocused) {
          SelectEntry(focus_, key == KEY_HOME ? 0 : static_cast<int>(focus_->entries.size()) - 1);
        }
        break;
      case KEY_ENTER:
        Character(dialog, '\r');
        break;
      case KEY_F(10):
      case KEY_F(16):  // the menu key, as xterm and tmux send it
        OpenListMenu(dialog);
        break;
      case KEY_RESIZE:
        clear();  // everything is drawn anew at the new size
        break;
      default:
        break;
    }
    return true;
  }

  void Character(Window* dialog, wint_t key) {
    if (key == '\t') {
      MoveFocus(dialog, 1);
    } else if (key == kEscape) {
      Press(dialog, IDCANCEL);
    } else if (key == '\r' || key == '\n') {
      Window* button = DefaultOrFocusedButton(dialog);
      if (button != nullptr) Press(dialog, button->id);
    } else if (EditKey(OK, key)) {
      return;
    } else if (key == ' ' && focus_ != nullptr) {
      if (focus_->kind == Kind::CheckBox)
        SendMessageA(focus_->handle, BM_CLICK, 0, 0);
      else if (focus_->kind == Kind::Button)
        Press(dialog, focus_->id);
      else if (focus_->kind == Kind::ListView)
        ToggleListItem(focus_);
      else if (focus_->kind == Kind::Combo)
        OpenCombo(dialog, focus_);
    }
  }

  static constexpr char kBusyMark[] = " busy ";

  bool started_ = false;
  bool busy_ = false;  // the wait cursor is on
  Window* focus_ = nullptr;
  EditLine editing_;    // the focused edit field's text, caret and selection
  int editScroll_ = 0;  // its first shown character
  int browserScroll_ = 0;
  int caretRow_ = -1, caretCol_ = 0;  // where the terminal's cursor goes, -1 for nowhere
  int areaWidth_ = 1, areaHeight_ = 1, pixelWidth_ = 1, pixelHeight_ = 1, top_ = 0, left_ = 0;
};

}  // namespace

FrontEnd* MakeTerminalFrontEnd() { return new TerminalFrontEnd; }

}  // namespace winlayer
