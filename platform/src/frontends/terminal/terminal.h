// What the parts of the terminal front end share: the screen's text in character cells, the keys
// as ncurses reads them, the edit line that the dialog's edit fields and the folder browser edit
// in, and the boxes the front end opens over the dialog.
#pragma once

#include <curses.h>

#include <algorithm>
#include <string>

#include "user/ui.h"

namespace winlayer::terminal {

constexpr int kEscape = 27;

// A place on the screen, in character cells.
struct Cells {
  int row, col, height, width;
};

// The text as shown: UTF-8, with the accelerator marks (&) taken out and && kept as one &.
std::string Shown(const std::string& ansi);
// The UTF-8 text cut to at most width characters.
std::string Fit(const std::string& utf8, int width);
// The characters of a UTF-8 text, one column each.
int Columns(const std::string& utf8);
// Writes a UTF-8 text into a window from a cell on, each character in one column as Columns
// counts it: one the terminal's locale cannot show there (any beyond ASCII in the POSIX
// locale) shows as its letter without the accent, or as "?". All text meets the screen here.
void PutText(WINDOW* window, int row, int col, const std::string& utf8);
// A horizontal line of the given length from a cell on, drawn as the frames are.
void PutLine(WINDOW* window, int row, int col, int length);

// A key as wget_wch reads it: kind OK for a character, KEY_CODE_YES for a function key.
bool IsEnter(int kind, wint_t key);
bool IsBackspace(int kind, wint_t key);

// One line of editable code page 1252 text with a cursor and a selection, keyed as a Windows
// edit control is: the selection runs from anchor to caret.
struct EditLine {
  std::string text;
  size_t caret = 0, anchor = 0;

  void SelectAll() {
    anchor = 0;
    caret = text.size();
  }
  size_t SelectionStart() const { return std::min(caret, anchor); }
  size_t SelectionEnd() const { return std::max(caret, anchor); }

  // Applies an editing key; false when the key is none.
  bool Key(int kind, wint_t key);

 private:
  void Replace(const std::string& with);
};

// Draws an edit line of the given width into a window from its first shown character (scroll,
// moved so that the caret shows); the caret's column within the field.
int DrawEditLine(WINDOW* window, int row, int col, int width, const EditLine& line, bool focused, int& scroll);

// The folder browser: the path in an edit line, the folders in it listed below (".." first, for
// the folder above); Down goes into the list, Right or Space opens a folder there, Left goes up,
// Enter chooses the path in the line, Esc cancels. It opens above the focused control (its cells,
// null without one) and the label over it where there is room, else below the control; scroll
// is the edit line's first shown character, kept from one browser to the next. True with the
// chosen path.
bool RunFolderBrowser(const Cells* focused, const std::string& initial, std::string& picked, int& scroll);

// A centred box with the text and the buttons of its style; Enter picks the button shown
// selected (first the default one), Esc the Cancel button where there is one. The button's id.
int RunMessageBox(const std::string& text, const std::string& caption, UINT style);

}  // namespace winlayer::terminal
