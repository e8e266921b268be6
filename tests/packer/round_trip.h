// Shared fixture: archives built by the writer, read back through the engine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "packer/packer.h"
#include "temp_folder.h"

namespace packer_test {

struct TestEntry {
  std::string name;  // archive name (code page 1252, backslashes)
  std::vector<uint8_t> data;
  bool directory = false;
};

using TempDir = fixture::TempFolder;

// Writes the entries into an archive file; returns the first result that is not PackOk.
int WriteArchive(const std::filesystem::path& file, const std::vector<TestEntry>& entries,
                 const packer::PackOptions& options);

struct Extracted {
  int result = -100;
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> data;
};

// Every entry of the archive into memory through ExtractArchive.
Extracted ExtractAll(const std::filesystem::path& file);

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed);
std::vector<uint8_t> TextBytes(size_t size, uint32_t seed);  // English-like words and lines
std::vector<uint8_t> ReadHostFile(const std::filesystem::path& file);

}  // namespace packer_test
