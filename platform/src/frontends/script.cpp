// The script front end, for unattended runs and tests: after WM_INITDIALOG it applies the
// actions of WINLAYER_SCRIPT one per line, reports message boxes and status texts on standard
// error, answers message boxes as its answer lines choose, and closes the dialog as its close box
// would once the actions are used up or one of them cannot be applied.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "format/codepage.h"
#include "user/ui.h"

namespace winlayer {

namespace {

// A text of the program as the script front end writes it: UTF-8 (the dialog's texts are code
// page 1252), every control character as \xNN, so that no text from a payload reaches the
// terminal that runs the install as a control sequence; quoted, " and \ also get a backslash.
std::string Visible(const std::string& ansi, bool quoted = false) { return format::VisibleCp1252(ansi, quoted); }

std::string Quoted(const std::string& ansi) {
  std::string out = "\"";
  out += Visible(ansi, true);
  out += '"';
  return out;
}

bool HasId(const Window* control) { return control->id != -1 && control->id != 0xFFFF; }

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Button:
      return "button";
    case Kind::CheckBox:
      return "checkbox";
    case Kind::Edit:
      return "edit";
    case Kind::Combo:
      return "combo";
    case Kind::ListView:
      return "listview";
    default:
      return "static";
  }
}

void Dump(Window* dialog) {
  std::string out = "title " + Quoted(dialog->text) + "\n";
  for (Window* control : dialog->children) {
    if (!HasId(control)) continue;
    out += std::to_string(control->id) + " " + KindName(control->kind);
    if (!control->visible) out += " hidden";
    if (control->kind == Kind::Combo) {
      out.append(" sel=").append(std::to_string(control->selection));
      for (const ComboEntry& entry : control->entries) {
        out.append(" ").append(Quoted(entry.text)).append("=").append(std::to_string(entry.data));
      }
    } else if (control->kind == Kind::ListView) {
      for (const ListItem& item : control->items) {
        out.append(" ").append(Quoted(item.text)).append("=").append(std::to_string(item.data));
        out.append(":").append(std::to_string(STATEIMAGEMASKTOINDEX(item.state)));
      }
    } else {
      if (control->kind == Kind::CheckBox && control->check == BST_CHECKED) out += " checked";
      out.append(" ").append(Quoted(control->text));
    }
    out += "\n";
  }
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

// A message box's text on one line: line ends inside become spaces, one at the end is dropped.
std::string OneLine(std::string text) {
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    text.resize(text.size() - 2);
  else if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  return out;
}

bool ParseId(const std::string& word, int& id) {
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), id);
  return error == std::errc() && end == word.data() + word.size() && !word.empty();
}

class ScriptFrontEnd : public FrontEnd {
 public:
  void DialogShown(Window* dialog) override {
    Load();
    for (Window* control : dialog->children) {
      if (control->kind == Kind::Static) staticTexts_[control] = control->text;
    }
  }

  bool NextInput(Window* dialog) override {
    while (next_ < lines_.size()) {
      const std::string& line = lines_[next_++];
      if (line.empty() || line[0] == '#') continue;
      return ApplyOrEnd(dialog, line);
    }
    return false;
  }

  void DialogEnded(Window* dialog) override {
    for (Window* control : dialog->children) staticTexts_.erase(control);
  }

  // The box is answered by an answer line that waits for it, else by its default button.
  int MessageBox(Window*, const std::string& text, const std::string& caption, UINT style) override {
    std::fprintf(stderr, "MessageBox \"%s\": %s\n", Visible(caption).c_str(), Visible(OneLine(text)).c_str());
    std::fflush(stderr);
    Load();
    TakeAnswerAhead();
    const int wanted = answer_;
    answer_ = 0;
    if (wanted == 0) return DefaultButtonOf(style);
    const std::vector<int>& buttons = ButtonsOf(style);
    if (std::find(buttons.begin(), buttons.end(), wanted) != buttons.end()) return wanted;
    Report(answerLine_, "the message box has no button " + std::to_string(wanted));
    return DefaultButtonOf(style);
  }

