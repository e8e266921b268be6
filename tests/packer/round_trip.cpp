/*
 * Helpers for the packer round-trip tests: WriteArchive packs entries with packer::ArchiveWriter,
 * ExtractAll reads every entry back into memory through ExtractArchive and a collecting callback,
 * and seeded mt19937 generators give the same bytes for the same seed. ReadHostFile loads a host
 * file whole.
 */
#include "round_trip.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "engine/extract.h"

namespace packer_test {

int WriteArchive(const std::filesystem::path& file, const std::vector<TestEntry>& entries,
                 const packer::PackOptions& options) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return packer::PackWriteFailed;
  packer::ArchiveWriter writer(out, options);
  int result = writer.WriteMainHeader();
  for (const TestEntry& entry : entries) {
    if (result != packer::PackOk) break;
    // 0x10 and 0x20 are the DOS directory and archive attribute bits.
    const packer::EntryInfo info{entry.name, entry.directory ? 0x10u : 0x20u, 0x5A8F6000};
    result = entry.directory ? writer.AddDirectory(info) : writer.AddFile(info, entry.data.data(), entry.data.size());
  }
  // A failed close counts only when nothing failed before, so the first error is the one returned.
  if (std::fclose(out) != 0 && result == packer::PackOk) result = packer::PackWriteFailed;
  return result;
}

namespace {

int CollectEntry(char* name, const uint8_t* data, uint32_t size, void* userParam) {
  auto* extracted = static_cast<Extracted*>(userParam);
  // A null data pointer announces an entry: its name and an empty buffer are recorded before the
  // data call fills it; each data call replaces the last buffer.
  if (data == nullptr) {
    extracted->names.emplace_back(name);
    extracted->data.emplace_back();
    name[0] = 1;  // into memory
  } else {
    extracted->data.back().assign(data, data + size);
  }
  return 0;
}

}  // namespace

Extracted ExtractAll(const std::filesystem::path& file) {
  Extracted extracted;
  extracted.result = ExtractArchive(file.c_str(), CollectEntry, &extracted);
  return extracted;
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(size);
  // Keeps the low 8 bits of each 32-bit draw.
  for (uint8_t& b : bytes) b = uint8_t(generator());
  return bytes;
}

std::vector<uint8_t> TextBytes(size_t size, uint32_t seed) {
  static const char* const words[] = {
      "the",     "archive", "entry",    "window",   "of",      "a",       "match",   "distance", "length", "code",
      "table",   "block",   "setup",    "installs", "product", "folder",  "and",     "is",       "to",     "with",
      "Licence", "GNU",     "software", "free",     "copy",    "version", "program", "you",      "may",    "not"};
  std::mt19937 generator(seed);
  std::vector<uint8_t> text;
  size_t column = 0;
  while (text.size() < size) {
    const std::string word = words[generator() % std::size(words)];
    text.insert(text.end(), word.begin(), word.end());
    column += word.size() + 1;
    // Once a line passes 70 columns the word's space becomes a newline and the count restarts.
    text.push_back(column > 70 ? '\n' : ' ');
    if (column > 70) column = 0;
  }
  // Trims the final word so the result is exactly size bytes.
  text.resize(size);
  return text;
}

std::vector<uint8_t> ReadHostFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace packer_test
