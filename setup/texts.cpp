// The interface texts in English, German and Italian (code page 1252), their lookup, and the
// message boxes of the setup program.
#include <strings.h>

#include <cstring>

#include "setup/setup.h"

SetupState* g_setup = nullptr;

const int16_t DialogTextIds[] = {1000, 99, 2, 1031, 1041, 1042, 1043, 0};

namespace {

const TextRow UsTexts[] = {
    {0, "US"},
    {1000, "Setup"},
    {99, "&OK"},
    {2, "Cancel"},
    {1010, "Language"},
    {1031, "Destination folder"},
    {1041, "Put entry to Start Menu"},
    {1042, "Create a Desktop icon"},
    {1043, "Create a Quick Launch icon"},
    {2001, "English"},
    {2002, "German"},
    {3001, "Broken file, please download again."},
    {3000, " has been successfully installed."},
    {136, "Select &all"},
    {137, "&Deselect all"},
    {138, "&Invert selection"},
    {0, nullptr},
};

const TextRow DeTexts[] = {
    {0, "DE"},
    {1000, "Installation"},
    {99, "&OK"},
    {2, "Abbruch"},
    {1010, "Sprache"},
    {1031, "Zielpfad:"},
    {1041, "Programmgruppe erstellen"},
    {1042, "Desktop-Symbol anlegen"},
    {1043, "Symbol in der Schnellstartleiste anlegen"},
    {2001, "Englisch"},
    {2002, "Deutsch"},
    {3001, "Datei besch\xE4" "digt, bitte neu downloaden."},
    {3000, " wurde erfolgreich installiert."},
    {136, "Alles &markieren"},
    {137, "Markierung &aufheben"},
    {138, "Markierung &umkehren"},
    {0, nullptr},
};

const TextRow ItTexts[] = {
    {0, "IT"},
    {1000, "Installazione"},
    {99, "&OK"},
    {2, "Annulla"},
    {1010, "Lingua"},
    {1031, "Destinazione"},
    {1041, "Crea collegamento nel menu Programmi"},
    {1042, "Crea un collegamento sul desktop"},
    {1043, "Crea un collegamento nel Quick Launch"},
    {2001, "English"},
    {2002, "German"},
    {3001, "File danneggiato, esegui di nuovo il download."},
    {3000, " \xE8 stato installato correttamente."},
    {136, "Seleziona tutto"},
    {137, "Deseleziona tutto"},
    {138, "Inverti selezione"},
    {0, nullptr},
};

const TextTable TextTables[] = {UsTexts, DeTexts, ItTexts, nullptr};

}  // namespace

void SystemLanguageCode(char* code) {
  switch (GetSystemDefaultLangID()) {
    case 1031: case 2055: case 3079: case 4103: case 5127:
      std::strcpy(code, "DE");
      break;
    case 1040: case 2064:
      std::strcpy(code, "IT");
      break;
    default:
      std::strcpy(code, "US");
  }
}

void SelectTextTable() {
  g_setup->textTable = UsTexts;
  if (g_setup->languageCode[0] == '\0') SystemLanguageCode(g_setup->languageCode);
  for (const TextTable* table = TextTables; *table != nullptr; ++table) {
    if (strcasecmp((*table)[0].text, g_setup->languageCode) == 0) {
      g_setup->textTable = *table;
      break;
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
  for (char* at = destination; (at = std::strstr(at, "\\t")) != nullptr; ++at) {
    *at = '\t';
    std::memmove(at + 1, at + 2, std::strlen(at + 2) + 1);
  }
}

void ApplyTexts(HWND window, TextTable table, const int16_t* ids) {
  if (table == nullptr || ids == nullptr) return;
  char text[259];
  if (ids[0] != 0) {
    LookupText(table, ids[0], text, sizeof text);
    SetWindowTextA(window, text);
  }
  for (const int16_t* id = ids + 1; *id != 0; ++id) {
    LookupText(table, *id, text, sizeof text);
    SetDlgItemTextA(window, *id, text);
  }
}

int ShowMessage(HWND owner, const char* text, const char* title, UINT style) {
  if (text == nullptr || text[0] == '\0') return 2;
  if (owner == nullptr) owner = GetActiveWindow();
  const char* caption = title + FileNameOffset(title);
  if (caption[0] == '\0') caption = title;
  return MessageBoxA(owner, text, caption, style);
}

int ShowTextMessage(HWND owner, int16_t id, const char* title, UINT style) {
  char text[510];
  LookupText(g_setup->textTable, id, text, sizeof text);
  return ShowMessage(owner, text, title, style);
}
