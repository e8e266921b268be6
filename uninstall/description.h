// The product description appended to the uninstaller (its text: product/uninstall_description.h),
// read back from its archive.
#pragma once

#include <cstdint>

#include "product/uninstall_description.h"

struct ProductDescription : UninstallKeys {
  bool found;       // the description entry has been read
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
