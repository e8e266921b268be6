// The folder browser: a tree of the prefix's drives and their folders, opened at the initial
// selection, answering the chosen folder as a Windows path. Folders are read when their branch
// is first opened; a folder whose name code page 1252 cannot hold cannot be named by the program
// and is left out.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Tree.H>

#include <algorithm>
#include <memory>

#include "format/codepage.h"
#include "frontends/window/window.h"

namespace winlayer::window {

namespace {

constexpr int kWidth = 340, kHeight = 380, kMargin = 11;
constexpr int kButtonWidth = 75, kButtonHeight = 23;

// Labels for FLTK, which reads @ as a symbol.
std::string TreeLabel(const std::string& ansi) {
  std::string out;
  for (char c : Shown(ansi)) {
    if (c == '@') out += c;
    out += c;
  }
  return out;
}

class FolderTree : public Fl_Tree {
 public:
  using Fl_Tree::Fl_Tree;
  // Enter and Esc belong to the browser's buttons; a double click opens or closes a folder.
  int handle(int event) override {
    if (event == FL_KEYBOARD &&
        (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter || Fl::event_key() == FL_Escape))
      return 0;
    const int used = Fl_Tree::handle(event);
    if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE && Fl::event_clicks() != 0) {
      if (Fl_Tree_Item* item = find_clicked(); item != nullptr && item->has_children()) {
        if (item->is_open())
          close(item);
        else
          open(item);
      }
    }
    return used;
  }
};

class Browser : public Fl_Double_Window {
 public:
  Browser() : Fl_Double_Window(kWidth, kHeight) {
    const Font font = FontOf("MS Sans Serif", PixelsFromPoints(8));
    color(kFace);
    copy_label("Browse for Folder");
    xclass("winlayer");
    callback(Closed, this);
    begin();
    path_ = new Fl_Box(kMargin, kMargin, kWidth - 2 * kMargin, 20);
    path_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    path_->labelfont(font.face);
    path_->labelsize(font.size);
    tree_ = new FolderTree(kMargin, kMargin + 24, kWidth - 2 * kMargin, kHeight - 3 * kMargin - 24 - kButtonHeight);
    tree_->showroot(0);
    tree_->selectmode(FL_TREE_SELECT_SINGLE);
    tree_->item_labelfont(font.face);
    tree_->item_labelsize(font.size);
    tree_->selection_color(kSelection);
    tree_->callback(TreeChanged, this);
    MakeButton(kWidth - 2 * kButtonWidth - 6 - kMargin, "OK", Accept);
    MakeButton(kWidth - kButtonWidth - kMargin, "Cancel", Cancel);
    end();
    for (const std::string& root : BrowsableFolders("")) AddItem(tree_->root(), root.substr(0, 2), root);
  }

  // Opens the branches down to a Windows path and selects the deepest folder of it found.
  void Select(const std::string& windowsPath) {
    Fl_Tree_Item* at = tree_->root();
    Fl_Tree_Item* deepest = nullptr;
    size_t start = 0;
    while (start < windowsPath.size()) {
      size_t end = windowsPath.find('\\', start);
      if (end == std::string::npos) end = windowsPath.size();
      const std::string part = windowsPath.substr(start, end - start);
      start = end + 1;
      if (part.empty()) continue;
      Fill(at);
      Fl_Tree_Item* next = nullptr;
      for (int i = 0; i < at->children() && next == nullptr; ++i) {
        if (format::CompareCp1252NoCase(NameOf(at->child(i)), part) == 0) next = at->child(i);
      }
      if (next == nullptr) break;
      if (deepest != nullptr) tree_->open(deepest, 0);
      deepest = at = next;
    }
    if (deepest == nullptr) deepest = tree_->root()->has_children() ? tree_->root()->child(0) : nullptr;
    if (deepest == nullptr) return;
    tree_->select_only(deepest, 0);
    tree_->set_item_focus(deepest);
    tree_->show_item_middle(deepest);
    Show(deepest);
  }

  // Runs the browser until the person chooses; true with the chosen path.
  bool Run(std::string& picked) {
    show();
    tree_->take_focus();
    while (answer_ == 0 && shown()) {
      if (WaitForInput()) RunSentMessages();
    }
    hide();
    Fl::flush();
    if (answer_ != IDOK || tree_->first_selected_item() == nullptr) return false;
    picked = PathOf(tree_->first_selected_item());
    return true;
  }

