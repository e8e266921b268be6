// What the whole setup program shares: its one SetupState, the interface texts and the message
// boxes.
#pragma once

#include <windows.h>

#include <cstdint>

// One row of a TextTable. The first row is the header (id 0, the table's two-letter language
// code), the text rows follow, and a row with id 0 and no text ends the table.
struct TextRow {
  int16_t id;
  const char* text;
};
using TextTable = const TextRow*;

// The process's one record; every setup part reaches it through setupState.
struct SetupState {
  HICON icon;                 // icon resource 1
  char languageCode[4];       // interface language: "US", "DE" or "IT"
  TextTable textTable;        // the current interface texts; never empty after InitSetup
  char productId[4];          // names the registry value that records the destination
  char group[32];             // the product's folder and program group name
  char windowClass[32];       // window class of a running product instance
  char baseName[32];          // the name shared by the product's files
  char setupPath[MAX_PATH];   // the running setup executable, which carries the archive
};

// Created zero-filled by the entry point before anything else, released after the dialog.
extern SetupState* setupState;

// Interface text ids. Control ids double as the ids of the texts they show.
constexpr int16_t kTextTitle = 1000;
constexpr int16_t kTextOk = 99;
constexpr int16_t kTextCancel = 2;
constexpr int16_t kTextLanguageHeading = 1010;
constexpr int16_t kTextDestinationLabel = 1031;
constexpr int16_t kTextStartMenuBox = 1041;
constexpr int16_t kTextDesktopBox = 1042;
constexpr int16_t kTextQuickLaunchBox = 1043;
constexpr int16_t kTextEnglish = 2001;
constexpr int16_t kTextGerman = 2002;
constexpr int16_t kTextBrokenFile = 3001;
constexpr int16_t kTextInstalled = 3000;
constexpr int16_t kTextSelectAll = 136;
constexpr int16_t kTextDeselectAll = 137;
constexpr int16_t kTextInvertSelection = 138;

// The interface tables in the order SelectTextTable tries them (US, DE, IT), ended by nullptr.
extern const TextTable kTextTables[];

// The dialog's texts for ApplyTexts: the title first, then the controls; ended by 0.
extern const int16_t kDialogTextIds[];

// Registers the common controls, loads the icon, selects the texts and notes the module path.
void InitSetup(HINSTANCE instance);

// "DE" for the German, "IT" for the Italian system languages, else "US" (destination of 3+).
void SystemLanguageCode(char* code);

// Makes the table named by languageCode current (filling languageCode from the system when
// empty); US when none matches.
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
