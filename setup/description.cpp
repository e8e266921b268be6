// The first archive pass: FILE_ID.DIZ, the .INF entries and the language files are taken into
// memory and give the dialog its title and heading, the SetupState its installation keys and
// base name, and the language list its languages.
#include "setup/description.h"

#include <windows.h>

#include <cstring>

#include "setup/language_list.h"
#include "setup/paths.h"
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

// Language files name the product's files: the base name is the first one's name less "_XX.LNG".
void NoteBaseName(const char* name) {
  if (setupState->baseName[0] != '\0') return;
  BaseNameOfLanguageFile(name, setupState->baseName, sizeof setupState->baseName);
}

void ReadDescription(HWND dialog, const char* text) {
  char productName[ProductNameCapacity];
  char version[VersionCapacity];
  ReadDescriptionLine(text, productName, sizeof productName, version, sizeof version);

  // The heading names the product and its version; the title adds them to what it says already.
  char heading[HeaderCapacity];
  CopyBounded(heading, productName, sizeof heading);
  AppendBounded(heading, " ", sizeof heading);
  AppendBounded(heading, version, sizeof heading);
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

  if (setupState->group[0] == '\0') CopyBounded(setupState->group, productName, sizeof setupState->group);
}

void ReadLanguageHeader(HWND dialog, const uint8_t* data, uint32_t size, const char* name) {
  char text[HeaderCapacity] = "";
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    // The units behind the mark, up to the first NUL or the entry's end; code page 1252 gives one
    // byte per unit, so no more units than the text can hold are read.
    WCHAR wide[HeaderCapacity];
    const uint32_t available = (size - 2) / 2;
    size_t units = 0;
    while (units < available && units < HeaderCapacity - 1) {
      const WCHAR unit = WCHAR(data[2 + 2 * units] | data[3 + 2 * units] << 8);
      if (unit == 0) break;
      wide[units++] = unit;
    }
    const int written =
        units == 0 ? 0
                   : WideCharToMultiByte(CP_ACP, 0, wide, int(units), text, int(HeaderCapacity - 1), nullptr, nullptr);
    text[written > 0 ? written : 0] = '\0';
  } else {
    CopyBounded(text, reinterpret_cast<const char*>(data), sizeof text);
  }

  char shown[HeaderCapacity];
  ReadLanguageName(text, shown, sizeof shown);
  LanguageCode code = 0;
  if (shown[0] == '\0' || !LanguageFileCode(name, code)) return;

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
  ReadInfValue(text, ProductIdKey, setupState->productId, sizeof setupState->productId);
  ReadInfValue(text, GroupKey, setupState->group, sizeof setupState->group);
  ReadInfValue(text, WindowClassKey, setupState->windowClass, sizeof setupState->windowClass);
}
