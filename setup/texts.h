// The interface texts in three languages, the choice among them, and the message boxes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// One row of a TextTable. The first row is the header (id 0, the table's two-letter language
// code), the text rows follow, and a row with id 0 and no text ends the table. Text ids are
// those of setup/resource.h.
struct TextRow {
  int16_t id;
  const char* text;
};
using TextTable = const TextRow*;

// The interface tables in the order SelectTextTable tries them (US, DE, IT), ended by nullptr.
extern const TextTable kTextTables[];

// The dialog's texts for ApplyTexts: the title first, then the controls; ended by 0.
extern const int16_t kDialogTextIds[];

// "DE" for the German, "IT" for the Italian system languages, else "US" (destination of 3+).
void SystemLanguageCode(char* code);

// Makes the table named by setupState's languageCode current (filling languageCode from the
// system when empty); US when none matches.
void SelectTextTable();

// The text with that id, cut to capacity - 1 bytes, "\t" pairs expanded to tabs after the cut;
// empty when the table lacks the id. Without a table the destination is left as it was.
void LookupText(TextTable table, int16_t id, char* destination, size_t capacity);

// Sets the window's title from ids[0] (unless 0) and each following id's text into the child
// control of that id, up to the ending 0.
void ApplyTexts(HWND window, TextTable table, const int16_t* ids);

// Shows a message box whose caption is the title's file name (or the whole title when that is
// empty). Returns the box's answer, or 2 (IDCANCEL) when there is no text to show.
int ShowMessage(HWND owner, const char* text, const char* title, UINT style);

// ShowMessage with an interface text of the current table.
int ShowTextMessage(HWND owner, int16_t id, const char* title, UINT style);

// Shows the system's text for an error code (0: the thread's last error) with the error icon.
// Returns 0 when no error is pending, 2 when the system has no text for it.
int ShowSystemError(HWND owner, DWORD code, const char* title);
