// How a payload describes its product, and which of its entries an installation puts into the
// destination. The setup program follows these rules when it reads and installs its payload; the
// payload tool follows the same ones when it describes a product for its uninstaller, and the
// uninstaller when it removes what was installed. Nothing here calls the system.
#pragma once

#include <cstddef>

// The product's editions, one per Windows family (9x/ME first, then the NT family), each as
// "TAG/TEXT": the tag (at most three characters) names the edition's archive folder, the text is
// shown in the edition box.
inline constexpr const char* EditionEntries[] = {"9x/Classic-Edition (Windows 9x/ME)", "xp/XP-Edition"};

// True when folder is the tag of an edition, without regard to letter case.
bool IsEditionFolder(const char* folder);

// What the description scan takes from an entry, by the entry's name alone.
enum class DescribingEntry {
  None,         // nothing: a name of 4 characters or fewer, or any other entry
  Description,  // FILE_ID.DIZ in the archive's root: the product's name and version
  InstallKeys,  // any entry ending in ".INF": the product id, group and window class
  Language,     // any entry ending in ".LNG": one product language
};
DescribingEntry DescribingEntryOf(const char* entryName);

constexpr size_t ProductNameCapacity = 128;
constexpr size_t VersionCapacity = 32;

// The product's name and version from FILE_ID.DIZ's text: its first line up to "(" or "[", less
// one trailing space, split at the first " Version ". Both are empty when that line is.
void ParseProductLine(const char* text, char (&productName)[ProductNameCapacity], char (&version)[VersionCapacity]);

// The keys ID, Group and Class of an .INF entry's text, each where it first occurs and only when
// "=" follows it there, cut to its field and at the first line end. A key that is absent leaves
// its field as it was, so that of several entries the last one holding a key wins.
void ParseInstallKeys(const char* text, char (&productId)[4], char (&group)[32], char (&windowClass)[32]);

// FILE_ID.DIZ's part in the keys: the product's name becomes the group while there is none.
void TakeProductNameAsGroup(const char* productName, char (&group)[32]);

// The class rule, applied once the whole payload is read: without a class of its own the product
// is found by its group's name.
void TakeGroupAsClass(const char (&group)[32], char (&windowClass)[32]);

// The file name an entry gets in the destination under some edition: the part after the
// separator for an entry of an edition's folder, the whole name for a root entry; none (nullptr)
// for an entry of any other folder, or one whose file name is never installed.
const char* InstalledFileNameOf(const char* entryName);

// True for a file name the installation writes into the destination: a plain name that does not
// end in ".INF" (names of 4 characters or fewer excepted, as the installation excepts them).
bool IsInstalledFileName(const char* fileName);
