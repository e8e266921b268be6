// The program's resources: its resource script, the same file a Windows build compiles, which
// the build embeds into the executable as the section ".winrsrc" with the icon files it names in
// ".winrfile"; the layer reads those sections alone from the running executable's file.
#include <elf.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "user/ui.h"

namespace winlayer {

namespace {

// ---- the embedded script ----

// The contents of the named section of the 64-bit ELF image in the file, empty when it has none.
// Only the file header, the section headers, their names and the section itself are read: what
// follows the image (an installer's payload, perhaps hundreds of megabytes) is never touched.
std::string ElfSection(const char* path, const char* name) {
  std::ifstream file(path, std::ios::binary);
  file.seekg(0, std::ios::end);
  const uint64_t fileSize = file ? static_cast<uint64_t>(file.tellg()) : 0;
  // Reads size bytes at offset, all of them inside the file.
  auto readAt = [&](uint64_t offset, void* into, uint64_t size) {
    if (offset > fileSize || fileSize - offset < size) return false;
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
    return file.gcount() == static_cast<std::streamsize>(size);
  };
  Elf64_Ehdr header;
  if (!readAt(0, &header, sizeof header)) return {};
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return {};
  }
  auto sectionAt = [&](size_t index, Elf64_Shdr& section) {
    return readAt(header.e_shoff + index * sizeof(Elf64_Shdr), &section, sizeof section) &&
           section.sh_offset <= fileSize && fileSize - section.sh_offset >= section.sh_size;
  };
  Elf64_Shdr names;
  if (!sectionAt(header.e_shstrndx, names)) return {};
  std::string nameTable(names.sh_size, '\0');
  if (!readAt(names.sh_offset, nameTable.data(), names.sh_size)) return {};
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!sectionAt(i, section) || section.sh_name >= nameTable.size()) continue;
    const char* sectionName = nameTable.data() + section.sh_name;
    size_t room = nameTable.size() - section.sh_name;
    if (strnlen(sectionName, room) == room || std::strcmp(sectionName, name) != 0) continue;
    if (section.sh_type == SHT_NOBITS) return {};
    std::string contents(section.sh_size, '\0');
    if (!readAt(section.sh_offset, contents.data(), section.sh_size)) return {};
    return contents;
  }
  return {};
}

// The embedded files of the ".winrfile" section: each its name as the script writes it, a zero
// byte, its length in decimal, a zero byte and its bytes. A damaged record ends the reading.
std::map<std::string, std::string> EmbeddedFiles(const std::string& section) {
  std::map<std::string, std::string> files;
  size_t at = 0;
  while (at < section.size()) {
    size_t nameEnd = section.find('\0', at);
    if (nameEnd == std::string::npos || nameEnd == at) break;
    size_t lengthEnd = section.find('\0', nameEnd + 1);
    if (lengthEnd == std::string::npos) break;
    std::string digits = section.substr(nameEnd + 1, lengthEnd - nameEnd - 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) break;
    size_t length = std::stoul(digits);
    if (section.size() - (lengthEnd + 1) < length) break;
    files[section.substr(at, nameEnd - at)] = section.substr(lengthEnd + 1, length);
    at = lengthEnd + 1 + length;
  }
  return files;
}

// ---- the script's words ----

// The symbols of the Windows headers that a template may use.
struct Symbol {
  const char* name;
  long value;
};

