// The removal: what the installations put into the uninstaller's folder and onto the machine, and
// nothing else. Each item goes only when it is the installation's: a file name that the
// description or the folder's installation record lists, in this folder; a shortcut whose target
// lies in this folder; a registry value that holds this folder; an uninstall entry that names this
// program. What cannot be removed is noted, never skipped silently.
#pragma once

#include <cstddef>

#include "uninstall/uninstall.h"

// What stays after a removal, for the person: one file or registry key per line.
struct Leftovers {
  char lines[2048];  // each item behind a CR LF
  bool cut;          // more stayed than the lines hold
  bool fileStayed;   // a file of the product's stayed in its folder
};

// Names the item on a line of its own, once.
void NoteLeftover(Leftovers& leftovers, const char* item);

// True when the uninstaller's folder is known as the product's installation: the folder holds the
// product's installation record of it, the value named by the product's id holds the folder, or
// the uninstall entry names this program. Without any of them the listed names in the folder may
// be anyone's files (the product maker's own folder, a copy of the uninstaller put elsewhere), and
// nothing is removed.
bool IsRecordedInstallation(const UninstallState& state);

// The steps, in the order RemoveProduct takes them.
void RemoveListedFiles(const UninstallState& state, Leftovers& leftovers);
void RemoveShortcuts(const UninstallState& state, Leftovers& leftovers);
void RemoveDestinationValue(const UninstallState& state, Leftovers& leftovers);
void RemoveUninstallEntry(const UninstallState& state, Leftovers& leftovers);
void RemoveProgramRecordAndFolder(const UninstallState& state, Leftovers& leftovers);

void RemoveProduct(const UninstallState& state, Leftovers& leftovers);
