// Code page 1252, the layer's ANSI code page, to and from UTF-16 and UTF-8.
#include "format/codepage.h"
#include "kernel/layer.h"

namespace {

WCHAR WideOf(unsigned char byte) { return WCHAR(format::Cp1252Character(byte)); }

bool IsAnsiCodePage(UINT codePage) { return codePage == CP_ACP || codePage == 1252; }

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

namespace winlayer {

std::string Utf8FromAnsi(const std::string& ansi) { return format::Cp1252ToUtf8(ansi); }

bool AnsiFromUtf8(const std::string& utf8, std::string& ansi) { return format::Utf8ToCp1252(utf8, ansi); }

bool WindowsNameOf(const std::string& hostName, std::string& windowsName) {
  windowsName.clear();
  bool reached = true;
  for (size_t at = 0; at < hostName.size();) {
    char32_t c;
    if (!format::NextUtf8(hostName, at, c)) {
      windowsName = hostName;
      return true;
    }
    const int byte = format::Cp1252Byte(c);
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
    int byte = format::Cp1252Byte(wide[i]);
    if (byte < 0) {
      byte = static_cast<unsigned char>(defaultChar != nullptr ? *defaultChar : '?');
      if (usedDefaultChar != nullptr) *usedDefaultChar = TRUE;
    }
    if (capacity != 0) text[i] = char(byte);
  }
  return int(count);
}
