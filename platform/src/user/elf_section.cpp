/*
 * Locates one named section of a 64-bit ELF file, and splits a section of name, length and bytes
 * records into a map. ElfSection seeks to the end once to learn the file's size, then makes every
 * read through one checked reader, so no header field can send it outside the file. EmbeddedFiles
 * works only on the string it is given.
 */
#include "user/elf_section.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>

namespace winlayer {

std::string ElfSection(const char* path, const char* name) {
  std::ifstream file(path, std::ios::binary);
  file.seekg(0, std::ios::end);
  // A file that failed to open gets size 0, so every later read fails and the result is empty.
  const uint64_t fileSize = file ? static_cast<uint64_t>(file.tellg()) : 0;
  // Reads size bytes at offset, all of them inside the file.
  auto readAt = [&](uint64_t offset, void* into, uint64_t size) {
    // Written as a subtraction rather than offset + size > fileSize, so a huge size from a damaged
    // header cannot wrap around.
    if (offset > fileSize || fileSize - offset < size) return false;
    // Clears the end-of-file flag left by the seek to the end or by a short read; while it is set,
    // later seeks and reads do nothing.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
    return file.gcount() == static_cast<std::streamsize>(size);
  };
  Elf64_Ehdr header;
  if (!readAt(0, &header, sizeof header)) return {};
  // Requiring e_shentsize to equal the struct's size lets header i be read at e_shoff + i *
  // sizeof(Elf64_Shdr).
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return {};
  }
  auto sectionAt = [&](size_t index, Elf64_Shdr& section) {
    return readAt(header.e_shoff + index * sizeof(Elf64_Shdr), &section, sizeof section) &&
           section.sh_offset <= fileSize && fileSize - section.sh_offset >= section.sh_size;
  };
  Elf64_Shdr names;
  if (!sectionAt(header.e_shstrndx, names)) return {};
  std::string nameTable(names.sh_size, '\0');
  if (!readAt(names.sh_offset, nameTable.data(), names.sh_size)) return {};
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!sectionAt(i, section) || section.sh_name >= nameTable.size()) continue;
    const char* sectionName = nameTable.data() + section.sh_name;
    size_t room = nameTable.size() - section.sh_name;
    // A strnlen equal to room means the name has no terminator before the table ends, and strcmp
    // would read past it, so the section is skipped.
    if (strnlen(sectionName, room) == room || std::strcmp(sectionName, name) != 0) continue;
    // SHT_NOBITS sections occupy no bytes in the file.
    if (section.sh_type == SHT_NOBITS) return {};
    std::string contents(section.sh_size, '\0');
    if (!readAt(section.sh_offset, contents.data(), section.sh_size)) return {};
    return contents;
  }
  return {};
}

std::map<std::string, std::string> EmbeddedFiles(const std::string& section) {
  std::map<std::string, std::string> files;
  size_t at = 0;
  while (at < section.size()) {
    size_t nameEnd = section.find('\0', at);
    if (nameEnd == std::string::npos || nameEnd == at) break;
    size_t lengthEnd = section.find('\0', nameEnd + 1);
    if (lengthEnd == std::string::npos) break;
    std::string digits = section.substr(nameEnd + 1, lengthEnd - nameEnd - 1);
    // At most 9 digits keeps the value below 10^9, so stoul neither throws nor overflows.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) break;
    size_t length = std::stoul(digits);
    if (section.size() - (lengthEnd + 1) < length) break;
    files[section.substr(at, nameEnd - at)] = section.substr(lengthEnd + 1, length);
    // For example, with "a\0" "3\0" "xyz": nameEnd is 1 and lengthEnd is 3, three bytes remain,
    // file "a" is "xyz", and at becomes 7, which ends the loop.
    at = lengthEnd + 1 + length;
  }
  return files;
}

}  // namespace winlayer
