// The uninstaller's one record and its run: it asks, closes running copies of the product, removes
// what the installation made in its folder and on the machine, and tells what came of it.
#pragma once

#include <windows.h>

#include "common/installation_record.h"
#include "common/interface_texts.h"
#include "uninstall/description.h"

struct UninstallState {
  char languageCode[4];            // interface language: "US", "DE" or "IT"
  TextTable textTable;             // the current interface texts
  char programPath[MAX_PATH];      // the running uninstaller, which carries the description
  char folder[MAX_PATH];           // its folder: where the product was installed
  ProductDescription description;  // what it removes
  NameList recordNames;            // the names of the folder's installation record
  bool recordFound;                // the folder holds the product's record of it
};

// Exit statuses of the uninstaller.
constexpr int ExitRemoved = 0;  // removed, or the person chose to keep the product
constexpr int ExitStayed = 1;   // something stays: the uninstaller cannot read its description or ask

// Selects the texts, reads the description from the program's own file and runs the
// uninstallation; the exit status.
int RunUninstall(UninstallState& state);
