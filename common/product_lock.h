// One installation or removal of a product at a time: the installer's run and the uninstaller's
// removal hold a lock named by the product, machine-wide, and a second one waits for the first.
#pragma once

#include <windows.h>

// Waits until no other installer or uninstaller of the product runs its pass, then holds the lock
// until UnlockProduct. The product is named by its group, or by its id when it has no usable
// group; with neither there is no lock to take (nullptr), and none when the system gives none.
HANDLE LockProduct(const char* productId, const char* group);

void UnlockProduct(HANDLE lock);
