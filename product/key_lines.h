// Texts of "KEY=VALUE" lines in code page 1252, ended by CR LF or LF: the uninstaller's product
// description and the installation record are written so. A line of any other kind is passed
// over; nothing read is trusted, so every value is cut to its field and every name checked by
// whoever uses it.
#pragma once

#include <cstddef>

inline constexpr char GroupLine[] = "Group=";
inline constexpr char FileLine[] = "File=";

// A value a text may give: the line's key, and the field its value is copied into.
struct KeyField {
  const char* key;
  char* value;
  size_t capacity;
};

// Bytes that hold the names of a text of this length: never more than the text, and an end.
constexpr size_t NamesCapacity(size_t textLength) { return textLength + 2; }

// Reads the lines of text: a line that starts with a field's key sets that field, cut to its
// capacity; a FileLine with a value appends the value to names, zero-terminated. The names end
// with an empty one; names has NamesCapacity(strlen(text)) bytes.
void ReadKeyLines(const char* text, const KeyField* fields, size_t fieldCount, char* names);
