// Entry point of the payload tool: finds the command and hands it its arguments.
#include <cstdio>
#include <cstring>

#include "payload.h"

namespace {

struct Command {
  const char* name;
  payload::CommandFunction run;
  const char* usage;
};

const Command Commands[] = {
    {"list", payload::ListCommand, "list ARCHIVE           one line per entry"},
    {"test", payload::TestCommand, "test ARCHIVE           decode and verify every entry"},
    {"extract", payload::ExtractCommand, "extract ARCHIVE DIR    extract with folders into DIR"},
    {"pack", payload::PackCommand, "pack [--store] [--level 1-5] [--no-solid] DIR OUT   archive DIR"},
    {"attach", payload::AttachCommand, "attach SETUP ARCHIVE OUT   SETUP followed by ARCHIVE, executable"},
    {"uninstaller", payload::UninstallerCommand, "uninstaller DIR        write DIR/uninst.exe, the product's uninstaller"},
};

// Asked for, the usage goes to standard output; after a mistake, to standard error.
void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage:\n");
  for (const Command& command : Commands) std::fprintf(out, "  payload %s\n", command.usage);
  std::fprintf(out, "  payload --help | --version\n");
}

int Usage() {
  PrintUsage(stderr);
  return payload::ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const char* word = argv[1];
  if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
    PrintUsage(stdout);
    return payload::ExitOk;
  }
  if (std::strcmp(word, "--version") == 0) {
    std::printf("payload %s\n", WINSETUP_VERSION);
    return payload::ExitOk;
  }
  for (const Command& command : Commands)
    if (std::strcmp(word, command.name) == 0) return command.run(argc - 2, argv + 2);
  payload::Report("unknown command '%s'", word);
  return Usage();
}
