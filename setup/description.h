// The first archive pass: the payload's description, installation keys and language files fill
// the dialog and the SetupState.
#pragma once

#include <cstdint>

// The engine's entry callback of the pass (userParam: the dialog). FILE_ID.DIZ gives the title,
// the heading and the group; an .INF entry the product id, group and window class; each .LNG
// entry a language of the list, and the first one the product's base name.
int DescriptionScan(char* name, const uint8_t* data, uint32_t size, void* userParam);

// Ends the scan: the class falls back to the group.
void FinishDescriptionScan();

// The installation keys of an .INF entry's text: ID, Group and Class, each where it first occurs.
void ReadInstallKeys(const char* text);
