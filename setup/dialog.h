// The setup dialog and the first archive pass that fills it: the dialog procedure and its
// start-up, the language list, the edition box, the folder browser, the payload description scan
// and the thread that closes running copies of the product.
#pragma once

#include <cstdint>

#include <windows.h>

// ---- Dialog

INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void InitSetupDialog(HWND dialog);
void CenterOnDesktop(HWND window);

// ---- Language list (list view 1010)

// Two ASCII letters, first in the low byte: "US" = 21333, "DE" = 17732.
using LanguageCode = uint16_t;
constexpr LanguageCode MakeLanguageCode(char first, char second) {
  return LanguageCode(uint8_t(first) | uint8_t(second) << 8);
}
static_assert(MakeLanguageCode('U', 'S') == 21333 && MakeLanguageCode('D', 'E') == 17732);

// One column of the language list; an entry with text id 0 ends a list of them. A negative width
// fills what the other columns leave of the list's client width.
struct ColumnSpec {
  int16_t textId;
  int32_t width;
  uint32_t alignment;  // two low bits: 0 left, 1 right, 2 centre
};

extern const ColumnSpec LanguageColumns[];
// The popup menu's commands in menu order, ended by 0; each is also its text's id.
extern const UINT ListMenuIds[];

// The check box of an item is its state image.
constexpr UINT Unchecked = 1;
constexpr UINT Checked = 2;

void InsertLanguageItem(HWND list, const char* text, LanguageCode code);
int FindLanguageItem(HWND list, LanguageCode code);
LPARAM GetItemCode(HWND list, int index);
void InsertDefaultLanguages(HWND list);
void InsertColumns(HWND list, const ColumnSpec* columnSpecs);
void SetColumnTexts(HWND list, const ColumnSpec* columnSpecs);
void CheckAllItems(HWND list);
void UncheckAllItems(HWND list);
void InvertItemChecks(HWND list);
void ShowListMenu(HWND dialog);

// ---- Edition box (combo box 1002)

// Up to three ASCII characters, first in the low byte, zero-filled: "9x" = 30777, "xp" = 28792.
using EditionTag = uint32_t;

void FillEditionCombo(HWND dialog);
void AddEditionItem(HWND combo, const char* entry);
bool IsNtFamily();

LRESULT SendIfWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboSelect(HWND combo, int index);
LRESULT ComboSetData(HWND combo, int index, uint32_t data);
int ComboAdd(HWND combo, const char* text, uint32_t data);
int ComboSelection(HWND combo);
uint32_t ComboData(HWND combo, int index);

// ---- Folder browser

void BrowseForDestination(HWND dialog, int editId);

// ---- Payload description scan (the first archive pass)

// The marker DescriptionScan puts in front of an entry's name to have it extracted into memory
// and to recognise it when its data arrives.
enum ScanKind : char { ScanDescription = 1, ScanInstallKeys = 2, ScanLanguage = 3 };

int DescriptionScan(char* name, const uint8_t* data, uint32_t size, void* dialog);
void ReadDescription(HWND dialog, const char* text);
void ReadInstallKeys(const char* text);
void ReadInfValue(const char* text, const char* key, char* field, size_t capacity);
void ReadLanguageHeader(HWND dialog, const uint8_t* data, uint32_t size, const char* name);

// Starts CloseRunningInstances on its own thread for the product's window class, when there is
// one; the thread works on its own copy of the name.
void StartInstanceCloser(const char* windowClass);
DWORD WINAPI CloseRunningInstances(LPVOID windowClassCopy);

// ---- Installation run (filled in by the installation's own module)

void InitDestination(HWND dialog);
int RunInstallation(HWND dialog);
