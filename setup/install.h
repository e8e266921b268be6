// The installation run: the destination proposal at start-up, and on OK the second archive pass
// that writes the chosen files flat into the destination, the registry entries and the shortcuts.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "common/installation_record.h"
#include "setup/edition.h"

// The state of one installation run, zero-filled at the start of every run.
struct InstallJob {
  HWND dialog;                 // the setup dialog: its status line and language list
  int32_t germanFiles;         // installed entries whose language code is DE
  char edition[4];             // the chosen EditionTag as text: the edition's archive folder
  char destination[MAX_PATH];  // the destination folder, made a full path
  char mainProgram[MAX_PATH];  // full path of the installed main program; empty when none
  char licenseFile[MAX_PATH];  // target of LICENSE.TXT; empty when not installed
  char orderFile[MAX_PATH];    // target of ORDER.HTM; empty when not installed
  char bestellFile[MAX_PATH];  // target of BESTELL.HTM; empty when not installed
  bool targetTooLong;          // an entry's target did not fit: the pass stopped there
  NameList installedNames;     // the file names the pass gives the engine to write; the caller
                               // releases them
};
static_assert(sizeof(EditionTag) == sizeof(InstallJob::edition));

// What an installation run came to. The run itself tells the user nothing; its caller does.
enum class InstallOutcome {
  Installed,      // the files, the registry entries and the chosen shortcuts are made
  NotStarted,     // no usable destination (or no edition box): nothing was done
  TargetTooLong,  // an entry's target path did not fit: the pass stopped there
  CannotCreate,   // an output file cannot be created
  OutputInUse,    // an output file cannot replace one that a program holds open (the installer itself)
  PayloadFailed,  // the payload cannot be read, is damaged, or did not fit in memory
};

// The proposed destination into a buffer of capacity bytes: the folder the user chose before (the
// product's value under the maker's key), else the group's folder in the program-files folder;
// empty when there is none.
void DefaultDestination(char* buffer, size_t capacity);

// Proposes the destination: the folder the user chose before, else the group's folder in the
// program-files folder. In a folder that exists already, the languages whose files are not there
// are unchecked (English and German stay); for a new one the shortcut boxes are checked, the
// Quick Launch box hidden when the user has no Quick Launch folder.
void InitDestination(HWND dialog);

// Installs what the dialog chose.
InstallOutcome RunInstallation(HWND dialog);

// The engine's entry callback of the installation pass (userParam: the InstallJob): names the
// entry's target in the destination, or skips the entry.
int InstallPass(char* name, const uint8_t* data, uint32_t size, void* userParam);
