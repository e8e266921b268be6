// The folder browser: a path to edit, and the folders in it to walk through.
#include <algorithm>
#include <vector>

#include "frontends/terminal/terminal.h"

namespace winlayer::terminal {

namespace {

// The row the box starts on: above the focused control and the label over it where there is
// room, else below the control; centred without one.
int BoxTop(const Cells* focused, int height) {
  if (focused == nullptr) return std::max(0, (LINES - height) / 2);
  if (focused->row - 2 - height >= 0) return focused->row - 2 - height;
  return std::min(focused->row + 1, std::max(0, LINES - 1 - height));
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// The folder above a path; above a drive's root, no folder (the list of drives).
std::string Parent(const std::string& path) {
  if (path.size() <= 3 && path.size() >= 2 && path[1] == ':') return "";
  std::string trimmed = path;
  if (trimmed.size() > 3 && trimmed.back() == '\\') trimmed.pop_back();
  size_t slash = trimmed.rfind('\\');
  if (slash == std::string::npos) return trimmed;
  return slash <= 2 ? trimmed.substr(0, slash + 1) : trimmed.substr(0, slash);
}

}  // namespace

bool RunFolderBrowser(const Cells* focused, const std::string& initial, std::string& picked, int& scroll) {
  EditLine path{initial, initial.size(), initial.size()};
  int choice = -1;  // the folder marked in the list; -1 while the line has the focus
  std::vector<std::string> folders;
  std::string listed = "\x01";  // the path whose folders are listed
  for (;;) {
    if (listed != path.text) {
      folders = BrowsableFolders(path.text);
      if (!path.text.empty()) folders.insert(folders.begin(), "..");  // up, to the drives at last
      listed = path.text;
      choice = std::min(choice, static_cast<int>(folders.size()) - 1);
    }
    const int width = std::min(COLS, std::max(40, std::min(72, COLS - 4)));
    const int listRows = std::max(1, std::min(8, LINES / 2 - 6));
    const int height = listRows + 6;
    const int top = BoxTop(focused, height), left = std::max(0, (COLS - width) / 2);
    WINDOW* box = newwin(height, width, top, left);
    keypad(box, TRUE);
    werase(box);
    box_set(box, 0, 0);
    PutText(box, 0, 2, " Browse for Folder ");
    PutText(box, 1, 2, "Folder:");
    const int fieldWidth = width - 4;
    int caretColumn = DrawEditLine(box, 2, 2, fieldWidth, path, choice < 0, scroll);
    PutLine(box, 3, 1, width - 2);
    const int first = std::clamp(choice - listRows + 1, 0, std::max(0, static_cast<int>(folders.size()) - listRows));
    for (int i = 0; i < listRows && first + i < static_cast<int>(folders.size()); ++i) {
      std::string row(1, ' ');
      row += Fit(Utf8FromAnsi(folders[first + i]), width - 5);
      row.append(static_cast<size_t>(std::max(0, width - 3 - Columns(row))), ' ');
      if (first + i == choice) wattron(box, A_REVERSE);
      PutText(box, 4 + i, 1, row);
      wattroff(box, A_REVERSE);
    }
    PutText(box, height - 1, 2, Fit(" Enter choose  Esc cancel  Down folders  Right open  Left up ", width - 4));
    if (choice < 0) {
      curs_set(1);
      wmove(box, 2, 2 + caretColumn);
    } else {
      curs_set(0);
    }
    wrefresh(box);
    wint_t key = 0;
    int kind = wget_wch(box, &key);
    delwin(box);
    touchwin(stdscr);
    refresh();
    if (kind == ERR || (kind == OK && key == kEscape)) return false;
    if (IsEnter(kind, key)) {
      picked = path.text;
      return !path.text.empty();
    }
    if (kind == KEY_CODE_YES && key == KEY_RESIZE) {
      clear();
      continue;
    }
    if (choice < 0) {
      if (kind == KEY_CODE_YES && key == KEY_DOWN && !folders.empty())
        choice = 0;
      else
        path.Key(kind, key);
      continue;
    }
    if (kind == KEY_CODE_YES && key == KEY_UP)
      --choice;
    else if (kind == KEY_CODE_YES && key == KEY_DOWN)
      choice = std::min(choice + 1, static_cast<int>(folders.size()) - 1);
    else if ((kind == KEY_CODE_YES && key == KEY_RIGHT) || (kind == OK && key == ' ')) {
      path.text = folders[choice] == ".." ? Parent(path.text) : Joined(path.text, folders[choice]);
      path.caret = path.anchor = path.text.size();
      choice = 0;
    } else if ((kind == KEY_CODE_YES && key == KEY_LEFT) || IsBackspace(kind, key)) {
      path.text = Parent(path.text);
      path.caret = path.anchor = path.text.size();
      choice = 0;
    } else if (kind == OK && key == '\t') {
      choice = -1;
    }
  }
}

}  // namespace winlayer::terminal
