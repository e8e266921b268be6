// The uninstaller stub, stripped, as the payload tool carries it: `payload uninstaller` writes
// these bytes followed by a product's description.
#pragma once

#include <cstddef>

extern const unsigned char kUninstallerStub[];
extern const size_t kUninstallerStubSize;
