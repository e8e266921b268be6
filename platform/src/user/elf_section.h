// The sections the build embeds into a program's 64-bit ELF image, read from the image's file.
#pragma once

#include <map>
#include <string>

namespace winlayer {

// The contents of the named section of the 64-bit ELF image in the file, empty when it has none.
// Only the file header, the section headers, their names and the section itself are read: what
// follows the image (an installer's payload, perhaps hundreds of megabytes) is never touched.
std::string ElfSection(const char* path, const char* name);

// The embedded files of the ".winrfile" section: each its name as the script writes it, a zero
// byte, its length in decimal, a zero byte and its bytes. A damaged record ends the reading.
std::map<std::string, std::string> EmbeddedFiles(const std::string& section);

}  // namespace winlayer
