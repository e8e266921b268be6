// Text as it reaches a terminal: every control character, and every byte that is no UTF-8, is
// written as \xNN; everything else passes unchanged.
#include <gtest/gtest.h>

#include <string>

#include "format/codepage.h"

namespace {

TEST(VisibleText, ControlCharactersAndStrayBytesAreWrittenAsEscapes) {
  const struct {
    std::string utf8;
    const char* shown;
  } cases[] = {
      {"plain \xC3\x84nderung \xE2\x82\xAC", "plain \xC3\x84nderung \xE2\x82\xAC"},
      {"\x1B]0;title\x07", "\\x1b]0;title\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\tline\r\n\x7F", "tab\\x09line\\x0d\\x0a\\x7f"},
      {"\xC2\x9B"
       "31m \xC2\x9D"
       "8;;x",
       "\\x9b31m \\x9d8;;x"},                    // C1: CSI and OSC
      {"\xC2\xA0\xC2\xBF", "\xC2\xA0\xC2\xBF"},  // the first characters behind C1
      {"\x9B"
       "31m \xE9t\xE9 \xC3",
       "\\x9b31m \\xe9t\\xe9 \\xc3"},  // no UTF-8: the bytes
      {"quote \" and \\", "quote \" and \\"},
  };
  for (const auto& c : cases) EXPECT_EQ(format::VisibleUtf8(c.utf8), c.shown) << c.shown;
  EXPECT_EQ(format::VisibleUtf8("say \"\\x\"\n", true), "say \\\"\\\\x\\\"\\x0a");
}

// In code page 1252 the control characters are C0, DEL and the five bytes the page leaves
// undefined, which stand for C1 characters; 0x80 to 0x9F are otherwise printable there.
TEST(VisibleText, CodePage1252ControlBytes) {
  std::string controls, printable;
  for (int byte = 0; byte < 256; ++byte) (format::IsCp1252Control(char(byte)) ? controls : printable) += char(byte);
  EXPECT_EQ(controls.size(), 32u + 1 + 5);
  EXPECT_EQ(controls.substr(32), "\x7F\x81\x8D\x8F\x90\x9D");
  EXPECT_EQ(format::VisibleCp1252("\x9B\x81\x1B\xE9"), "\xE2\x80\xBA\\x81\\x1b\xC3\xA9");
  EXPECT_EQ(format::VisibleCp1252(printable), format::Cp1252ToUtf8(printable));
}

}  // namespace
