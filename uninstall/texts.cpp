// The uninstaller's interface texts.
#include "uninstall/texts.h"

#include <cstring>

#include "product/path_text.h"

namespace {

// Code page 1252: "\xF6" is o-umlaut, "\xE4" a-umlaut, "\xE8" e-grave, "\xDF" sharp s. A hex escape is closed by
// ending the literal, so that the letters after it do not count as hex digits. Every table has
// the same rows in the same order.
constexpr TextRow kUsTexts[] = {
    {0, "US"},
    {TextQuestion, "Do you want to remove \\t and all of its components?"},
    {TextCaption, "Uninstall \\t"},
    {TextRemoved, "\\t has been removed."},
    {TextLeftovers, "\\t has not been removed completely. These items remain:"},
    {TextDamaged, "This uninstaller is damaged. Nothing has been removed."},
    {TextNotHere, "\\t is not installed in this folder. Nothing has been removed."},
    {TextStillRunning, "\\t (a running copy that did not close)"},
    {0, nullptr},
};

constexpr TextRow kDeTexts[] = {
    {0, "DE"},
    {TextQuestion,
     "M\xF6"
     "chten Sie \\t und alle zugeh\xF6"
     "rigen Komponenten entfernen?"},
    {TextCaption, "\\t deinstallieren"},
    {TextRemoved, "\\t wurde entfernt."},
    {TextLeftovers,
     "\\t wurde nicht vollst\xE4"
     "ndig entfernt. Folgendes bleibt erhalten:"},
    {TextDamaged,
     "Dieses Deinstallationsprogramm ist besch\xE4"
     "digt. Es wurde nichts entfernt."},
    {TextNotHere, "\\t ist nicht in diesem Ordner installiert. Es wurde nichts entfernt."},
    {TextStillRunning, "\\t (eine laufende Kopie, die sich nicht beenden lie\xDF)"},
    {0, nullptr},
};

constexpr TextRow kItTexts[] = {
    {0, "IT"},
    {TextQuestion, "Vuoi rimuovere \\t e tutti i suoi componenti?"},
    {TextCaption, "Disinstalla \\t"},
    {TextRemoved, "\\t \xE8 stato rimosso."},
    {TextLeftovers, "\\t non \xE8 stato rimosso completamente. Questi elementi restano:"},
    {TextDamaged, "Questo programma di disinstallazione \xE8 danneggiato. Non \xE8 stato rimosso nulla."},
    {TextNotHere, "\\t non \xE8 installato in questa cartella. Non \xE8 stato rimosso nulla."},
    {TextStillRunning, "\\t (una copia in esecuzione che non si \xE8 chiusa)"},
    {0, nullptr},
};

// A table that gains, loses or reorders a row stops the build instead of failing at run time.
static_assert(SameRows(kUsTexts, kDeTexts) && SameRows(kUsTexts, kItTexts),
              "every table has the same rows in the same order");

constexpr size_t kTextCapacity = 512;

}  // namespace

const TextTable kUninstallTextTables[] = {kUsTexts, kDeTexts, kItTexts, nullptr};

// Builds the result piece by piece: the text up to each tab is appended, then the product's name,
// until the text ends. For the text "A<tab>B" and the name "X", the pieces are "A" and "B" and the
// result is "AXB".
void NamedText(TextTable table, int16_t id, const char* productName, char* out, size_t capacity) {
  // Starts empty, so an id the table lacks yields an empty result.
  char text[kTextCapacity] = "";
  LookupText(table, id, text, sizeof text);
  // The pieces are appended to out, so it must start empty.
  out[0] = '\0';
  for (const char* part = text;;) {
    // The length of the piece up to the next tab, or up to the end when no tab is left.
    const size_t length = std::strcspn(part, "\t");
    char piece[kTextCapacity];
    // A bound of length + 1 leaves room for the terminator, so the piece stops just before the
    // tab.
    CopyBounded(piece, part, length + 1);
    AppendBounded(out, piece, capacity);
    // Only a piece that ends at a tab is followed by the name, so a text with n tabs gets the name
    // n times.
    if (part[length] == '\0') return;
    AppendBounded(out, productName, capacity);
    // Steps past the tab, so the next piece starts after it.
    part += length + 1;
  }
}
