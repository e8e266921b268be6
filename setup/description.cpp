// The first archive pass: FILE_ID.DIZ, the .INF entries and the language files are taken into
// memory and give the dialog its title and heading, the SetupState its installation keys and
// base name, and the language list its languages.
#include "setup/description.h"

#include <windows.h>

#include <cstring>

#include "setup/language_list.h"
#include "setup/paths.h"
#include "setup/payload_rules.h"
#include "setup/resource.h"
#include "setup/setup.h"

namespace {

// The marker DescriptionScan puts in front of an entry's name to have it extracted into memory
// and to recognise it when its data arrives.
enum ScanKind : char { ScanDescription = 1, ScanInstallKeys = 2, ScanLanguage = 3 };

constexpr int HeadingPoints = 18;
constexpr size_t LineCapacity = 260;
constexpr size_t NameCapacity = 260;  // the engine's name buffer
// "_XX.LNG": what a language file's name adds to the product's base name.
constexpr size_t LanguageSuffixLength = 7;
constexpr char LanguageKey[] = "Language";

// The heading's font description; its height is set when the font is made.
constexpr LOGFONTA HeadingFont = {0, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STRING_PRECIS,
                        CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"};

// Puts the marker in front of the name, so that the second call still sees the whole name
// behind it. A name that fills the buffer loses its first character to the marker instead;
// such a name is far too long for its first character to be part of a language code.
void MarkForMemory(char* name, size_t length, ScanKind kind) {
  if (length + 2 <= NameCapacity) std::memmove(name + 1, name, length + 1);
  name[0] = kind;
}

// Language files name the product's files: the base name is the first one's name less "_XX.LNG".
void NoteBaseName(const char* name) {
  if (setupState->baseName[0] != '\0') return;
  AppendBounded(setupState->baseName, name + FileNameOffset(name), sizeof setupState->baseName);
  const size_t length = std::strlen(setupState->baseName);
  if (length > LanguageSuffixLength) setupState->baseName[length - LanguageSuffixLength] = '\0';
}

void ReadDescription(HWND dialog, const char* text) {
  char productName[ProductNameCapacity];
  char version[VersionCapacity];
  ParseProductLine(text, productName, version);

  // The heading names the product and its version; the title adds them to what it says already.
  char heading[LineCapacity];
  CopyBounded(heading, productName, sizeof heading);
  AppendBounded(heading, " ", sizeof heading);
  AppendBounded(heading, version, sizeof heading);
  char title[LineCapacity];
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

  TakeProductNameAsGroup(productName, setupState->group);
}

void ReadLanguageHeader(HWND dialog, const uint8_t* data, uint32_t size, const char* name) {
  char text[LineCapacity] = "";
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    // The units behind the mark, up to the first NUL or the entry's end; code page 1252 gives one
    // byte per unit, so no more units than the text can hold are read.
    WCHAR wide[LineCapacity];
    const uint32_t available = (size - 2) / 2;
    size_t units = 0;
    while (units < available && units < LineCapacity - 1) {
      const WCHAR unit = WCHAR(data[2 + 2 * units] | data[3 + 2 * units] << 8);
      if (unit == 0) break;
      wide[units++] = unit;
    }
    const int written = units == 0 ? 0 : WideCharToMultiByte(CP_ACP, 0, wide, int(units), text, int(LineCapacity - 1), nullptr, nullptr);
    text[written > 0 ? written : 0] = '\0';
  } else {
    CopyBounded(text, reinterpret_cast<const char*>(data), sizeof text);
  }

  if (text[0] != '[') return;
  const char* key = std::strstr(text, LanguageKey);
  if (key == nullptr) return;
  // The name starts behind the word and the one character after it, normally "=".
  const size_t keyEnd = size_t(key - text) + std::strlen(LanguageKey);
  const char* displayName = text[keyEnd] == '\0' ? text + keyEnd : text + keyEnd + 1;
  char shown[LineCapacity];
  CopyBounded(shown, displayName, sizeof shown);
  shown[std::strcspn(shown, "(=\r\n")] = '\0';
  if (shown[0] == '\0') return;

  // The code is the two characters in front of ".LNG" in the entry's own name.
  const char* fileName = name + FileNameOffset(name);
  const size_t length = std::strlen(fileName);
  if (length < 6) return;
  const LanguageCode code = MakeLanguageCode(AsciiUpper(fileName[length - 6]), AsciiUpper(fileName[length - 5]));

  HWND list = GetDlgItem(dialog, IDC_LANGUAGES);
  if (FindLanguageItem(list, code) != -1) return;
  InsertLanguageItem(list, shown, code);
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
      if (size > LanguageSuffixLength) ReadLanguageHeader(dialog, data, size, name + 1);
      break;
  }
  return 0;
}

void ReadInstallKeys(const char* text) {
  ParseInstallKeys(text, setupState->productId, setupState->group, setupState->windowClass);
}
