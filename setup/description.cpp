// The first archive pass: FILE_ID.DIZ, the .INF entries and the language files are taken into
// memory and give the dialog its title and heading, the SetupState its installation keys and
// base name, and the language list its languages.
#include "setup/description.h"

#include <windows.h>

#include <cstring>

#include "common/paths.h"
#include "product/description.h"
#include "setup/language_list.h"
#include "setup/resource.h"
#include "setup/setup.h"

namespace {

// The marker DescriptionScan puts in front of an entry's name to have it extracted into memory
// and to recognise it when its data arrives.
enum ScanKind : char { ScanDescription = 1, ScanInstallKeys = 2, ScanLanguage = 3 };

constexpr int HeadingPoints = 18;
constexpr size_t NameCapacity = 260;  // the engine's name buffer

// The heading's font description; its height is set when the font is made.
constexpr LOGFONTA HeadingFont = {0,
                                  0,
                                  0,
                                  0,
                                  FW_NORMAL,
                                  FALSE,
                                  FALSE,
                                  FALSE,
                                  ANSI_CHARSET,
                                  OUT_STRING_PRECIS,
                                  CLIP_STROKE_PRECIS,
                                  DRAFT_QUALITY,
                                  VARIABLE_PITCH | FF_SWISS,
                                  "MS Sans Serif"};

// Puts the marker in front of the name, so that the second call still sees the whole name
// behind it. A name that fills the buffer loses its first character to the marker instead;
// such a name is far too long for its first character to be part of a language code.
void MarkForMemory(char* name, size_t length, ScanKind kind) {
  if (length + 2 <= NameCapacity) std::memmove(name + 1, name, length + 1);
  name[0] = kind;
}

// The facts the scan gathers live in the SetupState between entries: each step of the fold takes
// them from there and puts them back.
ProductFacts FactsOfState() {
  ProductFacts facts{};
  CopyBounded(facts.productId, setupState->productId, sizeof facts.productId);
  CopyBounded(facts.group, setupState->group, sizeof facts.group);
  CopyBounded(facts.windowClass, setupState->windowClass, sizeof facts.windowClass);
  CopyBounded(facts.baseName, setupState->baseName, sizeof facts.baseName);
  return facts;
}

void KeepFacts(const ProductFacts& facts) {
  CopyBounded(setupState->productId, facts.productId, sizeof setupState->productId);
  CopyBounded(setupState->group, facts.group, sizeof setupState->group);
  CopyBounded(setupState->windowClass, facts.windowClass, sizeof setupState->windowClass);
  CopyBounded(setupState->baseName, facts.baseName, sizeof setupState->baseName);
}

// Language files name the product's files: the base name is the first one's name less "_XX.LNG".
void NoteBaseName(const char* name) {
  ProductFacts facts = FactsOfState();
  FoldLanguageFileName(facts, name);
  KeepFacts(facts);
}

// A UTF-16 language header in the system's code page, as every text the installer shows.
void ToSystemCodePage(const char16_t* units, size_t count, char* text, size_t capacity) {
  const int written = WideCharToMultiByte(CP_ACP, 0, units, int(count), text, int(capacity - 1), nullptr, nullptr);
  text[written > 0 ? written : 0] = '\0';
}

void ReadDescription(HWND dialog, const char* text) {
  ProductFacts facts = FactsOfState();
  FoldDescription(facts, text);
  KeepFacts(facts);

  // The heading names the product and its version; the title adds them to what it says already.
  char heading[HeaderCapacity];
  CopyBounded(heading, facts.productName, sizeof heading);
  AppendBounded(heading, " ", sizeof heading);
  AppendBounded(heading, facts.version, sizeof heading);
  char title[HeaderCapacity];
  GetWindowTextA(dialog, title, sizeof title);
  AppendBounded(title, " ", sizeof title);
  AppendBounded(title, heading, sizeof title);
  SetWindowTextA(dialog, title);

  LOGFONTA headingFont = HeadingFont;
  HDC screen = GetDC(dialog);
  headingFont.lfHeight = MulDiv(-HeadingPoints, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(dialog, screen);
  // The font lives as long as the dialog, which lives as long as the process.
  if (HFONT font = CreateFontIndirectA(&headingFont)) {
    SendDlgItemMessageA(dialog, IDC_HEADING, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  SetDlgItemTextA(dialog, IDC_HEADING, heading);
}

void ReadLanguage(HWND dialog, const uint8_t* data, uint32_t size, const char* name) {
  LanguageOfFile language;
  ReadLanguageOfFile(name, data, size, ToSystemCodePage, language);
  if (!AddsLanguage(language)) return;
  HWND list = GetDlgItem(dialog, IDC_LANGUAGES);
  if (FindLanguageItem(list, language.code) != -1) return;
  InsertLanguageItem(list, language.name, language.code);
}

}  // namespace

int DescriptionScan(char* name, const uint8_t* data, uint32_t size, void* userParam) {
  HWND dialog = static_cast<HWND>(userParam);
  if (data == nullptr) {
    const size_t length = std::strlen(name);
    switch (DescribingEntryOf(name)) {
      case DescribingEntry::Description:
        MarkForMemory(name, length, ScanDescription);
        break;
      case DescribingEntry::InstallKeys:
        MarkForMemory(name, length, ScanInstallKeys);
        break;
      case DescribingEntry::Language:
        NoteBaseName(name);
        MarkForMemory(name, length, ScanLanguage);
        break;
      case DescribingEntry::None:
        name[0] = '\0';
        break;
    }
    return 0;
  }
  const char* text = reinterpret_cast<const char*>(data);
  switch (name[0]) {
    case ScanDescription:
      ReadDescription(dialog, text);
      break;
    case ScanInstallKeys:
      ReadInstallKeys(text);
      break;
    case ScanLanguage:
      ReadLanguage(dialog, data, size, name + 1);
      break;
  }
  return 0;
}

void ReadInstallKeys(const char* text) {
  ProductFacts facts = FactsOfState();
  FoldInstallKeys(facts, text);
  KeepFacts(facts);
}

void FinishDescriptionScan() {
  ProductFacts facts = FactsOfState();
  FinishDescription(facts);
  KeepFacts(facts);
}
