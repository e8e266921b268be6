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
};

int Usage() {
  std::fprintf(stderr, "usage:\n");
  for (const Command& command : Commands) std::fprintf(stderr, "  payload %s\n", command.usage);
  return payload::ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const Command& command : Commands)
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
  payload::Report("unknown command '%s'", argv[1]);
  return Usage();
}
