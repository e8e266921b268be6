// The resource script's words: the part of the C preprocessor that resource scripts use, and
// the script split into tokens.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace winlayer {

using Headers = std::map<std::string, std::string>;  // embedded headers by the name they are included by

enum class TokenKind { End, Number, Name, String, Comma, Bar, Plus };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  long value = 0;
  int line = 0;
};

// The value of a symbol of the Windows headers that a template may use; false for other names.
bool WindowsSymbol(const std::string& name, long& value);

// The pieces of text between the separators.
std::vector<std::string> Split(const std::string& text, char separator);

// Splits the script into words, comments skipped, directives applied (the headers they include
// taken from those given), and each defined name replaced by its number; false with a message
// naming the line when it cannot.
bool Tokenize(const std::string& text, const Headers& headers, std::vector<Token>& tokens, std::string& error);

}  // namespace winlayer
