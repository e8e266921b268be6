// Interface texts by numeric id in English, German and Italian, the choice among them by the
// system's language, and the message boxes: the rules the setup program and its uninstaller
// share. Each program brings its own tables.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// One row of a TextTable. The first row is the header (id 0, the table's two-letter language
// code), the text rows follow, and a row with id 0 and no text ends the table. Texts are code
// page 1252; "\t" in a text stands for a tab.
struct TextRow {
  int16_t id;
  const char* text;
};
using TextTable = const TextRow*;

// Whether two tables hold the same ids in the same order: every language answers every id, and a
// row added to one table alone is caught at compile time. The header's texts (the language codes)
// differ by design; its id and the end row's are compared with the rest.
template <size_t Rows, size_t OtherRows>
constexpr bool SameRows(const TextRow (&table)[Rows], const TextRow (&other)[OtherRows]) {
  if (Rows != OtherRows) return false;
  for (size_t row = 0; row < Rows; ++row) {
    if (table[row].id != other[row].id || (table[row].text == nullptr) != (other[row].text == nullptr)) return false;
  }
  return true;
}

// "DE" for the German, "IT" for the Italian system languages, else "US" (destination of 3+).
void SystemLanguageCode(char* code);

// The table among tables (ended by nullptr; the first is English) whose code matches
// languageCode without regard to case, the first one when none does. An empty languageCode is
// filled from the system first.
TextTable ChooseTextTable(const TextTable* tables, char (&languageCode)[4]);

// The text with that id, cut to capacity - 1 bytes, "\t" pairs expanded to tabs after the cut;
// empty when the table lacks the id. Without a table the destination is left as it was.
void LookupText(TextTable table, int16_t id, char* destination, size_t capacity);

// Sets the window's title from ids[0] (unless 0) and each following id's text into the child
// control of that id, up to the ending 0.
void ApplyTexts(HWND window, TextTable table, const int16_t* ids);

// Shows a message box whose caption is the title's file name (or the whole title when that is
// empty). Returns the box's answer, or 2 (IDCANCEL) when there is no text to show.
int ShowMessage(HWND owner, const char* text, const char* title, UINT style);

// Shows the system's text for an error code (0: the thread's last error) with the error icon.
// Returns 0 when no error is pending, 2 when the system has no text for it.
int ShowSystemError(HWND owner, DWORD code, const char* title);
