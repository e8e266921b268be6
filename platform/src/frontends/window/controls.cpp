// The widgets of the layer's controls: static, push button, check box, edit, drop-down list and
// the report list view. Each draws from its window record and turns a person's action into what
// the Windows control sends: BM_CLICK, WM_SETTEXT with EN_CHANGE, CB_SETCURSEL with
// CBN_SELCHANGE, LVM_SETITEMSTATE, WM_CONTEXTMENU.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>

#include "frontends/window/window.h"

namespace winlayer::window {

// Mouse presses count only with the left button, and from the keyboard only Space presses the
// button; any other event of those kinds returns 0 so FLTK offers it elsewhere. On a focus change
// the whole window repaints, not just this button, so every control drawn from the focus is shown
// again.
int WindowsButton::handle(int event) {
  if ((event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) && Fl::event_button() != FL_LEFT_MOUSE) return 0;
  if (event == FL_KEYBOARD && Fl::event_key() != ' ') return 0;
  const int used = Fl_Button::handle(event);
  if ((event == FL_FOCUS || event == FL_UNFOCUS) && window() != nullptr) window()->redraw();
  return used;
}

namespace {

// A control counts as enabled exactly while WS_DISABLED is clear in its record's style.
bool Enabled(const Window* control) { return (control->style & WS_DISABLED) == 0; }

// The baseline that centres one line of the current font in a box.
int Baseline(int y, int h) { return y + (h + fl_height()) / 2 - fl_descent(); }

// Text for FLTK's menus, which read & as a mnemonic and @ as a symbol.
std::string MenuText(const std::string& ansi) {
  // Accelerator marks are removed first by Shown, then each & or @ left is doubled so FLTK shows
  // it as itself: "&Save @home" becomes "Save @home", then "Save @@home".
  std::string out;
  for (char c : Shown(ansi)) {
    if (c == '&' || c == '@') out += c;
    out += c;
  }
  return out;
}

// Null when the widget is in no window or its window is not a DialogWindow, so callers must check
// before use.
DialogWindow* DialogOf(const Fl_Widget* widget) { return dynamic_cast<DialogWindow*>(widget->window()); }

// ---- static

class StaticWidget : public Fl_Widget {
 public:
  // The control's record rides in user_data, where the drawing and event code read it back.
  StaticWidget(Window* control, int x, int y, int w, int h) : Fl_Widget(x, y, w, h) { user_data(control); }
  // The images made for the icon belong to this widget and are freed here.
  ~StaticWidget() override { ForgetIcon(); }

  void draw() override {
    const Window* control = RecordOf(this);
    fl_push_clip(x(), y(), w(), h());
    fl_color(kFace);
    fl_rectf(x(), y(), w(), h());
    // The type sits in the SS_TYPEMASK bits, so flag bits such as SS_CENTERIMAGE and SS_NOPREFIX
    // do not change which branch is taken.
    const DWORD type = control->style & SS_TYPEMASK;
    // An etched line is two one-pixel lines across the top of the control: shadow above, highlight
    // just below.
    if (type == SS_ETCHEDHORZ) {
      fl_color(kShadow);
      fl_xyline(x(), y(), x() + w() - 1);
      fl_color(kHighlightEdge);
      fl_xyline(x(), y() + 1, x() + w() - 1);
    } else if (type == SS_ICON) {
      DrawIcon(control->icon);
    } else {
      const Font font = FontOf(control);
      fl_font(font.face, font.size);
      fl_color(Enabled(control) ? kText : kGrayText);
      // SS_LEFT, SS_CENTER and SS_RIGHT wrap at words; SS_CENTERIMAGE centres one line.
      int align = FL_ALIGN_INSIDE | FL_ALIGN_CLIP;
      // No horizontal flag means FLTK centres the text, so SS_CENTER only adds wrapping; any type
      // other than centre, right or SS_LEFT draws one left-aligned line with no wrapping.
      if (type == SS_CENTER)
        align |= FL_ALIGN_WRAP;
      else if (type == SS_RIGHT)
        align |= FL_ALIGN_RIGHT | FL_ALIGN_WRAP;
      else
        align |= FL_ALIGN_LEFT | (type == SS_LEFT ? FL_ALIGN_WRAP : 0);
      // Without SS_CENTERIMAGE the text starts at the top; with it FLTK centres the text
      // vertically in the box.
      if ((control->style & SS_CENTERIMAGE) == 0) align |= FL_ALIGN_TOP;
      // With SS_NOPREFIX the text goes straight to fl_draw with symbol handling off (the final 0),
      // so @ is drawn as a character.
      if ((control->style & SS_NOPREFIX) != 0) {
        fl_draw(Shown(control->text).c_str(), x(), y(), w(), h(), static_cast<Fl_Align>(align), nullptr, 0);
      } else {
        DrawLabel(control->text, x(), y(), w(), h(), static_cast<Fl_Align>(align));
      }
    }
    fl_pop_clip();
  }

