#include "user/script_lexer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "user/ui.h"

namespace winlayer {

namespace {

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

// ---- the preprocessor's part ----
//
// The resource compiler runs the C preprocessor over a script first. Of that the layer does what
// resource scripts use: `#define NAME NUMBER`, after which the name stands for the number, and
// `#include "NAME"` of a header in the script's folder, which the build embeds behind the script.
// As the resource compiler does for headers, only a header's directives count, and each header
// is read once, as its include guard would have it. Other directives are skipped, and so are the
// headers the build did not embed: the system's, which the layer's own tables stand for.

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

}  // namespace

bool WindowsSymbol(const std::string& name, long& value) {
  for (const Symbol& symbol : kSymbols) {
    if (name == symbol.name) {
      value = symbol.value;
      return true;
    }
  }
  return false;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find(separator, start), text.size());
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool Tokenize(const std::string& text, const Headers& headers, std::vector<Token>& tokens, std::string& error) {
  Preprocessor preprocessor{headers, {}, {}};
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

}  // namespace winlayer
