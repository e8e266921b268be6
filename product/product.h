// The conventions by which the installer reads a product's payload: which entries describe the
// product and what they say, which entries an edition installs and under which name, the names it
// refuses, and which installed files get shortcuts. The installer applies them to its archive;
// the payload tool checks a product's folder with the same functions before it packs one.
//
// Pure functions on single-byte text (code page 1252), free of any system call. Names compare as
// Windows compares them, without regard to the case of ASCII letters; a separator is "\" or "/".
// Outputs are fixed arrays whose capacity counts the terminating NUL; what does not fit is cut.
#pragma once

#include <cstddef>
#include <cstdint>

// Capacities of what the description scan fills, terminator included.
constexpr size_t ProductIdCapacity = 4;
constexpr size_t GroupCapacity = 32;
constexpr size_t WindowClassCapacity = 32;
constexpr size_t BaseNameCapacity = 32;
constexpr size_t ProductNameCapacity = 128;
constexpr size_t VersionCapacity = 32;
// The first line of FILE_ID.DIZ and a language file's header are read up to this size.
constexpr size_t HeaderCapacity = 260;
// A target path in the destination folder (MAX_PATH).
constexpr size_t TargetCapacity = 260;

// The root entry whose first line names the product and its version.
constexpr char DescriptionName[] = "FILE_ID.DIZ";
// The uninstaller the uninstall entry and the Start-menu group point to, in the destination.
constexpr char UninstallProgram[] = "UnInst.exe";

// The product's two editions, one per Windows family: "TAG/TEXT", TAG naming the edition's folder
// in the archive and TEXT what the edition box shows.
constexpr const char* EditionEntries[] = {"9x/Classic-Edition (Windows 9x/ME)", "xp/XP-Edition"};
constexpr size_t MaxEditionTagLength = 3;

bool IsSeparator(char c);
char AsciiUpper(char c);
// True when the two texts are equal without regard to the case of ASCII letters.
bool EqualNoCase(const char* a, const char* b);
// True when text ends in ending, without regard to the case of ASCII letters.
bool EndsWithNoCase(const char* text, const char* ending);

// Two ASCII letters, first in the low byte: "US" = 21333, "DE" = 17732.
using LanguageCode = uint16_t;
constexpr LanguageCode MakeLanguageCode(char first, char second) {
  return LanguageCode(uint8_t(first) | uint8_t(second) << 8);
}
static_assert(MakeLanguageCode('U', 'S') == 21333 && MakeLanguageCode('D', 'E') == 17732);
constexpr LanguageCode English = MakeLanguageCode('U', 'S');
constexpr LanguageCode German = MakeLanguageCode('D', 'E');

// ---- The description scan ----

// What the description scan takes from an entry (a name of 4 characters or fewer is none):
// the root entry FILE_ID.DIZ, any entry ending in .INF, any entry ending in .LNG.
enum class DescribingEntry { None, Description, InstallKeys, Language };
DescribingEntry DescribingEntryOf(const char* name);

// The product name and version of FILE_ID.DIZ's first line: the line ends at its first CR, LF,
// "(" or "[", less one space in front of that; " Version " (case-sensitive) parts name from
// version. Both are empty when the line starts with one of those characters.
void ReadDescriptionLine(const char* text, char* productName, size_t nameCapacity, char* version,
                         size_t versionCapacity);

// The installation keys of an .INF entry, read in this order.
constexpr char ProductIdKey[] = "ID";       // names the registry value that records the destination
constexpr char GroupKey[] = "Group";        // the product's folder and program group
constexpr char WindowClassKey[] = "Class";  // the window class of a running copy of the product

// The value of an installation key (ID, Group, Class) in an .INF text: the text behind "KEY=" up
// to the line's end, of length characters. Only the key's first occurrence counts, wherever it
// stands; without "=" right behind it the key is absent: null then.
const char* FindInfValue(const char* text, const char* key, size_t& length);
// The value FindInfValue finds, into field, cut to its capacity; without one the field is left
// as it was. False then.
bool ReadInfValue(const char* text, const char* key, char* field, size_t capacity);

// "_XX.LNG": what a language file's name adds to the product's base name.
constexpr size_t LanguageSuffixLength = 7;
// The product's base name from a language file's name: its file name less "_XX.LNG", or the
// whole file name when that is 7 characters or fewer.
void BaseNameOfLanguageFile(const char* name, char* baseName, size_t capacity);
// The language code of a language file: the two letters in front of ".LNG", in upper case.
// False when its file name has no two characters there.
bool LanguageFileCode(const char* name, LanguageCode& code);
// A language file's display name from its header text (single-byte, at most 259 characters): the
// text starts with "[", and the name follows "Language" and one character (normally "=") up to
// the next "(", "=", CR or LF. Empty when there is none, and the file then adds no language.
void ReadLanguageName(const char* header, char* displayName, size_t capacity);

// ---- The installation pass ----

// The part of an entry's name that the edition with this folder tag installs: the whole name of
// a root entry, the name behind the folder of an entry in the edition's own folder; none (null)
// for an entry in another folder or deeper down.
const char* EditionPart(const char* name, const char* editionTag);

// The language code of a language-specific file name (base name, "_", code, "." ...) packed like a
// LanguageCode, or 0 when the name carries none that fits in 4 characters. A code that no
// language of the list carries does not filter the file.
uint32_t LanguageCodeOfName(const char* name, const char* baseName);

// The documents that get a shortcut in the Start-menu group.
enum class Document { None, License, Order, Bestellung };
constexpr const char* DocumentNames[] = {"", "LICENSE.TXT", "ORDER.HTM", "BESTELL.HTM"};
Document DocumentOf(const char* fileName);

// The installation record's file name in the destination: the installations' own, which no
// product's file may take.
inline constexpr char InstallationRecordName[] = "uninst.log";

// .INF entries describe the installation and are never installed; nor is an entry of the
// installation record's name.
bool NeverInstalled(const char* fileName);

// The file name an entry gets in the destination under whichever edition installs it: the whole
// name of a root entry, the name behind the folder of an entry in an edition's folder; none (null)
// for an entry of another folder or deeper down, or one that is never installed or no plain name.
const char* InstalledFileNameOf(const char* entryName);

// The main program rule, for installed file names in archive order: a program (.EXE) whose name
// does not begin with a lower-case letter replaces any earlier choice; one that does is taken only
// while there is none, so that a helper such as uninst.exe never takes the product's place.
bool TakesMainProgram(const char* fileName, bool chosenAlready);

// Why a single folder or file name is no plain name, which the installer refuses to write.
enum class NameFault {
  None,
  Empty,
  DotName,             // "." or ".."
  ForbiddenCharacter,  // \ / : * ? " < > | or a control character
  TrailingDot,
  TrailingSpace,
  DeviceName,  // CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, also with an extension
};
NameFault PlainNameFault(const char* name);
// True for a single plain folder or file name. Names from the payload steer paths only when they
// pass.
bool IsPlainName(const char* name);
bool IsForbiddenInName(char c);
