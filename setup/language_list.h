// The language list (list view IDC_LANGUAGES): one item per product language, checked by its
// state image, its column, and its popup menu.
#pragma once

#include <windows.h>

#include <cstdint>

#include "product/product.h"  // LanguageCode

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

// The state image of one item, and its setting for one item or, at index -1, for all.
UINT StateImage(HWND list, int index);
void SetStateImage(HWND list, int index, UINT image);

// Adds a checked item; the list sorts it in by its text.
void InsertLanguageItem(HWND list, const char* text, LanguageCode code);
// The index of the item with that code, -1 when there is none.
int FindLanguageItem(HWND list, LanguageCode code);
// The code of the item at index, 0 when there is none.
LPARAM GetItemCode(HWND list, int index);
// English and German, which every product has.
void InsertDefaultLanguages(HWND list);

void InsertColumns(HWND list, const ColumnSpec* columnSpecs);
void SetColumnTexts(HWND list, const ColumnSpec* columnSpecs);

// The popup menu's commands; a null list is left alone.
void CheckAllItems(HWND list);
void UncheckAllItems(HWND list);
void InvertItemChecks(HWND list);

// Opens the popup menu at the cursor; its commands with a text in the current table arrive at
// the dialog as WM_COMMAND.
void ShowListMenu(HWND dialog);
