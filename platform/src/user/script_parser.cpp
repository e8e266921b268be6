// The resource script's statements, read from its tokens into the templates and resources the
// layer serves.
#include <string>
#include <vector>

#include "user/script_lexer.h"
#include "user/ui.h"

namespace winlayer {

namespace {

// The short statements of a dialog template: each is a CONTROL of a fixed class and base style.
struct ShortForm {
  // The statement's keyword as written in the script, matched exactly against a Name token's text.
  const char* keyword;
  const char* className;
  // The base style; Controls ORs WS_CHILD and WS_VISIBLE into it, and any style the statement
  // gives is ORed on top.
  DWORD style;
  // False for EDITTEXT and COMBOBOX, whose statements start with the id and take no text.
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

// Reads the token list from front to back, one token of lookahead at a time, writing the first
// error into the caller's string and stopping there.
class Parser {
 public:
  Parser(std::vector<Token> tokens, std::string& error) : tokens_(std::move(tokens)), error_(error) {}

  // Each top-level statement is either LANGUAGE or a name followed by a type: DIALOG/DIALOGEX with
  // a body, or another type with a file name.
  bool Parse(ResourceScript& script) {
    while (!AtEnd()) {
      // LANGUAGE takes two numbers separated by a comma; both are read only to be checked, then
      // dropped.
      if (IsName("LANGUAGE")) {
        Next();
        long ignored;
        if (!Number(ignored) || !Comma() || !Number(ignored)) return false;
        continue;
      }
      Token name = Next();
      if (name.kind != TokenKind::Number && name.kind != TokenKind::Name) return Fail(name, "resource name expected");
      Token type = Next();
      // A name the lexer turned into a number through a #define is stored in decimal, so `#define
      // IDD_MAIN 101` gives the name "101".
      std::string resourceName = name.kind == TokenKind::Number ? std::to_string(name.value) : name.text;
      if (type.kind == TokenKind::Name && (type.text == "DIALOG" || type.text == "DIALOGEX")) {
        DialogTemplate dialog;
        if (!Dialog(dialog, type.text == "DIALOGEX")) return false;
        script.dialogs.emplace_back(resourceName, std::move(dialog));
      } else if (type.kind == TokenKind::Name || type.kind == TokenKind::Number) {
        std::string typeName = type.kind == TokenKind::Number ? std::to_string(type.value) : type.text;
        // The lexer replaces only #define names, so RT_MANIFEST reaches here as a Name and is
        // mapped to its resource type number by hand.
        if (typeName == "RT_MANIFEST") typeName = "24";
        Token file = Next();
        if (file.kind != TokenKind::String) return Fail(file, "file name expected for resource " + resourceName);
        // The contents are left empty here; the file's bytes are filled in elsewhere.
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
    // Past the end, Peek returns a shared End token, so callers can test its kind without checking
    // bounds.
    static const Token end;
    return AtEnd() ? end : tokens_[at_];
  }
  // The End token made past the end carries the last token's line, so an error such as "','
  // expected" at the end of input names the last line.
  Token Next() { return AtEnd() ? Token{TokenKind::End, "", 0, LastLine()} : tokens_[at_++]; }
  int LastLine() const { return tokens_.empty() ? 0 : tokens_.back().line; }
  bool IsName(const char* word) const { return Peek().kind == TokenKind::Name && Peek().text == word; }

  // Always returns false, so `ok || Fail(...)` both records the message and yields the failure.
  bool Fail(const Token& at, const std::string& message) {
    error_ = "line " + std::to_string(at.kind == TokenKind::End ? LastLine() : at.line) + ": " + message;
    return false;
  }

  bool Comma() {
    Token token = Next();
    return token.kind == TokenKind::Comma || Fail(token, "',' expected");
  }
  // Consumes the comma only when one is next; the false result means "absent", not an error.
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

  // Number tokens, including #define'd names, are taken as they are; other names must be in the
  // Windows symbol table.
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
    // A numeric text such as an icon's resource id becomes its decimal string, so that it can be
    // looked up as a resource name.
    text = std::to_string(value);
    return true;
  }

  bool Rectangle(int& x, int& y, int& cx, int& cy) {
    long values[4];
    for (int i = 0; i < 4; ++i) {
      // Four numbers separated by commas; the comma is required before every value except the
      // first.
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
    // DIALOGEX can have a fifth, optional number after the rectangle, which is read and dropped.
    if (extended && OptionalComma() && !Number(ignored)) return false;
    // The default style is used only when there is no STYLE statement, because STYLE replaces it
    // completely instead of adding bits to it.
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
        // Any numbers after the face name are read for syntax only and dropped.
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
      // CONTROL's style is ORed with WS_CHILD and WS_VISIBLE, so a control is always a visible
      // child whatever style the script gives.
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
      // Both forms may end with a comma and an extended style, which replaces the default of 0.
      if (OptionalComma()) {
        if (!Number(value)) return false;
        control.exStyle = static_cast<DWORD>(value);
      }
      dialog.controls.push_back(std::move(control));
    }
  }

  // Owned copy of the lexer's output; at_ is the index of the next token to read, and error_
  // refers to the caller's string.
  std::vector<Token> tokens_;
  size_t at_ = 0;
  std::string& error_;
};

}  // namespace

bool ParseResourceScript(const std::string& text, const Headers& headers, ResourceScript& script, std::string& error) {
  std::vector<Token> tokens;
  // The script is cleared first, so after a failure it holds only the resources read before the
  // error.
  script = ResourceScript{};
  if (!Tokenize(text, headers, tokens, error)) return false;
  return Parser(std::move(tokens), error).Parse(script);
}

}  // namespace winlayer
