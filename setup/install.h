// The installation run: the destination proposal at start-up, and on OK the second archive pass
// that writes the chosen files flat into the destination, the registry entries and the shortcuts.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "common/install_transaction.h"
#include "common/installation_record.h"
#include "setup/edition.h"

// The state of one installation run, zero-filled at the start of every run.
struct InstallJob {
  HWND dialog;                      // the setup dialog: its status line
  HWND languages;                   // the dialog's language list, looked up once per run; none: no filter
  bool folderCreated;               // the run made the destination folder: nothing of the pass is there yet
  int32_t germanFiles;              // installed entries whose language code is DE
  char edition[4];                  // the chosen EditionTag as text: the edition's archive folder
  char destination[MAX_PATH];       // the destination folder, made a full path
  char mainProgram[MAX_PATH];       // full path of the installed main program; empty when none
  char licenseFile[MAX_PATH];       // target of LICENSE.TXT; empty when not installed
  char orderFile[MAX_PATH];         // target of ORDER.HTM; empty when not installed
  char bestellFile[MAX_PATH];       // target of BESTELL.HTM; empty when not installed
  InstallTransaction* transaction;  // the pass's files; none while only the selection is looked at
  DWORD error;                      // the system's error code that stopped the pass; 0 while none did
  NameList installedNames;          // the file names the pass writes, for the installation's record
};
static_assert(sizeof(EditionTag) == sizeof(InstallJob::edition));

// What an installation run came to. The run itself tells the user nothing; its caller does. A run
// that did not install leaves the destination, the registry and the shortcuts as they were.
enum class InstallOutcome {
  Installed,      // the files, the registry entries and the chosen shortcuts are made
  NotStarted,     // no usable destination (or no edition box): nothing was done
  PayloadFailed,  // the payload cannot be read or is damaged
  Failed,         // the system's error code given with the outcome tells why
};

struct InstallResult {
  InstallOutcome outcome;
  DWORD error;  // for Failed: ERROR_DISK_FULL, ERROR_NOT_ENOUGH_MEMORY, ERROR_SHARING_VIOLATION, ...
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

// Installs what the dialog chose, as one transaction: first whatever an interrupted run left in the
// destination is undone, then the space is checked, every chosen entry written and verified, and
// only then do the files take their places, followed by the registry entries and the shortcuts.
InstallResult RunInstallation(HWND dialog);

// The engine's entry callback of the installation pass (userParam: the InstallJob): names the
// entry's target in the destination, or skips the entry.
int InstallPass(char* name, const uint8_t* data, uint32_t size, void* userParam);
