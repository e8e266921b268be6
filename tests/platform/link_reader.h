// Shortcuts as the standard readers see them: lnkinfo (liblnk-utils) and exiftool, each printing
// one "LABEL : VALUE" line a field.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>

#include "process.h"

// What the reader prints for the file; empty when it cannot run.
inline std::string ReaderOutput(const std::string& command, const std::filesystem::path& file) {
  return fixture::ShellOutput(command + " '" + file.string() + "'");
}

// The value behind "LABEL:" on a line of a reader's output, blanks allowed around the label.
inline std::string ReaderField(const std::string& output, const std::string& label) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, label.size(), label) != 0) continue;
    const size_t colon = line.find(':', start + label.size());
    if (colon == std::string::npos || line.find_first_not_of(" \t", start + label.size()) != colon) continue;
    const size_t value = line.find_first_not_of(' ', colon + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}
