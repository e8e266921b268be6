// What an installation leaves on the machine beside its files, by name: the registry value that
// records the destination, the uninstall entry, the uninstaller's file name and the shortcuts.
// The setup program makes them and its uninstaller removes them, so both take the names from
// here. Nothing here calls the system.
#pragma once

#include <cstddef>

// Under HKEY_CURRENT_USER; its value named by the product id holds the destination.
inline constexpr char MakerKey[] = "Software\\Quorvane";
// Under HKEY_LOCAL_MACHINE, followed by the group: the uninstall entry.
inline constexpr char UninstallKeyPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The uninstall entry's values.
inline constexpr char DisplayNameValue[] = "DisplayName";
inline constexpr char UninstallStringValue[] = "UninstallString";

inline constexpr char LinkExtension[] = ".lnk";
// Below the user's application-data folder.
inline constexpr char QuickLaunchSubfolder[] = "\\Microsoft\\Internet Explorer\\Quick Launch";
// The shortcuts of the Start-menu group besides the one named by the group itself.
inline constexpr char UninstallShortcut[] = "Uninstall";
inline constexpr char LicenseShortcut[] = "License";
inline constexpr char OrderShortcut[] = "Order";
inline constexpr char BestellungShortcut[] = "Bestellung";

// Link paths, and the uninstall key's path, live in buffers of this size.
constexpr size_t LongPathCapacity = 512;

// The uninstaller's path in folder; false when it does not fit, since a cut path would name some
// other file.
bool UninstallerPath(const char* folder, char* path, size_t capacity);

// The uninstall entry's key path for the group; false when it does not fit.
bool UninstallKeyPath(const char* group, char* keyPath, size_t capacity);

// The uninstall entry's command line for the uninstaller at path: quoted when the path holds a
// space, so that the system does not take the part before the space for the program. False when
// it does not fit.
bool UninstallCommand(const char* path, char* command, size_t capacity);

// True when command, as UninstallCommand writes it (quoted or not), names the program at path,
// without regard to letter case.
bool UninstallCommandNames(const char* command, const char* path);
