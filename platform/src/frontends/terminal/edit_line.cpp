// The edit line: a Windows edit control's keys on one line of code page 1252 text.
#include <algorithm>

#include "format/codepage.h"
#include "frontends/terminal/terminal.h"

namespace winlayer::terminal {

namespace {

// In cbreak mode Ctrl+A arrives as the byte 1.
constexpr int kSelectAll = 1;  // Ctrl+A

// A typed character in code page 1252; false for one the code page cannot hold.
bool TypedAnsi(wint_t key, char& ansi) {
  // A negative byte means the code page has no such character.
  const int byte = format::Cp1252Byte(static_cast<char32_t>(key));
  if (byte < 0) return false;
  ansi = static_cast<char>(byte);
  return true;
}

}  // namespace

bool EditLine::Key(int kind, wint_t key) {
  // Both are clamped first, so a caret past the end of a shortened text is never used.
  caret = std::min(caret, text.size());
  anchor = std::min(anchor, text.size());
  if (kind == OK && key == kSelectAll) {
    SelectAll();
  } else if (IsBackspace(kind, key)) {
    // Without a selection, Backspace first widens it by one character to the left: "abc" with
    // caret 2 loses "b", and the caret ends up at 1.
    if (caret == anchor && caret > 0) --anchor;
    Replace("");
  } else if (kind == KEY_CODE_YES && key == KEY_DC) {
    if (caret == anchor && caret < text.size()) ++anchor;
    Replace("");
  } else if (kind == OK && key >= ' ' && key != 127) {
    char typed;
    // A typed character replaces the selection; one outside code page 1252 beeps and leaves the
    // text as it was.
    if (TypedAnsi(key, typed))
      Replace(std::string(1, typed));
    else
      beep();
  } else if (kind == KEY_CODE_YES) {
    const bool extend = key == KEY_SLEFT || key == KEY_SRIGHT || key == KEY_SHOME || key == KEY_SEND;
    size_t to = caret;
    switch (key) {
      case KEY_LEFT:
        // Left and Right without Shift collapse a selection to its near end; otherwise they move
        // by one.
        to = caret != anchor ? SelectionStart() : (caret > 0 ? caret - 1 : 0);
        break;
      case KEY_RIGHT:
        to = caret != anchor ? SelectionEnd() : std::min(caret + 1, text.size());
        break;
      case KEY_SLEFT:
        to = caret > 0 ? caret - 1 : 0;
        break;
      case KEY_SRIGHT:
        to = std::min(caret + 1, text.size());
        break;
      case KEY_HOME:
      case KEY_SHOME:
        to = 0;
        break;
      case KEY_END:
      case KEY_SEND:
        to = text.size();
        break;
      default:
        // Unhandled keys return false, leaving them to the caller.
        return false;
    }
    caret = to;
    // The Shift keys move only the caret, keeping the anchor, so the selection grows or shrinks.
    if (!extend) anchor = caret;
  } else {
    return false;
  }
  return true;
}

void EditLine::Replace(const std::string& with) {
  const size_t start = SelectionStart();
  std::string edited = text.substr(0, start);
  edited.append(with).append(text, SelectionEnd(), std::string::npos);
  text = std::move(edited);
  // The caret lands after the inserted text, with no selection left.
  caret = anchor = start + with.size();
}

int DrawEditLine(WINDOW* window, int row, int col, int width, const EditLine& line, bool focused, int& scroll) {
  width = std::max(1, width);
  const int caret = static_cast<int>(line.caret);
  if (caret < scroll) scroll = caret;
  // The view scrolls just enough to keep the caret in it: width 10 and caret 15 give scroll 6 and
  // return 9.
  if (caret > scroll + width - 1) scroll = caret - width + 1;
  scroll = std::clamp(scroll, 0, std::max(0, static_cast<int>(line.text.size())));
  for (int i = 0; i < width; ++i) {
    const size_t at = static_cast<size_t>(scroll + i);
    const bool selected = focused && at >= line.SelectionStart() && at < line.SelectionEnd();
    // Each byte is one cell, since code page 1252 has one byte per character; cells past the end
    // show '_'.
    const std::string cell = at < line.text.size() ? Utf8FromAnsi(line.text.substr(at, 1)) : "_";
    wattron(window, selected ? A_REVERSE : A_NORMAL);
    PutText(window, row, col + i, cell);
    wattroff(window, A_REVERSE);
  }
  // The caret's column relative to col.
  return caret - scroll;
}

}  // namespace winlayer::terminal
