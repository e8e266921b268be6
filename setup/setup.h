// The setup program's one record, which every part reaches through setupState, and its start-up.
#pragma once

#include <windows.h>

#include "product/product.h"
#include "setup/texts.h"

// How the run has gone so far, which the exit status tells. A broken payload outweighs a failed
// installation; an installation ends the dialog.
enum class SetupEnd : int {
  NotInstalled = 0,  // closed or cancelled before anything was installed
  Installed,
  InstallFailed,  // an installation run failed
  BrokenPayload,  // the payload could not be read whole: the broken-file text was shown
};

struct SetupState {
  HICON icon;                             // icon resource IDI_SETUP
  char languageCode[4];                   // interface language: "US", "DE" or "IT"
  TextTable textTable;                    // the current interface texts; never empty after InitSetup
  char productId[ProductIdCapacity];      // names the registry value that records the destination
  char group[GroupCapacity];              // the product's folder and program group name
  char windowClass[WindowClassCapacity];  // window class of a running product instance
  char baseName[BaseNameCapacity];        // the name shared by the product's files
  char setupPath[MAX_PATH];               // the running setup executable, which carries the archive
  SetupEnd end;                           // how the run has gone so far
};

// Created zero-filled by the entry point before anything else, released after the dialog.
extern SetupState* setupState;

// Registers the common controls, loads the icon, selects the texts and notes the module path.
void InitSetup(HINSTANCE instance);
