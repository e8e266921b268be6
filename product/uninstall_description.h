// The product description that `payload uninstaller` appends to the uninstaller as the one entry
// of an archive: text in code page 1252, one "KEY=VALUE" per line, lines ended by CR LF or LF.
//
//   ID=SMP                the product id: the registry value that records the destination
//   Group=Sample Tool     the group: the Start-menu group, the shortcuts' name, the uninstall entry
//   Class=SampleToolWnd   the window class of a running copy of the product
//   File=SAMPLE.EXE       one line for each file name the installation can put into the destination
//
// A line of any other kind is passed over. The payload tool writes the description and the
// uninstaller reads it; both take its words from here. Nothing read from it is trusted: the
// uninstaller checks every name as the installation checks the names it installs.
#pragma once

#include <string>
#include <vector>

#include "product/key_lines.h"
#include "product/product.h"

inline constexpr char DescriptionEntryName[] = "UNINST.TXT";
inline constexpr char ProductIdLine[] = "ID=";
inline constexpr char ClassLine[] = "Class=";

// The keys of a description, cut to the fields the installer keeps them in.
struct UninstallKeys {
  char productId[ProductIdCapacity];
  char group[GroupCapacity];
  char windowClass[WindowClassCapacity];
};

// Reads a description's text: its keys, and its file names into names (NamesCapacity of the
// text's length), as ReadKeyLines gives them.
void ReadUninstallDescription(const char* text, UninstallKeys& keys, char* names);

// The text of a description: its keys, then one line for each file name.
std::string UninstallDescriptionText(const UninstallKeys& keys, const std::vector<std::string>& fileNames);