  // A static text that the program changes on a shown dialog tells what it is doing now: its
  // status line. Texts set while the dialog is initialised, and those the script sets itself,
  // tell nothing of the kind.
  void TextChanged(Window* control) override {
    auto known = staticTexts_.find(control);
    if (known == staticTexts_.end() || known->second == control->text) return;
    known->second = control->text;
    if (settingText_) return;
    std::fprintf(stderr, "status: %s\n", Visible(control->text).c_str());
    std::fflush(stderr);
  }

  UINT TrackMenu(Window*, const std::vector<MenuItem>& items, POINT) override {
    if (!menuWanted_) return 0;
    menuShown_ = true;
    for (const MenuItem& item : items) {
      if (item.id == menuCommand_) {
        menuPicked_ = true;
        return item.id;
      }
    }
    return 0;
  }

  bool BrowseForFolder(Window*, const std::string& initial, std::string& picked) override {
    std::fprintf(stderr, "browse: %s\n", Visible(initial).c_str());
    std::fflush(stderr);
    bool answer = browseAnswer_;
    browseAnswer_ = false;
    picked = browsePath_;
    return answer;
  }

  void WaitCursor(bool) override {}

  // Everything a run leaves behind goes, as in a new process: an answer no box took would
  // otherwise name a line of the old script.
  void Restart() {
    lines_.clear();
    next_ = 0;
    loaded_ = false;
    staticTexts_.clear();
    settingText_ = false;
    menuWanted_ = menuShown_ = menuPicked_ = false;
    menuCommand_ = 0;
    answer_ = 0;
    answerLine_ = 0;
    browseAnswer_ = false;
    browsePath_.clear();
  }