  int handle(int event) override {
    if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
      if (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) {
        if (tree_->first_selected_item() != nullptr) answer_ = IDOK;
        return 1;
      }
      if (Fl::event_key() == FL_Escape) {
        answer_ = IDCANCEL;
        return 1;
      }
    }
    return Fl_Double_Window::handle(event);
  }

 private:
  void MakeButton(int x, const char* label, Fl_Callback* action) {
    auto* button = new Fl_Button(x, kHeight - kMargin - kButtonHeight, kButtonWidth, kButtonHeight, label);
    const Font font = FontOf("MS Sans Serif", PixelsFromPoints(8));
    button->labelfont(font.face);
    button->labelsize(font.size);
    button->color(kFace);
    button->callback(action, this);
  }

  // An item keeps its folder's Windows path; a folder with subfolders gets a placeholder child
  // until it is opened, so that it shows as one that can be opened.
  void AddItem(Fl_Tree_Item* parent, const std::string& name, const std::string& path) {
    Fl_Tree_Item* item = tree_->add(parent, TreeLabel(name).c_str());
    if (item == nullptr) return;
    paths_.push_back(std::make_unique<std::string>(path));
    item->user_data(paths_.back().get());
    if (!BrowsableFolders(ChildPrefix(path)).empty()) tree_->add(item, "");
    tree_->close(item, 0);
  }

  static std::string PathOf(const Fl_Tree_Item* item) {
    const auto* path = static_cast<const std::string*>(item->user_data());
    return path != nullptr ? *path : std::string();
  }

  // The path its subfolders' names follow: a drive's root ends in a separator already.
  static std::string ChildPrefix(const std::string& path) { return path.back() == '\\' ? path : path + "\\"; }

  static std::string NameOf(const Fl_Tree_Item* item) {
    const std::string path = PathOf(item);
    const size_t slash = path.rfind('\\', path.size() - 2);
    return path.size() == 3 && path[1] == ':' ? path.substr(0, 2) : path.substr(slash + 1);
  }

  // Reads a folder's subfolders the first time its branch opens.
  void Fill(Fl_Tree_Item* item) {
    if (item == tree_->root()) return;
    if (item->children() == 1 && item->child(0)->user_data() == nullptr)
      tree_->remove(item->child(0));
    else if (item->children() > 0)
      return;
    const std::string parent = ChildPrefix(PathOf(item));
    for (const std::string& name : BrowsableFolders(parent)) AddItem(item, name, parent + name);
  }

  void Show(Fl_Tree_Item* item) {
    path_->copy_label(item != nullptr ? TreeLabel(PathOf(item)).c_str() : "");
    redraw();
  }

  static void TreeChanged(Fl_Widget*, void* self) {
    auto* browser = static_cast<Browser*>(self);
    Fl_Tree_Item* item = browser->tree_->callback_item();
    switch (browser->tree_->callback_reason()) {
      case FL_TREE_REASON_OPENED:
        browser->Fill(item);
        break;
      case FL_TREE_REASON_SELECTED:
        browser->Show(item);
        break;
      default:
        break;
    }
  }

  static void Accept(Fl_Widget*, void* self) {
    auto* browser = static_cast<Browser*>(self);
    if (browser->tree_->first_selected_item() != nullptr) browser->answer_ = IDOK;
  }
  static void Cancel(Fl_Widget*, void* self) { static_cast<Browser*>(self)->answer_ = IDCANCEL; }
  static void Closed(Fl_Widget*, void* self) { static_cast<Browser*>(self)->answer_ = IDCANCEL; }

  Fl_Box* path_;
  FolderTree* tree_;
  std::vector<std::unique_ptr<std::string>> paths_;
  int answer_ = 0;
};

}  // namespace

bool RunFolderBrowser(DialogWindow* owner, const std::string& initial, std::string& picked) {
  Browser browser;
  browser.set_modal();
  PlaceOver(&browser, owner);
  browser.Select(initial);
  return browser.Run(picked);
}

}  // namespace winlayer::window