constexpr Symbol kSymbols[] = {
    {"WS_OVERLAPPED", WS_OVERLAPPED},
    {"WS_POPUP", static_cast<long>(WS_POPUP)},
    {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
    {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
    {"WS_CAPTION", WS_CAPTION},
    {"WS_BORDER", WS_BORDER},
    {"WS_DLGFRAME", WS_DLGFRAME},
    {"WS_VSCROLL", WS_VSCROLL},
    {"WS_HSCROLL", WS_HSCROLL},
    {"WS_SYSMENU", WS_SYSMENU},
    {"WS_THICKFRAME", WS_THICKFRAME},
    {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP},
    {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
    {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
    {"WS_EX_DLGMODALFRAME", WS_EX_DLGMODALFRAME},
    {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE},
    {"WS_EX_STATICEDGE", WS_EX_STATICEDGE},
    {"DS_ABSALIGN", DS_ABSALIGN},
    {"DS_SYSMODAL", DS_SYSMODAL},
    {"DS_LOCALEDIT", DS_LOCALEDIT},
    {"DS_SETFONT", DS_SETFONT},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"DS_NOIDLEMSG", DS_NOIDLEMSG},
    {"DS_SETFOREGROUND", DS_SETFOREGROUND},
    {"DS_3DLOOK", DS_3DLOOK},
    {"DS_FIXEDSYS", DS_FIXEDSYS},
    {"DS_CENTER", DS_CENTER},
    {"DS_SHELLFONT", DS_SHELLFONT},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON},
    {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
    {"BS_RADIOBUTTON", BS_RADIOBUTTON},
    {"BS_3STATE", BS_3STATE},
    {"BS_AUTO3STATE", BS_AUTO3STATE},
    {"BS_GROUPBOX", BS_GROUPBOX},
    {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"BS_LEFTTEXT", BS_LEFTTEXT},
    {"SS_LEFT", SS_LEFT},
    {"SS_CENTER", SS_CENTER},
    {"SS_RIGHT", SS_RIGHT},
    {"SS_ICON", SS_ICON},
    {"SS_BLACKRECT", SS_BLACKRECT},
    {"SS_ETCHEDHORZ", SS_ETCHEDHORZ},
    {"SS_ETCHEDVERT", SS_ETCHEDVERT},
    {"SS_ETCHEDFRAME", SS_ETCHEDFRAME},
    {"SS_NOPREFIX", SS_NOPREFIX},
    {"SS_CENTERIMAGE", SS_CENTERIMAGE},
    {"ES_LEFT", ES_LEFT},
    {"ES_CENTER", ES_CENTER},
    {"ES_RIGHT", ES_RIGHT},
    {"ES_MULTILINE", ES_MULTILINE},
    {"ES_PASSWORD", ES_PASSWORD},
    {"ES_AUTOVSCROLL", ES_AUTOVSCROLL},
    {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
    {"ES_READONLY", ES_READONLY},
    {"CBS_SIMPLE", CBS_SIMPLE},
    {"CBS_DROPDOWN", CBS_DROPDOWN},
    {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
    {"CBS_SORT", CBS_SORT},
    {"CBS_HASSTRINGS", CBS_HASSTRINGS},
    {"LVS_ICON", LVS_ICON},
    {"LVS_REPORT", LVS_REPORT},
    {"LVS_SMALLICON", LVS_SMALLICON},
    {"LVS_LIST", LVS_LIST},
    {"LVS_SINGLESEL", LVS_SINGLESEL},
    {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS},
    {"LVS_SORTASCENDING", LVS_SORTASCENDING},
    {"LVS_SORTDESCENDING", LVS_SORTDESCENDING},
    {"LVS_NOCOLUMNHEADER", LVS_NOCOLUMNHEADER},
    {"LVS_NOSORTHEADER", LVS_NOSORTHEADER},
    {"IDOK", IDOK},
    {"IDCANCEL", IDCANCEL},
    {"IDC_STATIC", -1},
    {"RT_MANIFEST", 24},
};

bool WindowsSymbol(const std::string& name, long& value) {
  for (const Symbol& symbol : kSymbols) {
    if (name == symbol.name) {
      value = symbol.value;
      return true;
    }
  }
  return false;
}

// The pieces of text between the separators.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find(separator, start), text.size());
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// ---- the preprocessor's part ----
//
// The resource compiler runs the C preprocessor over a script first. Of that the layer does what
// resource scripts use: `#define NAME NUMBER`, after which the name stands for the number, and
// `#include "NAME"` of a header in the script's folder, which the build embeds behind the script.
// As the resource compiler does for headers, only a header's directives count, and each header
// is read once, as its include guard would have it. Other directives are skipped, and so are the
// headers the build did not embed: the system's, which the layer's own tables stand for.

using Headers = std::map<std::string, std::string>;  // embedded headers by the name they are included by

struct Preprocessor {
  const Headers& headers;
  std::map<std::string, long> defines;
  std::set<std::string> included;
};

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The length of the name the text starts with.
size_t NameLength(const std::string& text) {
  size_t length = 0;
  while (length < text.size() && IsNameCharacter(text[length])) ++length;
  return length;
}

// The value of a define: a number (with the type suffixes C allows), a name that has one, either
// of them in parentheses; false for anything else, which then defines no number.
bool DefineValue(std::string text, const Preprocessor& preprocessor, long& value) {
  text = Trimmed(text.substr(0, std::min(text.find("//"), text.find("/*"))));
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = Trimmed(text.substr(1, text.size() - 2));
  if (text.empty()) return false;
  if (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-') {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 0);
    size_t at = static_cast<size_t>(end - text.c_str());
    while (at < text.size() && std::strchr("LlUu", text[at]) != nullptr) ++at;
    return end != text.c_str() && at == text.size();
  }
  if (auto defined = preprocessor.defines.find(text); defined != preprocessor.defines.end()) {
    value = defined->second;
    return true;
  }
  return WindowsSymbol(text, value);
}

void ReadHeader(const std::string& name, Preprocessor& preprocessor);

// One directive: the text of its line behind the '#'.
void Directive(const std::string& line, Preprocessor& preprocessor) {
  std::string text = Trimmed(line);
  size_t wordEnd = NameLength(text);
  std::string word = text.substr(0, wordEnd);
  std::string rest = Trimmed(text.substr(wordEnd));
  if (word == "define") {
    size_t nameEnd = NameLength(rest);
    // A macro with parameters is no number.
    if (nameEnd == 0 || (nameEnd < rest.size() && rest[nameEnd] == '(')) return;
    long value = 0;
    if (DefineValue(rest.substr(nameEnd), preprocessor, value)) preprocessor.defines[rest.substr(0, nameEnd)] = value;
  } else if (word == "include" && rest.size() >= 2 && rest[0] == '"') {
    size_t close = rest.find('"', 1);
    if (close != std::string::npos) ReadHeader(rest.substr(1, close - 1), preprocessor);
  }
}

void ReadHeader(const std::string& name, Preprocessor& preprocessor) {
  auto header = preprocessor.headers.find(name);
  if (header == preprocessor.headers.end() || !preprocessor.included.insert(name).second) return;
  for (const std::string& line : Split(header->second, '\n')) {
    std::string text = Trimmed(line);
    if (!text.empty() && text[0] == '#') Directive(text.substr(1), preprocessor);
  }
}

enum class TokenKind { End, Number, Name, String, Comma, Bar, Plus };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  long value = 0;
  int line = 0;
};

// Splits the script into words, comments skipped, directives applied, and each defined name
// replaced by its number.
bool Tokenize(const std::string& text, Preprocessor& preprocessor, std::vector<Token>& tokens, std::string& error) {
  int line = 1;
  bool lineStart = true;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      lineStart = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (lineStart && c == '#') {
      size_t end = std::min(text.find('\n', i), text.size());
      Directive(text.substr(i + 1, end - i - 1), preprocessor);
      i = end;
      continue;
    }
    lineStart = false;
    if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (text.compare(i, 2, "/*") == 0) {
      size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) {
        error = "line " + std::to_string(line) + ": comment not closed";
        return false;
      }
      for (size_t j = i; j < end; ++j) line += text[j] == '\n';
      i = end + 2;
      continue;
    }
    Token token;
    token.line = line;
    if (c == '"') {
      // A string ends at the next lone quote; "" stands for one quote, as the resource compiler reads it.
      token.kind = TokenKind::String;
      for (++i;; ++i) {
        if (i >= text.size() || text[i] == '\n') {
          error = "line " + std::to_string(line) + ": string not closed";
          return false;
        }
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            token.text += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        token.text += text[i];
      }
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      char* end = nullptr;
      token.kind = TokenKind::Number;
      errno = 0;
      token.value = std::strtol(text.c_str() + i, &end, 0);
      // Values are 32 bits, signed or not; bounded terms also keep sums of them from overflowing.
      if (errno == ERANGE || token.value < INT32_MIN || token.value > long(UINT32_MAX)) {
        error = "line " + std::to_string(line) + ": number out of range";
        return false;
      }
      i = static_cast<size_t>(end - text.c_str());
      while (i < text.size() && (text[i] == 'L' || text[i] == 'l' || text[i] == 'U' || text[i] == 'u')) ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      token.kind = TokenKind::Name;
      while (i < text.size() && IsNameCharacter(text[i])) token.text += text[i++];
      if (auto defined = preprocessor.defines.find(token.text); defined != preprocessor.defines.end()) {
        token.kind = TokenKind::Number;
        token.value = defined->second;
      }
    } else if (c == ',' || c == '|' || c == '+' || c == '{' || c == '}') {
      token.kind = c == ','   ? TokenKind::Comma
                   : c == '|' ? TokenKind::Bar
                   : c == '+' ? TokenKind::Plus
                              : TokenKind::Name;
      token.text = std::string(1, c);
      ++i;
    } else {
      error = "line " + std::to_string(line) + ": unexpected character '" + std::string(1, c) + "'";
      return false;
    }
    tokens.push_back(std::move(token));
  }
  return true;
}

// The short statements of a dialog template: each is a CONTROL of a fixed class and base style.
struct ShortForm {
  const char* keyword;
  const char* className;
  DWORD style;
  bool hasText;
};

constexpr ShortForm kShortForms[] = {
    {"LTEXT", "Static", SS_LEFT | WS_GROUP, true},
    {"CTEXT", "Static", SS_CENTER | WS_GROUP, true},
    {"RTEXT", "Static", SS_RIGHT | WS_GROUP, true},
    {"ICON", "Static", SS_ICON, true},
    {"PUSHBUTTON", "Button", BS_PUSHBUTTON | WS_TABSTOP, true},
    {"DEFPUSHBUTTON", "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    {"AUTOCHECKBOX", "Button", BS_AUTOCHECKBOX | WS_TABSTOP, true},
    {"CHECKBOX", "Button", BS_CHECKBOX | WS_TABSTOP, true},
    {"EDITTEXT", "Edit", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
    {"COMBOBOX", "ComboBox", CBS_SIMPLE | WS_TABSTOP, false},
};

class Parser {
 public:
  Parser(std::vector<Token> tokens, std::string& error) : tokens_(std::move(tokens)), error_(error) {}

  bool Parse(ResourceScript& script) {
    while (!AtEnd()) {
      if (IsName("LANGUAGE")) {
        Next();
        long ignored;
        if (!Number(ignored) || !Comma() || !Number(ignored)) return false;
        continue;
      }
      Token name = Next();
      if (name.kind != TokenKind::Number && name.kind != TokenKind::Name) return Fail(name, "resource name expected");
      Token type = Next();
      std::string resourceName = name.kind == TokenKind::Number ? std::to_string(name.value) : name.text;
      if (type.kind == TokenKind::Name && (type.text == "DIALOG" || type.text == "DIALOGEX")) {
        DialogTemplate dialog;
        if (!Dialog(dialog, type.text == "DIALOGEX")) return false;
        script.dialogs.emplace_back(resourceName, std::move(dialog));
      } else if (type.kind == TokenKind::Name || type.kind == TokenKind::Number) {
        std::string typeName = type.kind == TokenKind::Number ? std::to_string(type.value) : type.text;
        if (typeName == "RT_MANIFEST") typeName = "24";
        Token file = Next();
        if (file.kind != TokenKind::String) return Fail(file, "file name expected for resource " + resourceName);
        script.files.push_back({resourceName, typeName, file.text, {}});
      } else {
        return Fail(type, "resource type expected");
      }
    }
    return true;
  }

 private:
  bool AtEnd() const { return at_ >= tokens_.size(); }
  const Token& Peek() const {
    static const Token end;
    return AtEnd() ? end : tokens_[at_];
  }
  Token Next() { return AtEnd() ? Token{TokenKind::End, "", 0, LastLine()} : tokens_[at_++]; }
  int LastLine() const { return tokens_.empty() ? 0 : tokens_.back().line; }
  bool IsName(const char* word) const { return Peek().kind == TokenKind::Name && Peek().text == word; }

  bool Fail(const Token& at, const std::string& message) {
    error_ = "line " + std::to_string(at.kind == TokenKind::End ? LastLine() : at.line) + ": " + message;
    return false;
  }

  bool Comma() {
    Token token = Next();
    return token.kind == TokenKind::Comma || Fail(token, "',' expected");
  }
  bool OptionalComma() {
    if (Peek().kind != TokenKind::Comma) return false;
    Next();
    return true;
  }

  // A number, a symbol or several of them joined by '|' or '+'.
  bool Number(long& value) {
    value = 0;
    for (;;) {
      Token token = Next();
      long term = 0;
      if (token.kind == TokenKind::Number) {
        term = token.value;
      } else if (token.kind == TokenKind::Name && token.text == "NOT") {
        Token operand = Next();
        long bits = 0;
        if (!SymbolValue(operand, bits)) return false;
        value &= ~bits;
        if (Peek().kind != TokenKind::Bar && Peek().kind != TokenKind::Plus) return true;
        Next();
        continue;
      } else if (!SymbolValue(token, term)) {
        return false;
      }
      Token joiner = Peek();
      value = joiner.kind == TokenKind::Plus ? value + term : value | term;
      if (joiner.kind != TokenKind::Bar && joiner.kind != TokenKind::Plus) return true;
      Next();
    }
  }

  bool SymbolValue(const Token& token, long& value) {
    if (token.kind == TokenKind::Number) {
      value = token.value;
      return true;
    }
    if (token.kind == TokenKind::Name) {
      return WindowsSymbol(token.text, value) || Fail(token, "unknown symbol " + token.text);
    }
    return Fail(token, "number expected");
  }

  // A control's text: a string, or the number of a resource (an icon's).
  bool Text(std::string& text) {
    Token token = Peek();
    if (token.kind == TokenKind::String) {
      text = Next().text;
      return true;
    }
    long value;
    if (!Number(value)) return false;
    text = std::to_string(value);
    return true;
  }

  bool Rectangle(int& x, int& y, int& cx, int& cy) {
    long values[4];
    for (int i = 0; i < 4; ++i) {
      if ((i > 0 && !Comma()) || !Number(values[i])) return false;
    }
    x = static_cast<int>(values[0]);
    y = static_cast<int>(values[1]);
    cx = static_cast<int>(values[2]);
    cy = static_cast<int>(values[3]);
    return true;
  }

  bool Dialog(DialogTemplate& dialog, bool extended) {
    if (!Rectangle(dialog.x, dialog.y, dialog.cx, dialog.cy)) return false;
    long ignored;
    if (extended && OptionalComma() && !Number(ignored)) return false;
    dialog.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    for (;;) {
      Token word = Next();
      if (word.kind != TokenKind::Name) return Fail(word, "dialog statement expected");
      long value = 0;
      if (word.text == "STYLE") {
        if (!Number(value)) return false;
        dialog.style = static_cast<DWORD>(value);
      } else if (word.text == "EXSTYLE") {
        if (!Number(value)) return false;
        dialog.exStyle = static_cast<DWORD>(value);
      } else if (word.text == "CAPTION") {
        Token caption = Next();
        if (caption.kind != TokenKind::String) return Fail(caption, "caption text expected");
        dialog.caption = caption.text;
      } else if (word.text == "FONT") {
        if (!Number(value) || !Comma()) return false;
        Token face = Next();
        if (face.kind != TokenKind::String) return Fail(face, "font name expected");
        dialog.fontSize = static_cast<int>(value);
        dialog.fontFace = face.text;
        while (OptionalComma()) {
          if (!Number(value)) return false;
        }
      } else if (word.text == "BEGIN" || word.text == "{") {
        return Controls(dialog);
      } else {
        return Fail(word, "unknown dialog statement " + word.text);
      }
    }
  }

  bool Controls(DialogTemplate& dialog) {
    for (;;) {
      Token word = Next();
      if (word.kind != TokenKind::Name) return Fail(word, "control statement or END expected");
      if (word.text == "END" || word.text == "}") return true;
      ControlTemplate control;
      long value = 0;
      if (word.text == "CONTROL") {
        // CONTROL text, id, class, style, x, y, cx, cy [, exstyle]
        if (!Text(control.text) || !Comma() || !Number(value)) return false;
        control.id = static_cast<int>(value);
        if (!Comma()) return false;
        Token className = Next();
        if (className.kind != TokenKind::String && className.kind != TokenKind::Name)
          return Fail(className, "control class expected");
        control.className = className.text;
        if (!Comma() || !Number(value) || !Comma()) return false;
        control.style = static_cast<DWORD>(value) | WS_CHILD | WS_VISIBLE;
        if (!Rectangle(control.x, control.y, control.cx, control.cy)) return false;
      } else {
        const ShortForm* form = nullptr;
        for (const ShortForm& candidate : kShortForms) {
          if (word.text == candidate.keyword) form = &candidate;
        }
        if (form == nullptr) return Fail(word, "unknown control statement " + word.text);
        // KEYWORD [text,] id, x, y, cx, cy [, style [, exstyle]]
        if (form->hasText && (!Text(control.text) || !Comma())) return false;
        if (!Number(value) || !Comma()) return false;
        control.id = static_cast<int>(value);
        control.className = form->className;
        control.style = form->style | WS_CHILD | WS_VISIBLE;
        if (!Rectangle(control.x, control.y, control.cx, control.cy)) return false;
        if (OptionalComma()) {
          if (!Number(value)) return false;
          control.style |= static_cast<DWORD>(value);
        }
      }
      if (OptionalComma()) {
        if (!Number(value)) return false;
        control.exStyle = static_cast<DWORD>(value);
      }
      dialog.controls.push_back(std::move(control));
    }
  }

  std::vector<Token> tokens_;
  size_t at_ = 0;
  std::string& error_;
};

}  // namespace

bool ParseResourceScript(const std::string& text, const Headers& headers, ResourceScript& script, std::string& error) {
  std::vector<Token> tokens;
  script = ResourceScript{};
  Preprocessor preprocessor{headers, {}, {}};
  if (!Tokenize(text, preprocessor, tokens, error)) return false;
  return Parser(std::move(tokens), error).Parse(script);
}

const ResourceScript& ProgramResources() {
  static const ResourceScript resources = [] {
    ResourceScript script;
    std::string error;
    // The section: the script, then each embedded header as a zero byte, its name, a zero byte
    // and its text; a zero byte ends it.
    constexpr char image[] = "/proc/self/exe";
    std::vector<std::string> pieces = Split(ElfSection(image, ".winrsrc"), '\0');
    std::string text = pieces.empty() ? "" : pieces[0];
    Headers headers;
    for (size_t i = 1; i + 1 < pieces.size(); i += 2) headers[pieces[i]] = pieces[i + 1];
    if (!text.empty() && !ParseResourceScript(text, headers, script, error)) {
      std::fprintf(stderr, "winlayer: the program's resource script: %s\n", error.c_str());
    }
    const std::map<std::string, std::string> files = EmbeddedFiles(ElfSection(image, ".winrfile"));
    for (ResourceEntry& entry : script.files) {
      auto found = files.find(entry.file);
      if (found != files.end()) entry.bytes = found->second;
    }
    return script;
  }();
  return resources;
}

std::string ResourceName(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return std::to_string(reinterpret_cast<uintptr_t>(name));
  return name != nullptr ? name : "";
}

}  // namespace winlayer
