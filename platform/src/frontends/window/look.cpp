// The look of Windows' standard controls: the standard scheme's colours, two-pixel 3-D edges,
// the dotted focus rectangle, check boxes and push buttons; the fonts that stand for Windows'
// fonts, and labels with their mnemonics.
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cctype>
#include <map>

#include "frontends/window/window.h"

namespace winlayer::window {

const Fl_Color kFace = fl_rgb_color(212, 208, 200);
const Fl_Color kHighlightEdge = fl_rgb_color(255, 255, 255);
const Fl_Color kShadow = fl_rgb_color(128, 128, 128);
const Fl_Color kDarkShadow = fl_rgb_color(64, 64, 64);
const Fl_Color kField = fl_rgb_color(255, 255, 255);
const Fl_Color kText = fl_rgb_color(0, 0, 0);
const Fl_Color kSelection = fl_rgb_color(10, 36, 106);
const Fl_Color kSelectionText = fl_rgb_color(255, 255, 255);
const Fl_Color kGrayText = fl_rgb_color(128, 128, 128);

namespace {

// One edge: top and left lines in one colour, bottom and right in another.
void Edge(int x, int y, int w, int h, Fl_Color topLeft, Fl_Color bottomRight) {
  fl_color(topLeft);
  fl_xyline(x, y, x + w - 2);
  fl_yxline(x, y, y + h - 2);
  fl_color(bottomRight);
  fl_xyline(x, y + h - 1, x + w - 1);
  fl_yxline(x + w - 1, y, y + h - 1);
}

// Windows' faces as fontconfig families of the same metrics where one is installed; fontconfig
// substitutes the nearest family for a missing one.
struct FaceFamily {
  const char* face;
  const char* family;
};
constexpr FaceFamily kFamilies[] = {
    {"MS Sans Serif", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},
    {"MS Shell Dlg 2", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"Helv", "Liberation Sans"},
    {"MS Serif", "Liberation Serif"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
};

bool SameFace(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace

void RaisedEdge(int x, int y, int w, int h) {
  Edge(x, y, w, h, kHighlightEdge, kDarkShadow);
  Edge(x + 1, y + 1, w - 2, h - 2, kFace, kShadow);
}

void SunkenEdge(int x, int y, int w, int h) {
  Edge(x, y, w, h, kShadow, kHighlightEdge);
  Edge(x + 1, y + 1, w - 2, h - 2, kDarkShadow, kFace);
}

void FocusRect(int x, int y, int w, int h) {
  fl_color(kText);
  for (int i = x; i < x + w; i += 2) {
    fl_point(i, y);
    fl_point(i, y + h - 1);
  }
  for (int j = y; j < y + h; j += 2) {
    fl_point(x, j);
    fl_point(x + w - 1, j);
  }
}

void CheckBoxImage(int x, int y, bool checked, bool enabled) {
  fl_color(enabled ? kField : kFace);
  fl_rectf(x + 2, y + 2, 9, 9);
  SunkenEdge(x, y, 13, 13);
  if (!checked) return;
  // The check mark: three pixels thick, from the left middle down and up to the right.
  fl_color(enabled ? kText : kGrayText);
  for (int i = 0; i < 7; ++i) {
    int top = i < 3 ? y + 5 + i : y + 9 - i;
    fl_yxline(x + 3 + i, top, top + 2);
  }
}

void PushButtonFace(int x, int y, int w, int h, const std::string& label, bool pressed, bool isDefault, bool focused,
                    bool enabled) {
  fl_color(kFace);
  fl_rectf(x, y, w, h);
  if (isDefault) {
    // The default button's black frame, inside which the button is drawn.
    fl_color(kText);
    fl_rect(x, y, w, h);
    ++x, ++y, w -= 2, h -= 2;
  }
  if (pressed) {
    fl_color(kShadow);
    fl_rect(x, y, w, h);
  } else {
    RaisedEdge(x, y, w, h);
  }
  int shift = pressed ? 1 : 0;
  fl_color(enabled ? kText : kGrayText);
  DrawLabel(label, x + 2 + shift, y + 2 + shift, w - 4, h - 4, FL_ALIGN_CENTER);
  if (focused) FocusRect(x + 3, y + 3, w - 6, h - 6);
}

int PixelsFromPoints(int points) { return (points * 96 + 36) / 72; }

Font FontOf(const std::string& face, int pixels, bool bold, bool italic) {
  static std::map<std::string, Fl_Font> registered;
  const char* family = face.empty() ? "Liberation Sans" : face.c_str();
  for (const FaceFamily& known : kFamilies) {
    if (SameFace(face, known.face)) family = known.family;
  }
  // FLTK's font names start with the style: ' ' plain, 'B' bold, 'I' italic, 'P' both.
  std::string name = std::string(1, bold ? (italic ? 'P' : 'B') : (italic ? 'I' : ' ')) + family;
  auto found = registered.find(name);
  if (found == registered.end()) {
    found = registered.emplace(name, static_cast<Fl_Font>(FL_FREE_FONT + registered.size())).first;
    Fl::set_font(found->second, found->first.c_str());  // FLTK keeps the name's address: the map's key stays put
  }
  return {found->second, pixels > 0 ? pixels : PixelsFromPoints(8)};
}

Font FontOf(const Window* window) {
  LOGFONTA description;
  if (window == nullptr || !FontDescription(window->font, description))
    return FontOf("MS Sans Serif", PixelsFromPoints(8));
  // A negative height is the characters' height, a positive one the cell's, which adds the
  // internal leading of about an eighth.
  int pixels = description.lfHeight < 0 ? -description.lfHeight : description.lfHeight * 7 / 8;
  return FontOf(description.lfFaceName, pixels, description.lfWeight > (FW_NORMAL + FW_BOLD) / 2,
                description.lfItalic != 0);
}

std::string Shown(const std::string& ansi) { return Utf8FromAnsi(ansi); }

void DrawLabel(const std::string& ansi, int x, int y, int w, int h, Fl_Align align) {
  const char saved = fl_draw_shortcut;
  fl_draw_shortcut = 1;
  fl_draw(Shown(ansi).c_str(), x, y, w, h, align, nullptr, 0);
  fl_draw_shortcut = saved;
}

char MnemonicOf(const std::string& ansi) {
  for (size_t i = 0; i + 1 < ansi.size(); ++i) {
    if (ansi[i] != '&') continue;
    if (ansi[i + 1] != '&') return static_cast<char>(std::tolower(static_cast<unsigned char>(ansi[i + 1])));
    ++i;
  }
  return 0;
}

}  // namespace winlayer::window
