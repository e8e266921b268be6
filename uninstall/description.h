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

#include <cstddef>
#include <cstdint>

#include "product/key_lines.h"

inline constexpr char DescriptionEntryName[] = "UNINST.TXT";
inline constexpr char ProductIdLine[] = "ID=";
inline constexpr char ClassLine[] = "Class=";

struct ProductDescription {
  bool found;         // the description entry has been read
  char productId[4];  // cut to 3 characters, as the installer keeps it
  char group[32];
  char windowClass[32];
  char* fileNames;  // each name zero-terminated, one after the other, then an empty one;
                    // from AllocZeroed, null until the entry is read
};

// The engine's entry callback (userParam: the ProductDescription): takes the first entry named
// DescriptionEntryName into memory and reads it; every other entry is skipped.
int ReadDescriptionEntry(char* name, const uint8_t* data, uint32_t size, void* userParam);

// Reads the description's text into an empty ProductDescription; false when there is no memory
// for the file names.
bool ParseDescription(const char* text, ProductDescription& description);

// Releases the file names.
void ReleaseDescription(ProductDescription& description);
