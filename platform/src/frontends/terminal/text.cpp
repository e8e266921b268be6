// The screen's text in character cells and the keys as ncurses reads them.
#include <algorithm>

#include "frontends/terminal/terminal.h"

namespace winlayer::terminal {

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