 private:
  // An icon control shows its icon at its own size, 32 × 32, at the control's corner.
  void DrawIcon(HICON icon) {
    // The images are rebuilt only when the record's icon differs from the one they were made for.
    if (icon != shownIcon_) {
      ForgetIcon();
      images_ = IconImagesOf(icon);
      shownIcon_ = icon;
    }
    // The image whose width is nearest 32 wins; among equal widths the later image with equal or
    // greater depth replaces the earlier. Widths 16, 32 and 48 give the 32; two 32-wide images of
    // depth 3 and 4 give the depth-4 one.
    Fl_RGB_Image* best = nullptr;
    for (Fl_RGB_Image* image : images_) {
      if (best == nullptr || std::abs(image->w() - 32) < std::abs(best->w() - 32) ||
          (image->w() == best->w() && image->d() >= best->d())) {
        best = image;
      }
    }
    // Nothing is drawn when the icon yielded no images.
    if (best != nullptr) best->draw(x(), y());
  }

  void ForgetIcon() {
    for (Fl_RGB_Image* image : images_) delete image;
    images_.clear();
  }

  // The icon that images_ were made from, compared on each draw.
  HICON shownIcon_ = nullptr;
  // Owned by this widget and deleted in ForgetIcon.
  std::vector<Fl_RGB_Image*> images_;
};

// ---- push button and check box

class ButtonWidget : public WindowsButton {
 public:
  // FLTK runs Clicked when the button is released after a press, for both push buttons and check
  // boxes.
  ButtonWidget(Window* control, int x, int y, int w, int h) : WindowsButton(x, y, w, h) {
    user_data(control);
    callback(Clicked);
  }

