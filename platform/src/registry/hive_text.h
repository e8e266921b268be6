// A registry hive's keys and values in memory, and their REGEDIT4 text: what the registry reads
// from and writes to a hive's file. Names are found without regard to letter case, in time that
// does not grow with the number of keys or values.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/layer.h"
#include "windows.h"

namespace winlayer {

struct HiveValue {
  std::string name;  // empty: the key's default value, written as @
  DWORD type;
  std::string data;  // the bytes as stored, a REG_SZ with its terminating NUL
};

struct HiveKey {
  std::string path;               // below the hive's root, components joined by "\"; empty for the root itself
  std::vector<HiveValue> values;  // in the order they were first set
  std::unordered_map<std::string, size_t> valueIndex;  // folded name -> position in values
};

struct HiveContents {
  std::vector<HiveKey> keys;                         // parents before their children
  std::unordered_map<std::string, size_t> keyIndex;  // folded path -> position in keys
};

// False for a key or value name that the text cannot carry: one holding a line end.
bool FitsHiveText(const char* name);

// Appends the components of subKey to path; empty components (doubled or outer "\") are skipped.
std::string JoinKeyPath(const std::string& path, const char* subKey);

HiveKey* FindKey(HiveContents& hive, const std::string& path);
// The key at path, added with its missing ancestors when absent. The root always exists; it has
// a section of its own in the text only once it holds values.
HiveKey& FindOrAddKey(HiveContents& hive, const std::string& path);

// The names of the keys right below the key at path, in the order they were added. Takes time
// in the number of keys: it serves the rare questions about a key's children.
std::vector<std::string> SubKeyNames(const HiveContents& hive, const std::string& path);
// Removes the key at path, which is not the root; false when there is none. Its subkeys, if
// any, are the caller's to remove first.
bool DeleteKey(HiveContents& hive, const std::string& path);

const HiveValue* FindValue(const HiveKey& key, const std::string& name);
void SetValue(HiveKey& key, const HiveValue& value);
// False when the key has no such value.
bool DeleteValue(HiveKey& key, const std::string& name);

// Reads REGEDIT4 text whose key lines start with rootName (HKEY_CURRENT_USER, ...). False when
// the text is not REGEDIT4 as regedit writes it; hive then holds what was read before the fault.
WINLAYER_INTERNAL bool ParseHive(std::string_view text, const char* rootName, HiveContents& hive);
// The text that ParseHive reads back into the same keys and values, byte for byte.
WINLAYER_INTERNAL std::string FormattedHive(const HiveContents& hive, const char* rootName);

}  // namespace winlayer
