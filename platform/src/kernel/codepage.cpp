// Code page 1252, the layer's ANSI code page, to and from UTF-16 and UTF-8.
#include "kernel/layer.h"

namespace {

// Bytes 0x80 to 0x9F; the rest of the code page equals Latin-1. The five bytes the code page
// leaves undefined map to the C1 control characters of the same value, as Windows maps them.
constexpr WCHAR kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

WCHAR WideOf(unsigned char byte) { return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte; }

// The byte for a character, or -1 when code page 1252 cannot hold it.
int ByteOf(WCHAR wide) {
  if (wide < 0x80 || (wide >= 0xA0 && wide <= 0xFF)) return wide;
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == wide) return 0x80 + i;
  return -1;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Decodes the UTF-8 sequence at text[at] and moves past it; false for a malformed, overlong or
// surrogate sequence, which no UTF-8 encoder writes.
bool NextUtf8(const std::string& text, size_t& at, char32_t& c) {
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
  constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
  at += size_t(extra) + 1;
  return true;
}

bool IsAnsiCodePage(UINT codePage) { return codePage == CP_ACP || codePage == 1252; }

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

namespace winlayer {

std::string Utf8FromAnsi(const std::string& ansi) {
  std::string utf8;
  for (const char byte : ansi) AppendUtf8(utf8, WideOf(static_cast<unsigned char>(byte)));
  return utf8;
}

bool AnsiFromUtf8(const std::string& utf8, std::string& ansi) {
  ansi.clear();
  for (size_t at = 0; at < utf8.size();) {
    char32_t c;
    if (!NextUtf8(utf8, at, c)) return false;
    const int byte = c <= 0xFFFF ? ByteOf(WCHAR(c)) : -1;
    if (byte < 0) return false;
    ansi += char(byte);
  }
  return true;
}

bool WindowsNameOf(const std::string& hostName, std::string& windowsName) {
  windowsName.clear();
  bool reached = true;
  for (size_t at = 0; at < hostName.size();) {
    char32_t c;
    if (!NextUtf8(hostName, at, c)) {
      windowsName = hostName;
      return true;
    }
    const int byte = c <= 0xFFFF ? ByteOf(WCHAR(c)) : -1;
    reached = reached && byte >= 0;
    windowsName += byte >= 0 ? char(byte) : '?';
  }
  return reached;
}

}  // namespace winlayer

WINLAYER_API int WINAPI MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wide, int capacity) {
  if (!IsAnsiCodePage(codePage) || text == nullptr || length == 0 || length < -1 || capacity < 0 ||
      (wide == nullptr && capacity != 0))
    return Fail(ERROR_INVALID_PARAMETER);
  const size_t count = length == -1 ? std::char_traits<char>::length(text) + 1 : size_t(length);
  if (capacity == 0) return int(count);
  if (size_t(capacity) < count) return Fail(ERROR_INSUFFICIENT_BUFFER);
  for (size_t i = 0; i < count; ++i) wide[i] = WideOf(static_cast<unsigned char>(text[i]));
  return int(count);
}

WINLAYER_API int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int length, LPSTR text, int capacity,
                                            LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!IsAnsiCodePage(codePage) || wide == nullptr || length == 0 || length < -1 || capacity < 0 ||
      (text == nullptr && capacity != 0))
    return Fail(ERROR_INVALID_PARAMETER);
  const size_t count = length == -1 ? std::char_traits<WCHAR>::length(wide) + 1 : size_t(length);
  if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
  if (capacity != 0 && size_t(capacity) < count) return Fail(ERROR_INSUFFICIENT_BUFFER);
  for (size_t i = 0; i < count; ++i) {
    int byte = ByteOf(wide[i]);
    if (byte < 0) {
      byte = static_cast<unsigned char>(defaultChar != nullptr ? *defaultChar : '?');
      if (usedDefaultChar != nullptr) *usedDefaultChar = TRUE;
    }
    if (capacity != 0) text[i] = char(byte);
  }
  return int(count);
}
