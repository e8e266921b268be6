// Code page 1252, the layer's ANSI code page, to and from UTF-16.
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

bool IsAnsiCodePage(UINT codePage) { return codePage == CP_ACP || codePage == 1252; }

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

WINLAYER_API int WINAPI MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wide,
                                            int capacity) {
  if (!IsAnsiCodePage(codePage) || text == nullptr || length == 0 || length < -1 || capacity < 0 ||
      (wide == nullptr && capacity != 0))
    return Fail(ERROR_INVALID_PARAMETER);
  const size_t count = length == -1 ? std::char_traits<char>::length(text) + 1 : size_t(length);
  if (capacity == 0) return int(count);
  if (size_t(capacity) < count) return Fail(ERROR_INSUFFICIENT_BUFFER);
  for (size_t i = 0; i < count; ++i) wide[i] = WideOf(static_cast<unsigned char>(text[i]));
  return int(count);
}

WINLAYER_API int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int length, LPSTR text,
                                            int capacity, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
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
