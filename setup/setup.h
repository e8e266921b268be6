// The setup program's shared record, its interface texts and the bounded string and path
// helpers every part of it uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

// One row of an interface-text table; a table starts with its language code under id 0 and ends
// with a row of id 0 and no text.
struct TextRow {
  int16_t id;
  const char* text;
};
using TextTable = const TextRow*;

struct SetupState {
  HICON icon;
  char languageCode[4];
  TextTable textTable;
  char productId[4];
  char group[32];
  char windowClass[32];
  char baseName[32];
  char setupPath[260];
};

// The process's one SetupState, created by the entry point before the dialog runs.
extern SetupState* g_setup;

extern const int16_t DialogTextIds[];

void LookupText(TextTable table, int16_t id, char* destination, size_t capacity);
void ApplyTexts(HWND window, TextTable table, const int16_t* ids);
int ShowMessage(HWND owner, const char* text, const char* title, UINT style);
int ShowTextMessage(HWND owner, int16_t id, const char* title, UINT style);

// Bounded string and path operations: results 0 complete, 111 cut short, 123 no room.
int AppendBounded(char* destination, const char* source, size_t capacity);
void CopyBounded(char* destination, const char* source, size_t capacity);
void CutToParent(char* path);
uint16_t FileNameOffset(const char* path);
void FullPath(char* path);
void ToWide(WCHAR* wide, const char* source, size_t capacity);

void SystemLanguageCode(char* code);
void SelectTextTable();
