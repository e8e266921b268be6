// The installation run and the shortcuts it makes: the destination proposal, the second archive
// pass that writes the chosen files flat into the destination, the registry entries, and the
// shell links on the desktop, in the Quick Launch bar and in a Start-menu group.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "setup/dialog.h"

// The state of one installation run, zero-filled at the start of every run.
struct InstallJob {
  HWND dialog;                // the setup dialog: status line 1047, language list 1010
  int32_t germanFiles;        // installed entries whose language code is DE
  char edition[4];            // the chosen EditionTag as text: the edition's archive folder
  char destination[MAX_PATH]; // the destination folder, made a full path
  char mainProgram[MAX_PATH]; // full path of the installed main program; empty when none
  char licenseFile[MAX_PATH]; // target of LICENSE.TXT; empty when not installed
  char orderFile[MAX_PATH];   // target of ORDER.HTM; empty when not installed
  char bestellFile[MAX_PATH]; // target of BESTELL.HTM; empty when not installed
  bool targetTooLong;         // an entry's target did not fit: the pass stopped there
};
static_assert(sizeof(EditionTag) == sizeof(InstallJob::edition));

// True for a single plain folder or file name: not empty, none of the characters Windows forbids
// in names (\ / : * ? " < > | and control characters), not "." or "..", not a reserved device
// name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with or without an extension), and no trailing
// dot or space. Names from the payload steer paths only when they pass.
bool IsPlainName(const char* name);

// ---- Installation run (InitDestination and RunInstallation are declared with the dialog)

void DefaultDestination(char* buffer, size_t capacity);
void ReadProgramFilesDir(char* buffer);
void PreselectInstalledLanguages(HWND dialog, const char* folder);
void LanguageFilePath(const char* folder, const char* code, char* out, size_t capacity);
int InstallPass(char* name, const uint8_t* data, uint32_t size, void* job);
void SaveDestination(const char* folder);
void RegisterUninstall(const char* path);

// ---- Shortcuts

void SpecialFolderPath(int csidl, char* out);
void QuickLaunchFolder(char* out, size_t capacity);
bool QuickLaunchAvailable();
HRESULT CreateShellLink(const char* linkPath, const char* target, const char* workingDirectory);
void CreateDesktopShortcut(const char* target, const char* name);
void CreateQuickLaunchShortcut(const char* target, const char* name);
void CreateGroupShortcut(const char* name, const char* target, const char* folder);
void CreateStartMenuGroup(const InstallJob& job);
