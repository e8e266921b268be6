// REGEDIT4 text as regedit writes it and as people edit it by hand. The reader ignores blank
// lines, blanks around the parts of a line and comments (a line starting with ";", or ";" and
// what follows it behind a value); only hex data continues on the next line, behind a "\". The
// writer puts out one line per key and value, in a form the reader takes back exactly.
#include "registry/hive_text.h"

#include <cstdio>

#include "format/codepage.h"
#include "format/hex.h"

namespace winlayer {

namespace {

// ---- Names ----

// The name as the indexes hold it: Windows compares registry names without regard to letter
// case, and names equal so fold alike.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = char(format::Cp1252Lower(static_cast<unsigned char>(c)));
  return folded;
}

bool SameName(std::string_view a, std::string_view b) { return a.size() == b.size() && Folded(a) == Folded(b); }

// ---- Writing ----

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// A string goes out as "text" only when reading it back gives the same bytes: exactly one NUL,
// at its end, and no line break inside. Anything else is kept exactly as hex(1).
bool PlainString(const std::string& data) {
  return !data.empty() && data.back() == '\0' && data.find_first_of(std::string("\r\n\0", 3)) == data.size() - 1;
}

std::string FormattedData(const HiveValue& value) {
  if (value.type == REG_SZ && PlainString(value.data)) return Quoted(value.data.substr(0, value.data.size() - 1));
  std::string text;
  if (value.type == REG_DWORD && value.data.size() == 4) {
    text = "dword:";
    for (int i = 3; i >= 0; --i) format::AppendHexByte(text, uint8_t(value.data[i]), format::HexLetters::Lower);
    return text;
  }
  char prefix[16] = "hex:";
  if (value.type != REG_BINARY) std::snprintf(prefix, sizeof prefix, "hex(%x):", unsigned(value.type));
  text = prefix;
  for (size_t i = 0; i < value.data.size(); ++i) {
    if (i > 0) text += ',';
    format::AppendHexByte(text, uint8_t(value.data[i]), format::HexLetters::Lower);
  }
  return text;
}

// ---- Reading ----

// The physical lines of the text, each without its line end (LF or CR LF).
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool Next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(at_, end - at_);
    at_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;  // the start of the next line
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimmedStart(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view Trimmed(std::string_view text) {
  text = TrimmedStart(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// True when the rest of a line holds only blanks, perhaps followed by a comment.
bool OnlyComment(std::string_view rest) {
  rest = TrimmedStart(rest);
  return rest.empty() || rest.front() == ';';
}

// Reads a quoted string at the start of rest, which then begins behind the closing quote.
bool ParseQuoted(std::string_view& rest, std::string& out) {
  if (rest.empty() || rest.front() != '"') return false;
  out.clear();
  for (size_t at = 1; at < rest.size(); ++at) {
    if (rest[at] == '"') {
      rest.remove_prefix(at + 1);
      return true;
    }
    if (rest[at] == '\\' && ++at == rest.size()) return false;
    out += rest[at];
  }
  return false;
}

// Reads a hexadecimal number of 1 to maxDigits digits at the start of rest.
bool ParseHexNumber(std::string_view& rest, int maxDigits, DWORD& number) {
  number = 0;
  int digits = 0;
  for (; !rest.empty() && format::HexValue(rest.front()) >= 0; rest.remove_prefix(1), ++digits) {
    if (digits == maxDigits) return false;
    number = number << 4 | DWORD(format::HexValue(rest.front()));
  }
  return digits > 0;
}

// Bytes separated by commas. A "\" where the next byte would be continues the list on the next
// line (the end of the text ends it); a trailing comma is allowed.
bool ParseHexBytes(std::string_view rest, LineReader& lines, std::string& data) {
  for (;;) {
    rest = TrimmedStart(rest);
    if (!rest.empty() && rest.front() == '\\' && OnlyComment(rest.substr(1))) {
      if (!lines.Next(rest)) return true;
      continue;
    }
    if (OnlyComment(rest)) return true;
    DWORD byte;
    if (!ParseHexNumber(rest, 2, byte)) return false;
    data += char(byte);
    rest = TrimmedStart(rest);
    if (rest.empty() || rest.front() != ',') return OnlyComment(rest);
    rest.remove_prefix(1);
  }
}

// The data behind "=": "text", dword:XXXXXXXX, hex:bytes or hex(T):bytes.
bool ParseData(std::string_view rest, LineReader& lines, HiveValue& value) {
  if (rest.starts_with('"')) {
    value.type = REG_SZ;
    if (!ParseQuoted(rest, value.data)) return false;
    value.data += '\0';
    return OnlyComment(rest);
  }
  if (rest.starts_with("dword:")) {
    rest.remove_prefix(6);
    DWORD number;
    if (!ParseHexNumber(rest, 8, number)) return false;
    value.type = REG_DWORD;
    value.data.assign(reinterpret_cast<const char*>(&number), 4);  // little-endian host
    return OnlyComment(rest);
  }
  if (!rest.starts_with("hex")) return false;
  rest.remove_prefix(3);
  value.type = REG_BINARY;
  if (rest.starts_with('(')) {
    rest.remove_prefix(1);
    if (!ParseHexNumber(rest, 8, value.type) || !rest.starts_with(')')) return false;
    rest.remove_prefix(1);
  }
  if (!rest.starts_with(':')) return false;
  value.data.clear();
  return ParseHexBytes(rest.substr(1), lines, value.data);
}

// NAME=DATA with NAME "quoted" or @; hex data may go on over the lines that follow.
bool ParseValueLine(std::string_view line, LineReader& lines, HiveValue& value) {
  if (line.front() == '@') {
    line.remove_prefix(1);
  } else if (!ParseQuoted(line, value.name) || value.name.empty()) {
    return false;
  }
  line = TrimmedStart(line);
  if (!line.starts_with('=')) return false;
  return ParseData(TrimmedStart(line.substr(1)), lines, value);
}

// [ROOT\PATH] or [ROOT]: the key's path below the root.
bool ParseKeyLine(std::string_view line, std::string_view root, std::string& path) {
  line = Trimmed(line);
  if (line.size() < 2 || line.back() != ']') return false;
  std::string_view name = line.substr(1, line.size() - 2);
  if (name.size() < root.size() || !SameName(name.substr(0, root.size()), root)) return false;
  name.remove_prefix(root.size());
  path.clear();
  if (name.empty()) return true;
  if (name.front() != '\\') return false;
  path = name.substr(1);
  return JoinKeyPath("", path.c_str()) == path;  // no empty component, no NUL
}

}  // namespace

bool FitsHiveText(const char* name) {
  for (const char* c = name != nullptr ? name : ""; *c != '\0'; ++c)
    if (*c == '\r' || *c == '\n') return false;
  return true;
}

std::string JoinKeyPath(const std::string& path, const char* subKey) {
  std::string joined = path;
  std::string part;
  for (const char* c = subKey != nullptr ? subKey : "";; ++c) {
    if (*c == '\\' || *c == '\0') {
      if (!part.empty()) joined += (joined.empty() ? "" : "\\") + part;
      part.clear();
      if (*c == '\0') break;
    } else {
      part += *c;
    }
  }
  return joined;
}

HiveKey* FindKey(HiveContents& hive, const std::string& path) {
  const auto found = hive.keyIndex.find(Folded(path));
  return found != hive.keyIndex.end() ? &hive.keys[found->second] : nullptr;
}

HiveKey& FindOrAddKey(HiveContents& hive, const std::string& path) {
  if (HiveKey* key = FindKey(hive, path)) return *key;
  if (const size_t cut = path.rfind('\\'); cut != std::string::npos) FindOrAddKey(hive, path.substr(0, cut));
  hive.keyIndex.emplace(Folded(path), hive.keys.size());
  hive.keys.push_back({path, {}, {}});
  return hive.keys.back();
}

std::vector<std::string> SubKeyNames(const HiveContents& hive, const std::string& path) {
  const std::string parent = Folded(path);
  std::vector<std::string> names;
  for (const HiveKey& key : hive.keys) {
    const size_t cut = key.path.rfind('\\');
    const std::string_view above =
        cut == std::string::npos ? std::string_view() : std::string_view(key.path).substr(0, cut);
    if (!key.path.empty() && Folded(above) == parent) names.push_back(key.path.substr(cut + 1));
  }
  return names;
}

bool DeleteKey(HiveContents& hive, const std::string& path) {
  const auto found = hive.keyIndex.find(Folded(path));
  if (path.empty() || found == hive.keyIndex.end()) return false;
  hive.keys.erase(hive.keys.begin() + ptrdiff_t(found->second));
  hive.keyIndex.clear();
  for (size_t i = 0; i < hive.keys.size(); ++i) hive.keyIndex.emplace(Folded(hive.keys[i].path), i);
  return true;
}

const HiveValue* FindValue(const HiveKey& key, const std::string& name) {
  const auto found = key.valueIndex.find(Folded(name));
  return found != key.valueIndex.end() ? &key.values[found->second] : nullptr;
}

// A value set again keeps its name's spelling and its place.
void SetValue(HiveKey& key, const HiveValue& value) {
  const auto [found, added] = key.valueIndex.emplace(Folded(value.name), key.values.size());
  if (added) {
    key.values.push_back(value);
    return;
  }
  key.values[found->second].type = value.type;
  key.values[found->second].data = value.data;
}

bool DeleteValue(HiveKey& key, const std::string& name) {
  const auto found = key.valueIndex.find(Folded(name));
  if (found == key.valueIndex.end()) return false;
  key.values.erase(key.values.begin() + ptrdiff_t(found->second));
  key.valueIndex.clear();
  for (size_t i = 0; i < key.values.size(); ++i) key.valueIndex.emplace(Folded(key.values[i].name), i);
  return true;
}

bool ParseHive(std::string_view text, const char* rootName, HiveContents& hive) {
  hive = {};
  LineReader lines(text);
  std::string_view line;
  if (!lines.Next(line) || Trimmed(line) != "REGEDIT4") return false;
  HiveKey* key = nullptr;  // the key of the latest key line
  while (lines.Next(line)) {
    line = TrimmedStart(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::string path;
      if (!ParseKeyLine(line, rootName, path)) return false;
      key = &FindOrAddKey(hive, path);
      continue;
    }
    HiveValue value;
    if (key == nullptr || !ParseValueLine(line, lines, value)) return false;
    SetValue(*key, value);
  }
  return true;
}

std::string FormattedHive(const HiveContents& hive, const char* rootName) {
  std::string text = "REGEDIT4\n\n";
  for (const HiveKey& key : hive.keys) {
    text.append("[").append(rootName).append(key.path.empty() ? "" : "\\").append(key.path).append("]\n");
    for (const HiveValue& value : key.values)
      text.append(value.name.empty() ? std::string("@") : Quoted(value.name))
          .append("=")
          .append(FormattedData(value))
          .append("\n");
    text += '\n';
  }
  return text;
}

}  // namespace winlayer
