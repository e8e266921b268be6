// The edition box (combo box IDC_EDITION): the product's two editions, one per Windows family,
// and the combo box operations the dialog and the installation run use.
#pragma once

#include <windows.h>

#include <cstdint>

// Up to three ASCII characters, first in the low byte, zero-filled: "9x" = 30777, "xp" = 28792.
// It names the edition's folder in the archive.
using EditionTag = uint32_t;

// Adds both editions and selects the one of the running system's family.
void FillEditionCombo(HWND dialog);

// Adds "TAG/TEXT" as the entry TEXT with TAG as its data; an entry without a slash, or with a tag
// longer than three characters, is left out.
void AddEditionItem(HWND combo, const char* entry);

// Each does nothing and gives 0 for a null combo box.
LRESULT ComboSelect(HWND combo, int index);
int ComboAdd(HWND combo, const char* text, uint32_t data);
int ComboSelection(HWND combo);
uint32_t ComboData(HWND combo, int index);
