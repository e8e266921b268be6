// The setup program's one record, which every part reaches through setupState, and its start-up.
#pragma once

#include <windows.h>

#include "product/product.h"
#include "setup/texts.h"

struct SetupState {
  HICON icon;                             // icon resource IDI_SETUP
  char languageCode[4];                   // interface language: "US", "DE" or "IT"
  TextTable textTable;                    // the current interface texts; never empty after InitSetup
  char productId[ProductIdCapacity];      // names the registry value that records the destination
  char group[GroupCapacity];              // the product's folder and program group name
  char windowClass[WindowClassCapacity];  // window class of a running product instance
  char baseName[BaseNameCapacity];        // the name shared by the product's files
  char setupPath[MAX_PATH];               // the running setup executable, which carries the archive
};

// Created zero-filled by the entry point before anything else, released after the dialog.
extern SetupState* setupState;

// Registers the common controls, loads the icon, selects the texts and notes the module path.
void InitSetup(HINSTANCE instance);
