// The installer's interface texts in three languages, and the message boxes that show them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/interface_texts.h"

// The interface tables in the order they are tried (US, DE, IT), ended by nullptr. Text ids are
// those of setup/resource.h.
extern const TextTable kTextTables[];

// The dialog's texts for ApplyTexts: the title first, then the controls; ended by 0.
extern const int16_t kDialogTextIds[];

// Makes the table named by setupState's languageCode current (filling languageCode from the
// system when empty); US when none matches.
void SelectTextTable();

// ShowMessage with an interface text of the current table.
int ShowTextMessage(HWND owner, int16_t id, const char* title, UINT style);
