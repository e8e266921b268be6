// The interface texts in three languages, the choice among them, and the message boxes.
#include "setup/texts.h"

#include <cstring>
#include <iterator>

#include "setup/paths.h"
#include "setup/resource.h"
#include "setup/setup.h"

namespace {

// Built-in texts are code page 1252 ("\xE4" is a-umlaut, "\xE8" e-grave). Every table has the
// same rows in the same order.
constexpr TextRow kUsTexts[] = {
    {0, "US"},
    {IDD_SETUP, "Setup"},
    {IDC_OK, "&OK"},
    {IDCANCEL, "Cancel"},
    {IDC_LANGUAGES, "Language"},
    {IDC_DESTINATION_LABEL, "Destination folder"},
    {IDC_START_MENU, "Put entry to Start Menu"},
    {IDC_DESKTOP, "Create a Desktop icon"},
    {IDC_QUICK_LAUNCH, "Create a Quick Launch icon"},
    {IDS_ENGLISH, "English"},
    {IDS_GERMAN, "German"},
    {IDS_BROKEN_FILE, "Broken file, please download again."},
    {IDS_INSTALLED, " has been successfully installed."},
    {IDM_SELECT_ALL, "Select &all"},
    {IDM_DESELECT_ALL, "&Deselect all"},
    {IDM_INVERT_SELECTION, "&Invert selection"},
    {0, nullptr},
};

constexpr TextRow kDeTexts[] = {
    {0, "DE"},
    {IDD_SETUP, "Installation"},
    {IDC_OK, "&OK"},
    {IDCANCEL, "Abbruch"},
    {IDC_LANGUAGES, "Sprache"},
    {IDC_DESTINATION_LABEL, "Zielpfad:"},
    {IDC_START_MENU, "Programmgruppe erstellen"},
    {IDC_DESKTOP, "Desktop-Symbol anlegen"},
    {IDC_QUICK_LAUNCH, "Symbol in der Schnellstartleiste anlegen"},
    {IDS_ENGLISH, "Englisch"},
    {IDS_GERMAN, "Deutsch"},
    {IDS_BROKEN_FILE,
     "Datei besch\xE4"
     "digt, bitte neu downloaden."},
    {IDS_INSTALLED, " wurde erfolgreich installiert."},
    {IDM_SELECT_ALL, "Alles &markieren"},
    {IDM_DESELECT_ALL, "Markierung &aufheben"},
    {IDM_INVERT_SELECTION, "Markierung &umkehren"},
    {0, nullptr},
};

// The Italian menu texts carry no accelerator, and the product languages keep English names.
constexpr TextRow kItTexts[] = {
    {0, "IT"},
    {IDD_SETUP, "Installazione"},
    {IDC_OK, "&OK"},
    {IDCANCEL, "Annulla"},
    {IDC_LANGUAGES, "Lingua"},
    {IDC_DESTINATION_LABEL, "Destinazione"},
    {IDC_START_MENU, "Crea collegamento nel menu Programmi"},
    {IDC_DESKTOP, "Crea un collegamento sul desktop"},
    {IDC_QUICK_LAUNCH, "Crea un collegamento nel Quick Launch"},
    {IDS_ENGLISH, "English"},
    {IDS_GERMAN, "German"},
    {IDS_BROKEN_FILE, "File danneggiato, esegui di nuovo il download."},
    {IDS_INSTALLED, " \xE8 stato installato correttamente."},
    {IDM_SELECT_ALL, "Seleziona tutto"},
    {IDM_DESELECT_ALL, "Deseleziona tutto"},
    {IDM_INVERT_SELECTION, "Inverti selezione"},
    {0, nullptr},
};

static_assert(std::size(kUsTexts) == std::size(kDeTexts) && std::size(kUsTexts) == std::size(kItTexts),
              "every table has the same rows");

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

constexpr size_t kLanguageCodeCapacity = sizeof(SetupState::languageCode);
constexpr size_t kControlTextCapacity = 259;
constexpr size_t kMessageCapacity = 512;
constexpr size_t kTextMessageCapacity = 510;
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

const TextTable kTextTables[] = {kUsTexts, kDeTexts, kItTexts, nullptr};

const int16_t kDialogTextIds[] = {IDD_SETUP,      IDC_OK,      IDCANCEL,         IDC_DESTINATION_LABEL,
                                  IDC_START_MENU, IDC_DESKTOP, IDC_QUICK_LAUNCH, 0};

void SystemLanguageCode(char* code) {
  const LANGID id = GetSystemDefaultLangID();
  CopyBounded(code, "US", 3);
  for (const LanguageOfId& row : kInterfaceLanguages)
    if (row.id == id) CopyBounded(code, row.code, 3);
}

void SelectTextTable() {
  setupState->textTable = kUsTexts;
  if (setupState->languageCode[0] == '\0') SystemLanguageCode(setupState->languageCode);
  for (const TextTable* table = kTextTables; *table != nullptr; ++table) {
    if (EqualNoCase((*table)[0].text, setupState->languageCode)) {
      setupState->textTable = *table;
      return;
    }
  }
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

int ShowTextMessage(HWND owner, int16_t id, const char* title, UINT style) {
  char text[kMessageCapacity] = "";
  LookupText(setupState->textTable, id, text, kTextMessageCapacity);
  return ShowMessage(owner, text, title, style);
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
