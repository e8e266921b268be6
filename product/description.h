// What a payload says of its product: a fold over its describing entries (FILE_ID.DIZ, the .INF
// entries, the language files) in archive order, as the installer's first pass reads them. The
// installer, `payload uninstaller` and the folder check all fold the same way, so that what the
// tool shows and records is what the installer will take.
//
// Pure code on single-byte text (code page 1252), free of any system call; the one conversion
// a system makes, UTF-16 to its code page, is the caller's to give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "product/product.h"

// The installation keys in the order an .INF entry is read, and the capacities of their fields.
enum InstallKeyIndex : size_t { IdKeyIndex, GroupKeyIndex, ClassKeyIndex, InstallKeyCount };
constexpr const char* InstallKeys[InstallKeyCount] = {ProductIdKey, GroupKey, WindowClassKey};
constexpr size_t InstallKeyCapacities[InstallKeyCount] = {ProductIdCapacity, GroupCapacity, WindowClassCapacity};

// The product's facts, and what the payload left out or gave longer than they are kept. Starts
// zeroed; FoldDescribingEntry takes each describing entry, FinishDescription ends the fold.
struct ProductFacts {
  char productId[ProductIdCapacity];
  char group[GroupCapacity];
  char windowClass[WindowClassCapacity];
  char baseName[BaseNameCapacity];  // the first language file's name less "_XX.LNG"
  char productName[ProductNameCapacity];
  char version[VersionCapacity];

  bool described;                  // a FILE_ID.DIZ entry was read
  bool descriptionCut;             // its product name or version was cut to its field
  int installKeyEntries;           // the .INF entries read
  bool keyGiven[InstallKeyCount];  // by InstallKeys: some .INF entry gave the key
  bool keyCut[InstallKeyCount];    // the value that stands was cut to its field
  bool classFromGroup;             // no entry gave a class: it is the group
};

// What a language file says of its language: the name the language list shows (empty when its
// header names none) and the code its file name gives (none when coded is false).
struct LanguageOfFile {
  char name[HeaderCapacity];
  bool coded;
  LanguageCode code;
};
// True when the file adds its language to the list: it names one and its name gives a code. A
// code the list holds already adds nothing all the same: the list's default languages and the
// first file of a code stay.
bool AddsLanguage(const LanguageOfFile& language);

// Converts count UTF-16 units into single-byte text of at most capacity - 1 bytes, terminated,
// as the system's code page holds them.
using UnitsToText = void (*)(const char16_t* units, size_t count, char* text, size_t capacity);
// Code page 1252, each unit it cannot hold as "?": what the installer's conversion gives on the
// layer, whose code page it is.
void Cp1252FromUnits(const char16_t* units, size_t count, char* text, size_t capacity);

// A language file's header as single-byte text (HeaderCapacity bytes) from its data (size bytes
// followed by a zero byte): behind the mark FF FE the UTF-16LE units up to the first NUL or the
// data's end, converted; otherwise the bytes up to the first zero byte. At most
// HeaderCapacity - 1 characters either way.
void LanguageHeaderText(const uint8_t* data, size_t size, UnitsToText convert, char* text);

// Folds one entry of the archive, name and data (size bytes followed by a zero byte, as the
// engine hands an entry to memory), into the facts: each kind of describing entry as the
// functions below; every other entry changes nothing. A language file's language comes back in
// language, whose name is empty for every other entry.
void FoldDescribingEntry(ProductFacts& facts, const char* name, const uint8_t* data, size_t size, UnitsToText convert,
                         LanguageOfFile& language);

// FILE_ID.DIZ's text: the product name and version, and the group while none is given.
void FoldDescription(ProductFacts& facts, const char* text);
// An .INF entry's text: ID, Group and Class, each where it first occurs; a key the text lacks
// leaves its field as it was.
void FoldInstallKeys(ProductFacts& facts, const char* text);
// A language file's name: the first one gives the base name. The installer takes it as soon as
// it meets the name, before the file's data.
void FoldLanguageFileName(ProductFacts& facts, const char* name);
// A language file's data: its language. A file of LanguageSuffixLength bytes or fewer has no header.
void ReadLanguageOfFile(const char* name, const uint8_t* data, size_t size, UnitsToText convert,
                        LanguageOfFile& language);

// Ends the fold: without a class of its own the product is found by its group's name.
void FinishDescription(ProductFacts& facts);
