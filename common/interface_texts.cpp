// Interface texts by numeric id, the choice among them, and the message boxes.
#include "common/interface_texts.h"

#include <cstring>

#include "product/path_text.h"

namespace {

struct LanguageOfId {
  LANGID id;
  const char* code;
};

// Whole language ids, territory included; every other id is US.
constexpr LanguageOfId kInterfaceLanguages[] = {
    {1031, "DE"}, {2055, "DE"}, {3079, "DE"},
    {4103, "DE"}, {5127, "DE"},  // Germany, Switzerland, Austria, Luxembourg, Liechtenstein
    {1040, "IT"}, {2064, "IT"},  // Italy, Switzerland
};

constexpr size_t kControlTextCapacity = 259;
constexpr size_t kMessageCapacity = 512;
constexpr int kNothingShown = IDCANCEL;

// Turns each backslash-t pair into a tab, left to right, resuming behind each tab written.
void ExpandTabs(char* text) {
  for (char* at = text; *at != '\0'; ++at) {
    if (at[0] == '\\' && at[1] == 't') {
      *at = '\t';
      std::memmove(at + 1, at + 2, std::strlen(at + 2) + 1);
    }
  }
}

}  // namespace

void SystemLanguageCode(char* code) {
  const LANGID id = GetSystemDefaultLangID();
  CopyBounded(code, "US", 3);
  for (const LanguageOfId& row : kInterfaceLanguages)
    if (row.id == id) CopyBounded(code, row.code, 3);
}

TextTable ChooseTextTable(const TextTable* tables, char (&languageCode)[4]) {
  if (languageCode[0] == '\0') SystemLanguageCode(languageCode);
  for (const TextTable* table = tables; *table != nullptr; ++table)
    if (EqualNoCase((*table)[0].text, languageCode)) return *table;
  return tables[0];
}

void LookupText(TextTable table, int16_t id, char* destination, size_t capacity) {
  if (table == nullptr) return;
  destination[0] = '\0';
  const TextRow* row = table + 1;
  while (row->id != id && row->id != 0) ++row;
  if (row->text == nullptr) return;
  CopyBounded(destination, row->text, capacity);
  ExpandTabs(destination);
}

void ApplyTexts(HWND window, TextTable table, const int16_t* ids) {
  if (table == nullptr || ids == nullptr) return;
  char text[kControlTextCapacity + 1];
  if (ids[0] != 0) {
    LookupText(table, ids[0], text, kControlTextCapacity);
    SetWindowTextA(window, text);
  }
  for (const int16_t* id = ids + 1; *id != 0; ++id) {
    LookupText(table, *id, text, kControlTextCapacity);
    SetDlgItemTextA(window, *id, text);
  }
}

int ShowMessage(HWND owner, const char* text, const char* title, UINT style) {
  if (text == nullptr || text[0] == '\0') return kNothingShown;
  if (owner == nullptr) owner = GetActiveWindow();
  if (title == nullptr) title = "";
  const char* caption = title + FileNameOffset(title);
  if (caption[0] == '\0') caption = title;
  return MessageBoxA(owner, text, caption, style);
}

// Inserts are ignored: the system's texts may hold %1 markers, and there are no arguments to
// fill them from.
int ShowSystemError(HWND owner, DWORD code, const char* title) {
  if (code == 0) code = GetLastError();
  if (code == 0) return 0;
  char text[kMessageCapacity] = "";
  char* systemText = nullptr;
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&systemText), 0,
                     nullptr) != 0 &&
      systemText != nullptr) {
    CopyBounded(text, systemText, sizeof text);
    LocalFree(reinterpret_cast<HLOCAL>(systemText));
  }
  if (text[0] == '\0') return kNothingShown;
  return ShowMessage(owner, text, title != nullptr ? title : "", MB_ICONERROR);
}
