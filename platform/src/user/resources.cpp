// The program's resources: its resource script, the same file a Windows build compiles, which
// the build embeds into the executable as the section ".winrsrc" with the icon files it names in
// ".winrfile"; the layer reads those sections alone from the running executable's file.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "user/elf_section.h"
#include "user/script_lexer.h"
#include "user/ui.h"

namespace winlayer {

const ResourceScript& ProgramResources() {
  static const ResourceScript resources = [] {
    ResourceScript script;
    std::string error;
    // The section: the script, then each embedded header as a zero byte, its name, a zero byte
    // and its text; a zero byte ends it.
    constexpr char image[] = "/proc/self/exe";
    std::vector<std::string> pieces = Split(ElfSection(image, ".winrsrc"), '\0');
    std::string text = pieces.empty() ? "" : pieces[0];
    Headers headers;
    for (size_t i = 1; i + 1 < pieces.size(); i += 2) headers[pieces[i]] = pieces[i + 1];
    if (!text.empty() && !ParseResourceScript(text, headers, script, error)) {
      std::fprintf(stderr, "winlayer: the program's resource script: %s\n", error.c_str());
    }
    const std::map<std::string, std::string> files = EmbeddedFiles(ElfSection(image, ".winrfile"));
    for (ResourceEntry& entry : script.files) {
      auto found = files.find(entry.file);
      if (found != files.end()) entry.bytes = found->second;
    }
    return script;
  }();
  return resources;
}

std::string ResourceName(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return std::to_string(reinterpret_cast<uintptr_t>(name));
  return name != nullptr ? name : "";
}

}  // namespace winlayer
