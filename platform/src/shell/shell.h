// What the shell's parts share: the task allocator, item id lists as path records, the shell link
// class, and names from UTF-16.
#pragma once

#include <string>

#include "windows.h"

namespace winlayer {

// The one task allocator of the process; AddRef and Release do not end it.
IMalloc& TaskAllocator();

// A path record: an item id list of one item holding a signature and a zero-terminated Windows
// path, allocated through the task allocator. Null when the path is too long or memory is short.
LPITEMIDLIST NewPathItemList(const std::string& windowsPath);

// The Windows path of a path record; false for null and for lists that are not path records.
bool PathOfItemList(LPCITEMIDLIST list, std::string& windowsPath);

// A new shell link object, asked for riid (E_NOINTERFACE when it has no such interface).
HRESULT CreateShellLink(REFIID riid, void** object);

// UTF-16 to the ANSI code page; false when a character has no place in it.
bool AnsiFromWide(const WCHAR* text, std::string& ansi);

// Brings a Windows path to the form the shell reports: backslashes, no empty, "." or ".."
// components, an upper-case drive letter, a trailing separator only after the drive; a host path
// ("/...") becomes its Windows form. Empty for a path that is not absolute.
std::string CanonicalWindowsPath(const std::string& path);

}  // namespace winlayer
