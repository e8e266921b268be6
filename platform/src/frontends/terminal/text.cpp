// The screen's text in character cells and the keys as ncurses reads them.
#include <wchar.h>
#include <algorithm>

#include "format/codepage.h"
#include "frontends/terminal/terminal.h"

namespace winlayer::terminal {

namespace {

// The letters U+00C0 to U+00FF without their accents, for a terminal whose locale has no
// character for them (the POSIX locale of a plain console): one column each, as the letter.
constexpr char kPlainLatin1[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";

// The characters of a UTF-8 text; a byte of no UTF-8 sequence shows as a question mark.
std::wstring Decoded(const std::string& utf8) {
  std::wstring wide;
  for (size_t at = 0; at < utf8.size();) {
    char32_t c;
    if (format::NextUtf8(utf8, at, c)) {
      wide += static_cast<wchar_t>(c);
    } else {
      wide += L'?';
      ++at;
    }
  }
  return wide;
}

// What shows in one column for a character: itself where the locale draws it in one column,
// else its plain letter, else a question mark.
wchar_t OneColumn(wchar_t c) {
  if (wcwidth(c) == 1) return c;
  if (c >= 0xC0 && c <= 0xFF) return static_cast<unsigned char>(kPlainLatin1[c - 0xC0]);
  return L'?';
}

}  // namespace

void PutText(WINDOW* window, int row, int col, const std::string& utf8) {
  std::wstring shown = Decoded(utf8);
  std::transform(shown.begin(), shown.end(), shown.begin(), OneColumn);
  mvwaddnwstr(window, row, col, shown.c_str(), static_cast<int>(shown.size()));
}

// The line is the wide one that box_set draws the frames with: under a UTF-8 locale both are
// the Unicode box-drawing line; the narrow ACS_HLINE went out as the terminal's alternate
// character set there, which tmux keeps as the letter "q" and consoles in UTF-8 mode show so.
void PutLine(WINDOW* window, int row, int col, int length) { mvwhline_set(window, row, col, WACS_HLINE, length); }

// The text as shown: UTF-8, with the accelerator marks (&) taken out and && kept as one &.
std::string Shown(const std::string& ansi) {
  std::string plain;
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] == '&' && i + 1 < ansi.size())
      ++i;
    else if (ansi[i] == '&')
      continue;
    plain += ansi[i] == '\t' ? ' ' : ansi[i];
  }
  return Utf8FromAnsi(plain);
}

// The UTF-8 text cut to at most width characters.
std::string Fit(const std::string& utf8, int width) {
  std::string out;
  int count = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    bool lead = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    if (lead && count++ >= width) break;
    out += utf8[i];
  }
  return out;
}

int Columns(const std::string& utf8) {
  return static_cast<int>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool IsEnter(int kind, wint_t key) {
  return (kind == OK && (key == '\n' || key == '\r')) || (kind == KEY_CODE_YES && key == KEY_ENTER);
}
bool IsBackspace(int kind, wint_t key) {
  return (kind == KEY_CODE_YES && key == KEY_BACKSPACE) || (kind == OK && (key == 127 || key == 8));
}

}  // namespace winlayer::terminal
