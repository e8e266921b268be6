// The uninstaller's interface texts in English, German and Italian, chosen by the system's
// language as the installer chooses its own. A tab in a text stands for the product's name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/interface_texts.h"

enum UninstallTextId : int16_t {
  TextQuestion = 1,      // asked before anything is removed
  TextCaption = 2,       // the caption of every box that names the product
  TextRemoved = 3,       // nothing stayed
  TextLeftovers = 4,     // followed by what stayed, one item per line
  TextDamaged = 5,       // the uninstaller cannot read what it is to remove
  TextNotHere = 6,       // nothing records its folder as the product's installation
  TextStillRunning = 7,  // a leftover: a copy of the product that could not be closed
};

// The tables in the order they are tried (US, DE, IT), ended by nullptr.
extern const TextTable kUninstallTextTables[];

// The text with that id, the product's name in place of each tab, cut to capacity - 1 bytes.
void NamedText(TextTable table, int16_t id, const char* productName, char* out, size_t capacity);
