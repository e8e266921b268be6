// The system's texts for its error codes, in English as Windows gives them.
#include <cstdlib>
#include <cstring>

#include "kernel/layer.h"

namespace {

// A system error code paired with its English text, which ends in CR LF as Windows' texts do.
struct SystemText {
  DWORD code;
  const char* text;
};

// SystemTextOf searches these rows in order; a code with no row makes FormatMessageA fail with
// ERROR_MR_MID_NOT_FOUND.
constexpr SystemText kSystemTexts[] = {
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command.\r\n"},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device.\r\n"},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created.\r\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
};

const char* SystemTextOf(DWORD code) {
  for (const SystemText& row : kSystemTexts)
    if (row.code == code) return row.text;
  return nullptr;
}

}  // namespace

WINLAYER_API DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                                         va_list*) {
  // Only system texts are served, and insert arguments are ignored. Any other source flag is
  // refused, as is a missing FORMAT_MESSAGE_FROM_SYSTEM. A null buffer is refused even when
  // allocating, since the block's address is stored through it.
  if ((flags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) !=
          FORMAT_MESSAGE_FROM_SYSTEM ||
      buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* text = SystemTextOf(messageId);
  if (text == nullptr) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const size_t length = std::strlen(text);
  char* out = buffer;
  // Here buffer is really an LPSTR* that receives a calloc'd block, freed with LocalFree. For
  // example, size 0 with "Access is denied.\r\n" (19 characters) gives a 20-byte block.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // size is then the least the block must hold.
    out = static_cast<char*>(std::calloc(length + 1 > size ? length + 1 : size, 1));
    if (out == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    *reinterpret_cast<LPSTR*>(buffer) = out;
  } else if (size < length + 1) {
    // The caller's size must count the terminator: a 19-character text needs 20.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, text, length + 1);
  // The count leaves out the terminating zero.
  return DWORD(length);
}

// Frees the blocks FormatMessageA allocated with calloc, and always returns null, the success
// value.
WINLAYER_API HLOCAL WINAPI LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
