// Entry point of the payload tool: finds the command and hands it its arguments.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "payload.h"

namespace {

// One row of the table that RunCommand searches: name is matched exactly, usage feeds both the
// general usage and the command's own help, and help is printed only for COMMAND --help.
struct Command {
  const char* name;
  payload::CommandFunction run;
  const char* usage;  // the command's arguments
  const char* help;   // what it does, for payload COMMAND --help
};

// Rows are searched in order and the first exact name wins; PrintUsage lists them in this same
// order.
const Command Commands[] = {
    {"make", payload::MakeCommand, "make [--store] [--level 1-5] [--no-solid] DIR OUT",
     "Builds the installer OUT of the product folder DIR in one step: checks DIR as the installer\n"
     "will read it, packs it (as pack) and attaches the archive to the installer found beside\n"
     "this program (as attach). Prints what the installer will show; a name the installer\n"
     "cannot install stops it with exit status 2 before anything is written."},
    {"pack", payload::PackCommand, "pack [--store] [--level 1-5] [--no-solid] DIR OUT",
     "Checks the folder DIR as make does and archives it into OUT: the root's files first,\n"
     "FILE_ID.DIZ first among them, then each folder followed by what it holds, all by name.\n"
     "--store stores every entry, --level chooses 1 (fast) to 5 (small), default 3, and\n"
     "--no-solid compresses each entry on its own."},
    {"attach", payload::AttachCommand, "attach SETUP ARCHIVE OUT",
     "Writes SETUP followed by ARCHIVE as the executable OUT; refuses unless the installer's\n"
     "scan would find ARCHIVE there."},
    {"list", payload::ListCommand, "list ARCHIVE",
     "One line per entry: attributes, size, packed size, ratio, method, CRC, time, name."},
    {"test", payload::TestCommand, "test ARCHIVE",
     "Decodes and verifies every entry, writing nothing; names the first entry that fails."},
    {"extract", payload::ExtractCommand, "extract ARCHIVE DIR",
     "Extracts with folders into DIR; names that would leave DIR or hold a control character\n"
     "are refused, the others extracted."},
    {"uninstaller", payload::UninstallerCommand, "uninstaller DIR",
     "Writes DIR/uninst.exe, the product's uninstaller, described from DIR as the installer\n"
     "reads it: the ID, Group and Class keys and every file name the installation can put\n"
     "into the destination. Refuses a DIR without a usable group. Run it before pack or make."},
};

// Asked for, the usage goes to standard output; after a mistake, to standard error.
void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage:\n");
  for (const Command& command : Commands) std::fprintf(out, "  payload %s\n", command.usage);
  std::fprintf(out, "  payload COMMAND --help\n");
  std::fprintf(out, "  payload --help | --version\n");
}

// Used when no command is given or the command is unknown: the usage goes to standard error and
// the status is ExitUsage (1).
int Usage() {
  PrintUsage(stderr);
  return payload::ExitUsage;
}

// Both the long and the short form ask for help, at the top level and after a command's name.
bool AsksForHelp(const char* word) { return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0; }

int RunCommand(int argc, char** argv) {
  // Only the program name is present, so there is no command word to dispatch on.
  if (argc < 2) return Usage();
  const char* word = argv[1];
  if (AsksForHelp(word)) {
    PrintUsage(stdout);
    return payload::ExitOk;
  }
  if (std::strcmp(word, "--version") == 0) {
    std::printf("payload %s\n", WINSETUP_VERSION);
    return payload::ExitOk;
  }
  for (const Command& command : Commands) {
    if (std::strcmp(word, command.name) != 0) continue;
    // Any later argument that asks for help wins over running the command, wherever it stands. For
    // example, "payload pack DIR --help OUT" prints pack's help and exits with 0.
    for (int at = 2; at < argc; ++at) {
      if (!AsksForHelp(argv[at])) continue;
      std::printf("usage: payload %s\n\n%s\n", command.usage, command.help);
      return payload::ExitOk;
    }
    // The command's argv starts at its first operand. For example, "payload list a.arc" gives argc
    // 1 and argv[0] "a.arc".
    return command.run(argc - 2, argv + 2);
  }
  payload::Report("unknown command '%s'", word);
  return Usage();
}

}  // namespace

// A failure no command foresaw still ends with a message and a status, never an abort; the
// pending output files go with the objects that own them.
int main(int argc, char** argv) {
  // The handlers are set before any command can create a pending file, so an interrupt at any
  // point removes it.
  payload::RemovePendingFilesOnSignals();
  try {
    return RunCommand(argc, argv);
  } catch (const std::bad_alloc&) {
    payload::Report("out of memory");
    return payload::ExitNoMemory;
  } catch (const std::exception& failure) {
    // Any other exception ends the run with ExitIoError (6), after its text is printed.
    payload::Report("%s", failure.what());
    return payload::ExitIoError;
  }
}
