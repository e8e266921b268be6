// Code page 1252, in which archives store their names and the programs on the layer keep their
// text, and its way to and from UTF-8, in which the host names files. Bytes 0x80 to 0x9F are
// the page's own; the rest equals Latin-1. The five bytes the page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the C1 control characters of the same value, as Windows maps them,
// so that every byte survives the way there and back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "format/hex.h"

namespace format {

inline constexpr char16_t Cp1252HighCharacters[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

constexpr char32_t Cp1252Character(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? Cp1252HighCharacters[byte - 0x80] : byte;
}

// The byte for a character, or -1 when code page 1252 cannot hold it.
constexpr int Cp1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
  for (int i = 0; i < 32; ++i)
    if (Cp1252HighCharacters[i] == c) return 0x80 + i;
  return -1;
}

inline void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Decodes the UTF-8 sequence at text[at] and moves past it; false for a malformed, overlong or
// surrogate sequence, which no UTF-8 encoder writes.
inline bool NextUtf8(std::string_view text, size_t& at, char32_t& c) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const int extra = lead < 0x80             ? 0
                    : (lead & 0xE0) == 0xC0 ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : -1;  // continuation byte or no UTF-8 lead
  if (extra < 0 || at + size_t(extra) >= text.size()) return false;
  c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at + size_t(i)]);
    if ((next & 0xC0) != 0x80) return false;
    c = c << 6 | (next & 0x3F);
  }
  constexpr char32_t Smallest[4] = {0, 0x80, 0x800, 0x10000};
  if (c < Smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
  at += size_t(extra) + 1;
  return true;
}

inline std::string Cp1252ToUtf8(std::string_view text) {
  std::string utf8;
  for (const char byte : text) AppendUtf8(utf8, Cp1252Character(static_cast<unsigned char>(byte)));
  return utf8;
}

// False when the text is no UTF-8 or holds a character code page 1252 lacks.
inline bool Utf8ToCp1252(std::string_view text, std::string& out) {
  out.clear();
  for (size_t at = 0; at < text.size();) {
    char32_t c;
    if (!NextUtf8(text, at, c)) return false;
    const int byte = Cp1252Byte(c);
    if (byte < 0) return false;
    out += char(byte);
  }
  return true;
}

// The lower-case byte of a code page 1252 byte: the ASCII letters, the Latin-1 capitals À to Þ
// (less ×) and the page's own Š, Œ, Ž and Ÿ. Windows compares names, registry keys and the texts
// of its sorted lists without regard to letter case so; two texts are equal so exactly when their
// folded bytes are.
constexpr unsigned char Cp1252Lower(unsigned char byte) {
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7)) return byte + 0x20;
  switch (byte) {
    case 0x8A:  // Š
    case 0x8C:  // Œ
    case 0x8E:  // Ž
      return byte + 0x10;
    case 0x9F:  // Ÿ
      return 0xFF;
    default:
      return byte;
  }
}

// The order of code page 1252 texts without regard to letter case: by their folded bytes, a text
// before every longer one it begins. Negative, zero or positive, as strcmp.
constexpr int CompareCp1252NoCase(std::string_view a, std::string_view b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int x = Cp1252Lower(static_cast<unsigned char>(a[i])), y = Cp1252Lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// A control character: C0, DEL or C1. In code page 1252 the C1 ones are the five bytes the page
// leaves undefined.
constexpr bool IsControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
constexpr bool IsCp1252Control(char byte) {
  return IsControlCharacter(Cp1252Character(static_cast<unsigned char>(byte)));
}

// UTF-8 text as it is written to a terminal: every control character as \xNN (its code) and
// every byte that belongs to no UTF-8 sequence as \xNN (the byte), so that no text from a
// payload or a host name reaches the terminal as a control sequence. Quoted, " and \ also get
// a backslash.
inline std::string VisibleUtf8(std::string_view text, bool quoted = false) {
  const auto appendEscape = [](std::string& out, unsigned value) {
    out += "\\x";
    AppendHexByte(out, uint8_t(value), HexLetters::Lower);
  };
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    char32_t c;
    if (!NextUtf8(text, at, c)) {
      appendEscape(out, static_cast<unsigned char>(text[at++]));
    } else if (IsControlCharacter(c)) {
      appendEscape(out, unsigned(c));
    } else {
      if (quoted && (c == '"' || c == '\\')) out += '\\';
      out.append(text.substr(start, at - start));
    }
  }
  return out;
}

// Text of code page 1252 (an archive's names, a payload's texts) as VisibleUtf8 writes it.
inline std::string VisibleCp1252(std::string_view text, bool quoted = false) {
  return VisibleUtf8(Cp1252ToUtf8(text), quoted);
}

}  // namespace format
