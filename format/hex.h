// Hexadecimal digits, in which names and texts carry bytes and numbers that could not stand in
// them as they are: the layer's lock names and REGEDIT4 data, the engine's pending names, the
// installation journal, the escapes of visible text.
#pragma once

#include <cstdint>
#include <string>

namespace format {

enum class HexLetters { Lower, Upper };

// The digit of the value's low four bits.
constexpr char HexDigit(unsigned value, HexLetters letters) {
  constexpr char Lower[] = "0123456789abcdef", Upper[] = "0123456789ABCDEF";
  return (letters == HexLetters::Upper ? Upper : Lower)[value & 15];
}

// The byte as two digits, the high one first.
inline void AppendHexByte(std::string& text, uint8_t byte, HexLetters letters) {
  text += HexDigit(byte >> 4, letters);
  text += HexDigit(byte, letters);
}

// The value of a digit in either case of letters; -1 for any other character.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace format