  void draw() override {
    const Window* control = RecordOf(this);
    const Font font = FontOf(control);
    fl_font(font.face, font.size);
    const bool focused = Fl::focus() == this;
    if (control->kind == Kind::Button) {
      const DialogWindow* dialog = DialogOf(this);
      // Only the one control the dialog reports as its shown default gets the default look.
      const bool isDefault = dialog != nullptr && dialog->ShownDefault() == control;
      // value() is non-zero while the button is held down, which draws it pressed.
      PushButtonFace(x(), y(), w(), h(), control->text, value() != 0, isDefault, focused, Enabled(control));
      return;
    }
    fl_push_clip(x(), y(), w(), h());
    fl_color(kFace);
    fl_rectf(x(), y(), w(), h());
    // The 13-pixel box is centred vertically: with h() of 20 it starts 3 pixels below the top.
    const int box = y() + (h() - 13) / 2;
    // A check state other than BST_UNCHECKED draws a tick; the last argument is false while the
    // control is disabled or held down.
    CheckBoxImage(x(), box, control->check != BST_UNCHECKED, Enabled(control) && value() == 0);
    // The text starts after the 13-pixel box and a 4-pixel gap, which is why the label gets w() -
    // 17.
    const int textX = x() + 13 + 4;
    fl_color(Enabled(control) ? kText : kGrayText);
    DrawLabel(control->text, textX, y(), w() - 17, h(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    if (focused) {
      int width = 0, height = 0;
      fl_measure(Shown(control->text).c_str(), width, height, 0);
      // The focus rectangle fits the text plus 2 pixels on each side but never runs past the
      // control's right edge.
      FocusRect(textX - 2, y() + (h() - fl_height()) / 2 - 1, std::min(width + 4, w() - 15), fl_height() + 2);
    }
    fl_pop_clip();
  }

 private:
  // The click goes out as BM_CLICK to the control's handle, so it is handled just as a
  // programmatic click would be.
  static void Clicked(Fl_Widget* widget, void*) { SendMessageA(RecordOf(widget)->handle, BM_CLICK, 0, 0); }
};

// ---- edit

class EditWidget : public Fl_Input {
 public:
  EditWidget(Window* control, int x, int y, int w, int h) : Fl_Input(x, y, w, h) {
    user_data(control);
    box(FL_DOWN_BOX);
    color(kField);
    selection_color(kSelection);
    cursor_color(kText);
    const Font font = FontOf(control);
    textfont(font.face);
    textsize(font.size);
    // FL_WHEN_CHANGED makes Changed run after every edit, not only when the field loses focus.
    when(FL_WHEN_CHANGED);
    callback(Changed);
    value(Shown(control->text).c_str());
  }

  int handle(int event) override {
    // A right press takes the focus first so the menu acts on this field's selection.
    if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) {
      take_focus();
      EditMenu(Fl::event_x(), Fl::event_y());
      return 1;
    }
    if (event == FL_KEYBOARD) {
      const int key = Fl::event_key();
      // These keys return 0 so FLTK passes them on rather than letting Fl_Input use them for focus
      // movement or line editing.
      if (key == FL_Tab || key == FL_Enter || key == FL_KP_Enter || key == FL_Escape || key == FL_Up || key == FL_Down)
        return 0;
      // The Menu key or Shift+F10 opens the same menu near the field's lower-left corner, 4 pixels
      // inside.
      if (key == FL_Menu || (key == FL_F + 10 && Fl::event_state(FL_SHIFT))) {
        EditMenu(x() + 4, y() + h() - 4);
        return 1;
      }
    }
    return Fl_Input::handle(event);
  }

 private:
  // The edit control's own menu, as Windows gives every edit control.
  void EditMenu(int atX, int atY) {
    // A selection exists when the cursor and mark differ; Cut, Copy and Delete are greyed out
    // without one.
    const bool selected = position() != mark();
    const int off = FL_MENU_INACTIVE;
    Fl_Menu_Item items[] = {
        {"Cu&t", 0, nullptr, nullptr, selected ? 0 : off, 0, 0, 0, 0},
        {"&Copy", 0, nullptr, nullptr, selected ? 0 : off, 0, 0, 0, 0},
        {"&Paste", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
        {"&Delete", 0, nullptr, nullptr, (selected ? 0 : off) | FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Select &All", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
        {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    };
    // The dialog's menu anchor, when there is one, is passed to pulldown so the menu takes its
    // looks.
    const Fl_Menu_* anchor = DialogOf(this) != nullptr ? DialogOf(this)->menuAnchor() : nullptr;
    const Fl_Menu_Item* picked = items->pulldown(atX, atY, 0, 0, nullptr, anchor);
    if (picked == nullptr) return;
    // The picked item's index in the table selects the action; the null terminator can never be
    // picked.
    switch (picked - items) {
      case 0:
        // Cut is copy to the clipboard (source 1) followed by deleting the selection.
        copy(1);
        cut();
        break;
      case 1:
        copy(1);
        break;
      case 2:
        // Pasted text is inserted through Fl_Input's own handling, so it reaches Changed like
        // typed text.
        Fl::paste(*this, 1);
        break;
      case 3:
        cut();
        break;
      case 4:
        // The cursor at the end and the mark at 0 select the whole text.
        position(size(), 0);
        break;
    }
  }

  // A typed character that code page 1252 cannot hold is refused, as the ANSI control would
  // have no way to keep it.
  static void Changed(Fl_Widget* widget, void*) {
    // The whole value is converted back to code page 1252 after each change; the record keeps the
    // ANSI text.
    auto* edit = static_cast<EditWidget*>(widget);
    Window* control = RecordOf(widget);
    std::string ansi;
    if (!AnsiFromUtf8(edit->value(), ansi)) {
      const std::string previous = Shown(control->text);
      // The caret moves back by the bytes the rejected edit added: previous "abc" (3 bytes), a
      // 3-byte character typed at 1 gives size 6 and position 4, so the caret returns to 4 - (6 -
      // 3) = 1.
      const int caret = std::max(0, edit->position() - (edit->size() - static_cast<int>(previous.size())));
      edit->value(previous.c_str());
      edit->position(std::min(caret, edit->size()));
      fl_beep();
      return;
    }
    // An edit that leaves the ANSI text as the record already has it sends nothing.
    if (ansi == control->text) return;
    // The text is stored through SetWindowTextA before EN_CHANGE, so a parent reading the text on
    // the notification sees the new value.
    SetWindowTextA(control->handle, ansi.c_str());
    NotifyParent(control, EN_CHANGE);
  }
};

// ---- drop-down list (CBS_DROPDOWNLIST)

class ComboWidget : public Fl_Menu_ {
 public:
  ComboWidget(Window* control, int x, int y, int w, int h) : Fl_Menu_(x, y, w, h) {
    user_data(control);
    const Font font = FontOf(control);
    textfont(font.face);
    textsize(font.size);
    selection_color(kSelection);
    // FL_NO_BOX because draw paints every pixel of the control itself.
    box(FL_NO_BOX);
  }

  void draw() override {
    const Window* control = RecordOf(this);
    const bool enabled = Enabled(control), focused = Fl::focus() == this;
    SunkenEdge(x(), y(), w(), h());
    fl_color(enabled ? kField : kFace);
    fl_rectf(x() + 2, y() + 2, w() - 4, h() - 4);
    // The button with the arrow, as wide as a scroll bar.
    const int bx = x() + w() - 2 - kVerticalScrollWidth, by = y() + 2, bh = h() - 4;
    fl_color(kFace);
    fl_rectf(bx, by, kVerticalScrollWidth, bh);
    // While the list is dropped the button is drawn flat with a shadow outline and the arrow
    // shifts one pixel right and down, as if pressed.
    if (open_) {
      fl_color(kShadow);
      fl_rect(bx, by, kVerticalScrollWidth, bh);
    } else {
      RaisedEdge(bx, by, kVerticalScrollWidth, bh);
    }
    const int cx = bx + kVerticalScrollWidth / 2 + (open_ ? 1 : 0), cy = by + bh / 2 + (open_ ? 1 : 0);
    fl_color(enabled ? kText : kGrayText);
    // A filled triangle 8 pixels wide and 4 high, pointing down.
    fl_polygon(cx - 4, cy - 2, cx + 4, cy - 2, cx, cy + 2);
    // The selected entry, highlighted while the box has the focus.
    const int tx = x() + 3, ty = y() + 3, tw = bx - tx - 1, th = h() - 6;
    if (focused) {
      fl_color(kSelection);
      fl_rectf(tx, ty, tw, th);
      FocusRect(tx, ty, tw, th);
    }
    // A selection of -1, or any index outside the entries, leaves the field empty.
    if (control->selection >= 0 && control->selection < static_cast<int>(control->entries.size())) {
      fl_font(textfont(), textsize());
      fl_color(focused ? kSelectionText : enabled ? kText : kGrayText);
      fl_push_clip(tx, ty, tw, th);
      fl_draw(Shown(control->entries[control->selection].text).c_str(), tx + 2, Baseline(ty, th));
      fl_pop_clip();
    }
  }

  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
        // Only the left button opens the list; other buttons return 0.
        if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
        take_focus();
        Open();
        return 1;
      case FL_FOCUS:
      case FL_UNFOCUS:
        redraw();
        return 1;
      case FL_KEYBOARD:
        return Key();
      default:
        return 0;
    }
  }

 private:
  int Key() {
    const Window* control = RecordOf(this);
    const int key = Fl::event_key(), count = static_cast<int>(control->entries.size());
    const bool alt = Fl::event_state(FL_ALT) != 0;
    // F4, Space, or Alt with Up or Down opens the list instead of moving the selection.
    if (key == FL_F + 4 || key == ' ' || (alt && (key == FL_Down || key == FL_Up))) {
      Open();
      return 1;
    }
    // With no selection (-1), Up and Down both select entry 0; with no entries, Down and End ask
    // for -1, which Select ignores.
    const int at = control->selection;
    switch (key) {
      case FL_Up:
      case FL_Left:
        Select(std::max(at - 1, 0));
        return 1;
      case FL_Down:
      case FL_Right:
        Select(std::min(at + 1, count - 1));
        return 1;
      case FL_Home:
      case FL_Page_Up:
        Select(0);
        return 1;
      case FL_End:
      case FL_Page_Down:
        Select(count - 1);
        return 1;
      default:
        break;
    }
    // A letter selects the next entry that starts with it.
    const char* typed = Fl::event_text();
    // Only a printable character with no Alt or Ctrl starts the search; other keys return 0.
    if (alt || Fl::event_state(FL_CTRL) || typed == nullptr || typed[0] == '\0' ||
        !std::isgraph(static_cast<unsigned char>(typed[0])))
      return 0;
    // The search wraps round from the entry after the current one: with 4 entries and entry 2
    // selected it checks 3, 0, 1, then 2. With no selection it starts at entry 1 and checks entry
    // 0 last; with no entries the loop does not run.
    for (int step = 1; step <= count; ++step) {
      const int index = (std::max(at, 0) + step) % count;
      const std::string& text = control->entries[index].text;
      if (!text.empty() &&
          std::tolower(static_cast<unsigned char>(text[0])) == std::tolower(static_cast<unsigned char>(typed[0]))) {
        Select(index);
        return 1;
      }
    }
    // A printable key with no match is still reported as used.
    return 1;
  }

  void Select(int index) {
    Window* control = RecordOf(this);
    // Negative indexes and the current selection send nothing, so CBN_SELCHANGE goes out only for
    // a real change.
    if (index < 0 || index == control->selection) return;
    // CB_SETCURSEL does not notify by itself, which is why CBN_SELCHANGE is sent to the parent
    // after it.
    SendMessageA(control->handle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    NotifyParent(control, CBN_SELCHANGE);
  }

  // The list drops over the box with the selected entry on it, as FLTK's choices do.
  void Open() {
    const Window* control = RecordOf(this);
    if (control->entries.empty()) return;
    // The menu items point into these strings, so all of them are built before any item takes its
    // c_str and stay alive until pulldown returns.
    std::vector<std::string> texts;
    for (const ComboEntry& entry : control->entries) texts.push_back(MenuText(entry.text));
    std::vector<Fl_Menu_Item> items;
    for (const std::string& text : texts) items.push_back({text.c_str(), 0, nullptr, nullptr, 0, 0, 0, 0, 0});
    items.push_back({nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0});
    const int at = control->selection;
    open_ = true;
    redraw();
    // The current entry is passed so the menu opens with it over the box; a selection out of range
    // passes null.
    const Fl_Menu_Item* picked = items.data()->pulldown(
        x(), y(), w(), h(), at >= 0 && at < static_cast<int>(texts.size()) ? &items[at] : nullptr, this);
    open_ = false;
    redraw();
    // The picked item's offset in the array is the entry's index.
    if (picked != nullptr) Select(static_cast<int>(picked - items.data()));
  }

  bool open_ = false;
};

// ---- report list view

class ListWidget : public Fl_Group {
 public:
  ListWidget(Window* control, int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
    user_data(control);
    // The scroll bar is the group's only child; it stays hidden until there are more items than
    // rows, and Scrolled gets this list as its data.
    scrollbar_ = new Fl_Scrollbar(x, y, kVerticalScrollWidth, h);
    scrollbar_->callback(Scrolled, this);
    scrollbar_->hide();
    end();
    Layout();
  }

  // Places the scroll bar and keeps the focused item in view.
  void Layout() {
    const Window* list = RecordOf(this);
    const Font font = FontOf(list);
    fl_font(font.face, font.size);
    headerHeight_ = fl_height() + 7;
    rowHeight_ = std::max(fl_height() + 4, 17);
    const int border = Border();
    const int count = static_cast<int>(list->items.size());
    rows_ = std::max(1, (h() - 2 * border - headerHeight_) / rowHeight_);
    // Clamped once for the item count, then moved so the focused item shows: 10 items, 4 rows,
    // focus 6 and first 0 give first 3; the last clamp keeps that inside the range.
    first_ = std::clamp(first_, 0, std::max(0, count - rows_));
    if (list->focusItem < first_) first_ = list->focusItem;
    if (list->focusItem >= first_ + rows_) first_ = list->focusItem - rows_ + 1;
    first_ = std::clamp(first_, 0, std::max(0, count - rows_));
    // The scroll bar's thumb covers rows_ of the count items, starting at first_.
    if (count > rows_) {
      scrollbar_->resize(x() + w() - border - kVerticalScrollWidth, y() + border, kVerticalScrollWidth,
                         h() - 2 * border);
      scrollbar_->value(first_, rows_, 0, count);
      scrollbar_->show();
    } else {
      scrollbar_->hide();
    }
  }

  void draw() override {
    // Layout runs before every draw so the rows and scroll bar match the current record.
    Layout();
    const Window* list = RecordOf(this);
    const Font font = FontOf(list);
    const int border = Border();
    if (border != 0) {
      fl_color(kDarkShadow);
      fl_rect(x(), y(), w(), h());
    }
    const int left = x() + border, top = y() + border;
    // The rows stop short of the scroll bar when it shows.
    const int right = x() + w() - border - (scrollbar_->visible() ? kVerticalScrollWidth : 0);
    fl_push_clip(left, top, right - left, h() - 2 * border);
    fl_color(Enabled(list) ? kField : kFace);
    fl_rectf(left, top, right - left, h() - 2 * border);
    fl_font(font.face, font.size);

    // The header: one raised cell per column, then an empty one to the edge.
    int cellX = left;
    for (const ListColumn& column : list->columns) {
      HeaderCell(cellX, top, column.width, column.text);
      cellX += column.width;
    }
    // A filler header cell covers any width the columns leave to the right edge.
    if (cellX < right) HeaderCell(cellX, top, right - cellX, "");

    // The focused item is highlighted only while the list has the keyboard focus; state image 2
    // draws a ticked box.
    const bool focused = Fl::focus() == this, checks = (list->listExStyle & LVS_EX_CHECKBOXES) != 0;
    const int count = static_cast<int>(list->items.size());
    for (int i = first_; i < count && i < first_ + rows_; ++i) {
      const int rowY = top + headerHeight_ + (i - first_) * rowHeight_;
      const bool current = focused && i == list->focusItem;
      if (current) {
        fl_color(kSelection);
        fl_rectf(left, rowY, right - left, rowHeight_);
      }
      if (checks) CheckBoxImage(left + 3, rowY + (rowHeight_ - 13) / 2, StateOf(i) == 2, Enabled(list));
      fl_color(current ? kSelectionText : Enabled(list) ? kText : kGrayText);
      // The text starts past the check box when boxes are on.
      fl_draw(Shown(list->items[i].text).c_str(), left + (checks ? 20 : 4), Baseline(rowY, rowHeight_));
      if (current) FocusRect(left, rowY, right - left, rowHeight_);
    }
    fl_pop_clip();
    // The scroll bar is drawn after the clip is dropped, as it lies outside the clipped item area.
    if (scrollbar_->visible()) draw_child(*scrollbar_);
  }

  int handle(int event) override {
    Window* list = RecordOf(this);
    // Left-button events over a shown scroll bar go to the group so the scroll bar gets them.
    if (scrollbar_->visible() && (event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) &&
        Fl::event_inside(scrollbar_) && Fl::event_button() == FL_LEFT_MOUSE) {
      return Fl_Group::handle(event);
    }
    switch (event) {
      case FL_FOCUS:
      case FL_UNFOCUS:
        redraw();
        return 1;
      case FL_PUSH: {
        take_focus();
        // A press below the last item or in the header changes no item but still takes the focus.
        const int row = RowAt(Fl::event_y());
        if (row >= 0) {
          list->focusItem = row;
          // A left click within 18 pixels of the inner left edge, or a double click anywhere on a
          // row, flips its check box.
          const bool onBox = (list->listExStyle & LVS_EX_CHECKBOXES) != 0 && Fl::event_x() < x() + Border() + 18;
          if (Fl::event_button() == FL_LEFT_MOUSE && (onBox || Fl::event_clicks() != 0)) Toggle(row);
        }
        redraw();
        return 1;
      }
      case FL_DRAG:
        return 1;
      case FL_RELEASE:
        // The list view asks for its context menu when the right button comes up.
        if (Fl::event_button() == FL_RIGHT_MOUSE && list->parent != nullptr) {
          // The point sent is in screen coordinates.
          SendContextMenu(list->parent, list, {Fl::event_x_root(), Fl::event_y_root()});
        }
        return 1;
      case FL_MOUSEWHEEL:
        // Each wheel step scrolls 3 rows: first 5 with dy -1 gives 2, then the clamp keeps the
        // last page full.
        first_ = std::max(0, first_ + 3 * Fl::event_dy());
        first_ = std::min(first_, std::max(0, static_cast<int>(list->items.size()) - rows_));
        redraw();
        return 1;
      case FL_KEYBOARD:
        return Key();
      default:
        return Fl_Group::handle(event);
    }
  }

  // Where a menu asked for from the keyboard opens: below the focused item's text, which stays
  // in view.
  POINT MenuPoint() const {
    const Window* list = RecordOf(this);
    // The row is clamped into the shown rows, so the point stays on screen even when the focused
    // item has scrolled away.
    const int row = std::clamp(list->focusItem - first_, 0, rows_ - 1);
    int rootX = x() + Border() + 20, rootY = y() + Border() + headerHeight_ + (row + 1) * rowHeight_;
    // Window-relative coordinates become screen ones by adding the offsets of every enclosing
    // window.
    for (const Fl_Window* w = window(); w != nullptr; w = w->window()) rootX += w->x(), rootY += w->y();
    return {rootX, rootY};
  }

 private:
  int Border() const { return (RecordOf(this)->style & WS_BORDER) != 0 ? kBorder : 0; }

  // The state image index: Toggle treats 2 as checked and 1 as unchecked.
  UINT StateOf(int item) const { return STATEIMAGEMASKTOINDEX(RecordOf(this)->items[item].state); }

  void HeaderCell(int cellX, int top, int width, const std::string& text) {
    fl_color(kFace);
    fl_rectf(cellX, top, width, headerHeight_);
    RaisedEdge(cellX, top, width, headerHeight_);
    fl_color(kText);
    fl_push_clip(cellX + 2, top, std::max(0, width - 4), headerHeight_);
    fl_draw(Shown(text).c_str(), cellX + 6, Baseline(top, headerHeight_));
    fl_pop_clip();
  }

  int RowAt(int eventY) const {
    // With no border and a 20-pixel header, a press 50 pixels below the top lands at offset 30,
    // row first_ + 1 at 17 pixels a row.
    const int offset = eventY - (y() + Border() + headerHeight_);
    if (offset < 0) return -1;
    const int row = first_ + offset / rowHeight_;
    return row < static_cast<int>(RecordOf(this)->items.size()) ? row : -1;
  }

  // The new state goes out as LVM_SETITEMSTATE so the record changes through the list view's own
  // message; any state other than 2 becomes 2.
  void Toggle(int item) {
    Window* list = RecordOf(this);
    if ((list->listExStyle & LVS_EX_CHECKBOXES) == 0) return;
    LVITEMA state{};
    state.stateMask = LVIS_STATEIMAGEMASK;
    state.state = INDEXTOSTATEIMAGEMASK(StateOf(item) == 2 ? 1 : 2);
    SendMessageA(list->handle, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
  }

  int Key() {
    Window* list = RecordOf(this);
    const int count = static_cast<int>(list->items.size());
    // An empty list uses no keys.
    if (count == 0) return 0;
    // The keys move the record's focus item directly; the next draw's Layout scrolls it into view.
    int& at = list->focusItem;
    switch (Fl::event_key()) {
      case FL_Up:
        at = std::max(at - 1, 0);
        break;
      case FL_Down:
        at = std::min(at + 1, count - 1);
        break;
      case FL_Home:
        at = 0;
        break;
      case FL_End:
        at = count - 1;
        break;
      case FL_Page_Up:
        // Page Up and Page Down move one row less than a page, so the old edge item stays in view.
        at = std::max(at - rows_ + 1, 0);
        break;
      case FL_Page_Down:
        at = std::min(at + rows_ - 1, count - 1);
        break;
      case ' ':
        Toggle(at);
        break;
      default: {
        // A letter moves to the next item that starts with it.
        const char* typed = Fl::event_text();
        if (Fl::event_state(FL_ALT | FL_CTRL) || typed == nullptr ||
            !std::isgraph(static_cast<unsigned char>(typed[0])))
          return 0;
        for (int step = 1; step <= count; ++step) {
          // The search wraps from the item after the focused one; a key with no match leaves the
          // focus where it was but is still used.
          const int index = (at + step) % count;
          const std::string& text = list->items[index].text;
          if (!text.empty() &&
              std::tolower(static_cast<unsigned char>(text[0])) == std::tolower(static_cast<unsigned char>(typed[0]))) {
            at = index;
            break;
          }
        }
      }
    }
    redraw();
    return 1;
  }

  // The scroll bar's value is the first item shown.
  static void Scrolled(Fl_Widget* scrollbar, void* widget) {
    auto* list = static_cast<ListWidget*>(widget);
    list->first_ = static_cast<Fl_Scrollbar*>(scrollbar)->value();
    list->redraw();
  }

  Fl_Scrollbar* scrollbar_;
  int first_ = 0;  // the first item shown
  int rows_ = 1, headerHeight_ = 20, rowHeight_ = 17;
};

}  // namespace

// Any kind not listed, statics included, gets a StaticWidget; the new widget is then brought in
// line with its record.
Fl_Widget* MakeControlWidget(Window* control, int x, int y, int w, int h) {
  Fl_Widget* widget = nullptr;
  switch (control->kind) {
    case Kind::Button:
    case Kind::CheckBox:
      widget = new ButtonWidget(control, x, y, w, h);
      break;
    case Kind::Edit:
      widget = new EditWidget(control, x, y, w, h);
      break;
    case Kind::Combo: {
      // The box is as high as one line of its font; the template's height is its dropped list's.
      const Font font = FontOf(control);
      fl_font(font.face, font.size);
      // The widget's height is at most one line of the control's font plus 8 pixels.
      widget = new ComboWidget(control, x, y, w, std::min(h, fl_height() + 8));
      break;
    }
    case Kind::ListView:
      widget = new ListWidget(control, x, y, w, h);
      break;
    default:
      widget = new StaticWidget(control, x, y, w, h);
      break;
  }
  SyncControlWidget(widget);
  return widget;
}

// Copies the record's visibility, enabled state, text and layout onto the widget; run after the
// record changes.
void SyncControlWidget(Fl_Widget* widget) {
  Window* control = RecordOf(widget);
  if (control->visible)
    widget->show();
  else
    widget->hide();
  if (Enabled(control))
    widget->activate();
  else
    widget->deactivate();
  // Statics and the list never take the focus by Tab; the others only as tab stops (MoveFocus).
  if (control->kind == Kind::Static) widget->clear_visible_focus();
  if (auto* edit = dynamic_cast<EditWidget*>(widget)) {
    const std::string shown = Shown(control->text);
    // The value is set only when it differs, so echoing an edit's own change does not move its
    // cursor or selection.
    if (shown != edit->value()) edit->value(shown.c_str());
  }
  // The label is escaped as MenuText does, so & and @ in the caption are not read as FLTK markup.
  if (dynamic_cast<ButtonWidget*>(widget) != nullptr) widget->copy_label(MenuText(control->text).c_str());
  if (auto* list = dynamic_cast<ListWidget*>(widget)) list->Layout();
  widget->redraw();
}

// False for any widget that is not a list view, leaving at untouched.
bool ListMenuPoint(Fl_Widget* widget, POINT& at) {
  auto* list = dynamic_cast<ListWidget*>(widget);
  if (list == nullptr) return false;
  at = list->MenuPoint();
  return true;
}

// Only edit widgets open their own context menu.
bool OpensOwnMenu(Fl_Widget* widget) { return dynamic_cast<EditWidget*>(widget) != nullptr; }

void SendContextMenu(Window* dialog, Window* target, POINT at) {
  // The pointer is moved to the point first, then the dialog gets WM_CONTEXTMENU with the target's
  // handle and the screen point packed x low, y high.
  SetPointer(at);
  SendMessageA(dialog->handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target->handle), MAKELONG(at.x, at.y));
}

// The caller owns every returned image; each owns its bytes.
std::vector<Fl_RGB_Image*> IconImagesOf(HICON icon) {
  std::vector<Fl_RGB_Image*> images;
  for (const IconImage& source : IconImages(icon)) {
    // FLTK's images are RGBA bytes and keep a pointer to them, so each owns its copy.
    auto* bytes = new uchar[source.pixels.size() * 4];
    for (size_t i = 0; i < source.pixels.size(); ++i) {
      const uint32_t pixel = source.pixels[i];
      // Pixels are read as ARGB in 32 bits and written as R, G, B, A bytes: 0x80FF0000 becomes FF
      // 00 00 80.
      bytes[4 * i] = uchar(pixel >> 16), bytes[4 * i + 1] = uchar(pixel >> 8), bytes[4 * i + 2] = uchar(pixel),
                bytes[4 * i + 3] = uchar(pixel >> 24);
    }
    auto* image = new Fl_RGB_Image(bytes, source.width, source.height, 4);
    image->alloc_array = 1;  // the image deletes its bytes
    images.push_back(image);
  }
  return images;
}

}  // namespace winlayer::window