 private:
  void Load() {
    if (loaded_) return;
    loaded_ = true;
    const char* path = std::getenv("WINLAYER_SCRIPT");
    if (path == nullptr || path[0] == '\0') {
      lines_ = {"press 99"};  // accept the dialog as proposed
      return;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "script %s: cannot be read\n", path);
      return;
    }
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(line);
    }
  }

  // Applies the line that was just taken, or reports it and ends the run; false then.
  bool ApplyOrEnd(Window* dialog, const std::string& line) {
    std::string error = Apply(dialog, line);
    if (error.empty()) return true;
    Report(next_, error);
    return false;
  }

  void Report(size_t lineNumber, const std::string& error) {
    std::fprintf(stderr, "script line %zu: %s: %s\n", lineNumber, lines_[lineNumber - 1].c_str(), error.c_str());
    next_ = lines_.size();  // the run ends here
  }

  // An answer line that follows the line being applied is taken before the box it answers is
  // answered, so that the action that shows a box can be followed by its answer; a program
  // without a dialog reads its answers this way alone.
  void TakeAnswerAhead() {
    if (answer_ != 0) return;
    size_t at = next_;
    while (at < lines_.size() && (lines_[at].empty() || lines_[at][0] == '#')) ++at;
    if (at == lines_.size() || lines_[at].substr(0, lines_[at].find(' ')) != "answer") return;
    next_ = at + 1;
    ApplyOrEnd(nullptr, lines_[at]);
  }

  // Applies one action; the reason it cannot, or empty. Only an answer needs no dialog.
  std::string Apply(Window* dialog, const std::string& line) {
    size_t space = line.find(' ');
    std::string action = line.substr(0, space);
    bool hasRest = space != std::string::npos;
    std::string rest = hasRest ? line.substr(space + 1) : "";
    if (action == "dump") {
      if (hasRest) return "dump takes nothing";
      Dump(dialog);
      return {};
    }
    if (action == "answer") {
      int button = 0;
      if (!hasRest || !ParseId(rest, button)) return "a button id is missing";
      answer_ = button;
      answerLine_ = next_;
      return {};
    }
    if (action == "browse") {
      browseAnswer_ = hasRest;
      if (hasRest && !AnsiFromUtf8(rest, browsePath_)) return "the path has characters outside code page 1252";
      return {};
    }
    static const char* const kControlActions[] = {"press", "check", "uncheck", "select", "text", "menu"};
    if (std::find(std::begin(kControlActions), std::end(kControlActions), action) == std::end(kControlActions)) {
      return "unknown action";
    }
    // The other actions name a control, some a text after it.
    size_t idEnd = rest.find(' ');
    bool hasText = idEnd != std::string::npos;
    std::string text;
    if (hasText && !AnsiFromUtf8(rest.substr(idEnd + 1), text)) return "the text has characters outside code page 1252";
    int id = 0;
    if (!hasRest || !ParseId(rest.substr(0, idEnd), id)) return "a control id is missing";
    Window* control = nullptr;
    for (Window* child : dialog->children) {
      if (HasId(child) && child->id == id) control = child;
    }
    if (control == nullptr) return "no control " + std::to_string(id);
    if (!control->visible || (control->style & WS_DISABLED) != 0)
      return "control " + std::to_string(id) + " is hidden or disabled";

    if (action == "press" && !hasText) {
      SendMessageA(dialog->handle, WM_COMMAND, MAKELONG(id, BN_CLICKED), reinterpret_cast<LPARAM>(control->handle));
      return {};
    }
    if ((action == "check" || action == "uncheck") && !hasText && control->kind == Kind::CheckBox) {
      SendMessageA(control->handle, BM_SETCHECK, action == "check" ? BST_CHECKED : BST_UNCHECKED, 0);
      NotifyParent(control, BN_CLICKED);
      return {};
    }
    if ((action == "check" || action == "uncheck") && hasText && control->kind == Kind::ListView) {
      for (size_t i = 0; i < control->items.size(); ++i) {
        if (control->items[i].text != text) continue;
        LVITEMA state{};
        state.stateMask = LVIS_STATEIMAGEMASK;
        state.state = INDEXTOSTATEIMAGEMASK(action == "check" ? 2 : 1);
        SendMessageA(control->handle, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&state));
        return {};
      }
      return "list " + std::to_string(id) + " has no item with this text";
    }
    if (action == "select" && hasText && control->kind == Kind::Combo) {
      for (size_t i = 0; i < control->entries.size(); ++i) {
        if (control->entries[i].text != text) continue;
        SendMessageA(control->handle, CB_SETCURSEL, i, 0);
        NotifyParent(control, CBN_SELCHANGE);
        return {};
      }
      return "combo box " + std::to_string(id) + " has no entry with this text";
    }
    if (action == "text" && hasText && (control->kind == Kind::Edit || control->kind == Kind::Static)) {
      settingText_ = true;
      SetWindowTextA(control->handle, text.c_str());
      settingText_ = false;
      return {};
    }
    if (action == "menu" && hasText) return Menu(dialog, control, text);
    return "not an action for control " + std::to_string(id) + " (" + KindName(control->kind) + ")";
  }

  // A right click on the control, then the pick of a command of the menu it opens.
  std::string Menu(Window* dialog, Window* control, const std::string& command) {
    int wanted = 0;
    if (!ParseId(command, wanted)) return "a menu command is missing";
    RECT rect;
    GetWindowRect(control->handle, &rect);
    POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    SetPointer(at);
    menuWanted_ = true;
    menuShown_ = false;
    menuPicked_ = false;
    menuCommand_ = static_cast<UINT>(wanted);
    // The pick arrives as a posted command, delivered before the next line is applied.
    SendMessageA(dialog->handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control->handle), MAKELONG(at.x, at.y));
    menuWanted_ = false;
    if (!menuShown_) return "no menu opened on control " + std::to_string(control->id);
    if (!menuPicked_) return "the menu has no command " + command;
    return {};
  }

  std::vector<std::string> lines_;
  size_t next_ = 0;
  bool loaded_ = false;
  std::map<const Window*, std::string> staticTexts_;  // static controls of the shown dialogs: their texts
  bool settingText_ = false;                          // the script's own text action is being applied
  bool menuWanted_ = false;
  bool menuShown_ = false;
  bool menuPicked_ = false;
  UINT menuCommand_ = 0;
  int answer_ = 0;         // the button an answer line chose for the next message box; 0: none
  size_t answerLine_ = 0;  // the number of that line
  bool browseAnswer_ = false;
  std::string browsePath_;
};

}  // namespace

FrontEnd* MakeScriptFrontEnd() { return new ScriptFrontEnd; }

void RestartScript(FrontEnd& frontEnd) {
  if (auto* script = dynamic_cast<ScriptFrontEnd*>(&frontEnd)) script->Restart();
}

}  // namespace winlayer
