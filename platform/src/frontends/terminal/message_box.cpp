// The message box: a centred box with the text wrapped to its width and a row of buttons.
#include <algorithm>
#include <vector>

#include "frontends/terminal/terminal.h"

namespace winlayer::terminal {

namespace {

// The UTF-8 text in lines of at most width characters, broken at the last space that fits (which
// is dropped), and inside a word only where no space fits, between two characters.
std::vector<std::string> Wrapped(const std::string& utf8, int width) {
  width = std::max(width, 1);
  std::vector<std::string> lines;
  std::string rest = utf8;
  while (Columns(rest) > width) {
    const size_t cut = Fit(rest, width).size();  // a character boundary
    const size_t space = rest.rfind(' ', cut);
    if (space != std::string::npos && space > 0) {
      lines.push_back(rest.substr(0, space));
      rest.erase(0, space + 1);
    } else {
      lines.push_back(rest.substr(0, cut));
      rest.erase(0, cut);
    }
  }
  lines.push_back(rest);
  return lines;
}

}  // namespace

int RunMessageBox(const std::string& text, const std::string& caption, UINT style) {
  curs_set(0);
  const std::vector<int>& buttons = ButtonsOf(style);
  int current = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i] == DefaultButtonOf(style)) current = static_cast<int>(i);
  }
  // As wide as its caption needs, as Windows makes a box, where the screen has room.
  const std::string title = Utf8FromAnsi(caption);
  int width = std::min(std::max({30, COLS * 2 / 3, Columns(title) + 6}), COLS);
  int room = width - 4;
  std::string shown = Utf8FromAnsi(text);
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  std::vector<std::string> lines;
  for (size_t start = 0; !shown.empty() && start <= shown.size();) {
    size_t end = shown.find('\n', start);
    if (end == std::string::npos) end = shown.size();
    std::string paragraph = shown.substr(start, end - start);
    paragraph.erase(std::remove(paragraph.begin(), paragraph.end(), '\r'), paragraph.end());
    for (std::string& line : Wrapped(paragraph, room)) lines.push_back(line);
    start = end + 1;
  }
  int height = std::min(static_cast<int>(lines.size()) + 4, LINES);
  for (;;) {
    WINDOW* box = newwin(height, width, std::max(0, (LINES - height) / 2), std::max(0, (COLS - width) / 2));
    werase(box);
    box_set(box, 0, 0);
    PutText(box, 0, 2, " " + Fit(title, width - 6) + " ");
    for (size_t i = 0; i < lines.size() && static_cast<int>(i) + 1 < height - 2; ++i) {
      PutText(box, static_cast<int>(i) + 1, 2, lines[i]);
    }
    int col = 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
      std::string caption = ButtonText(buttons[i]);
      caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
      const std::string label = "[ " + Utf8FromAnsi(caption) + " ]";
      if (static_cast<int>(i) == current) wattron(box, A_REVERSE);
      PutText(box, height - 2, col, label);
      wattroff(box, A_REVERSE);
      col += Columns(label) + 2;
    }
    wrefresh(box);
    keypad(box, TRUE);
    int key = wgetch(box);
    delwin(box);
    touchwin(stdscr);
    refresh();
    int count = static_cast<int>(buttons.size());
    if (key == ERR) return DefaultButtonOf(style);
    if (key == '\t' || key == KEY_RIGHT)
      current = (current + 1) % count;
    else if (key == KEY_BTAB || key == KEY_LEFT)
      current = (current + count - 1) % count;
    else if (key == '\n' || key == '\r' || key == KEY_ENTER || key == ' ')
      return buttons[current];
    else if (key == kEscape) {
      for (const int button : buttons) {
        if (button == IDCANCEL) return IDCANCEL;
      }
      if (count == 1) return buttons[0];
    }
  }
}

}  // namespace winlayer::terminal
