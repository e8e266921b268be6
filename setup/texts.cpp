// The installer's interface texts in three languages.
#include "setup/texts.h"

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

static_assert(SameRows(kUsTexts, kDeTexts) && SameRows(kUsTexts, kItTexts),
              "every table has the same rows in the same order");

// A message's text is looked up with a capacity two below its buffer's, as the installer has always
// cut it (the uninstaller takes its whole buffer); every table text is far shorter than either.
constexpr size_t kMessageCapacity = 512;
constexpr size_t kTextMessageCapacity = 510;

}  // namespace

const TextTable kTextTables[] = {kUsTexts, kDeTexts, kItTexts, nullptr};

const int16_t kDialogTextIds[] = {IDD_SETUP,      IDC_OK,      IDCANCEL,         IDC_DESTINATION_LABEL,
                                  IDC_START_MENU, IDC_DESKTOP, IDC_QUICK_LAUNCH, 0};

void SelectTextTable() { setupState->textTable = ChooseTextTable(kTextTables, setupState->languageCode); }

int ShowTextMessage(HWND owner, int16_t id, const char* title, UINT style) {
  char text[kMessageCapacity] = "";
  LookupText(setupState->textTable, id, text, kTextMessageCapacity);
  return ShowMessage(owner, text, title, style);
}
