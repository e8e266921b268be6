// The payload tool: builds and inspects installer payloads. Each command is one file; payload.cpp
// dispatches to them by name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "format/codepage.h"
#include "packer/packer.h"

namespace payload {

enum ExitStatus : int {
  ExitOk = 0,
  ExitUsage = 1,
  ExitNoArchive = 2,
  ExitFolderRefused = 2,  // pack and make: the folder fails its check; nothing is written
  ExitDamaged = 3,
  ExitNoMemory = 4,
  ExitCreateFailed = 5,
  ExitIoError = 6,
  ExitUnsafe = 7,  // some entries were refused as unsafe; the others were extracted
};

// A command gets the arguments after its name and returns the exit status.
using CommandFunction = int (*)(int argc, char** argv);
int ListCommand(int argc, char** argv);
int TestCommand(int argc, char** argv);
int ExtractCommand(int argc, char** argv);
int PackCommand(int argc, char** argv);
int AttachCommand(int argc, char** argv);
int MakeCommand(int argc, char** argv);
int UninstallerCommand(int argc, char** argv);

// ---- Building a payload from a product's folder (pack, make) ----

constexpr std::time_t NoLatestTime = std::numeric_limits<std::time_t>::max();

// One file or folder of a product's folder.
struct Source {
  std::filesystem::path path;  // on the host
  std::string shown;           // the path below the folder as the host names it, for messages
  std::string name;            // in the archive: code page 1252, backslashes; empty when it has none
  bool directory;
  uint64_t size;
  packer::EntryInfo info;
};

// The options and the two operands of pack and make: [--store] [--level N] [--no-solid] DIR OUT.
// ExitOk, or ExitUsage after a message that names the mistake.
struct FolderArguments {
  packer::PackOptions options;
  std::filesystem::path folder;
  std::filesystem::path target;
  std::time_t latestTime = NoLatestTime;  // SOURCE_DATE_EPOCH, when set: the latest time recorded
};
int ReadFolderArguments(const char* command, int argc, char** argv, FolderArguments& arguments);

// Reads the folder into sources in archive order, leaving out target (the output file, which
// may lie inside it): the root's files first, FILE_ID.DIZ first among them, then each folder
// followed by what it holds, all by name. An edition's file thus comes after a root file of the
// same name and, installed flat, takes its place. Times later than latestTime are recorded as
// latestTime, so that the same folder gives the same archive whenever its files were touched.
int ReadProductFolder(const std::filesystem::path& folder, const std::filesystem::path& target,
                      std::vector<Source>& sources, std::time_t latestTime = NoLatestTime);

// Checks the folder as the installer will read its payload and prints what the installer will
// show on standard output; warnings go to standard error. ExitOk, or ExitFolderRefused after
// naming each name the installer or Windows would refuse.
int CheckProductFolder(const std::filesystem::path& folder, const std::vector<Source>& sources);

// Why Windows or the installer refuse a single name (code page 1252), naming what spoils it;
// empty for a plain name.
std::string NameRefusal(const std::string& name);
// Why a group leaves the installer without a destination, shortcuts and uninstall entry, with
// what to do about it; empty when the group is a folder name. fromGroupKey: an .INF file gave it
// in Group=, rather than FILE_ID.DIZ's first line.
std::string GroupRefusal(const std::string& group, bool fromGroupKey);

// Writes the sources as an archive to out.
int WritePayload(std::FILE* out, const std::vector<Source>& sources, const packer::PackOptions& options);

// Writes SETUP followed by ARCHIVE as the executable target, refusing what the installer's scan
// would not find.
int AttachArchive(const char* setupPath, const char* archivePath, const char* target);

// A program that payloads are attached to. Installed, it lies in the prefix's lib/winsetup/,
// beside the tool's bin/; in a build tree, in the folder of its module beside tools/.
struct Stub {
  const char* file;         // its file name
  const char* buildFolder;  // its module's folder in the build tree
};
constexpr Stub SetupStub{"setup", "setup"};
constexpr Stub UninstallerStub{"uninstaller", "uninstall"};

// The stub's path as found from where this program lies; empty, after a message naming the
// places tried, when it is in none.
std::string FindStub(const Stub& stub);

// Archive names are code page 1252; the host's are UTF-8.
using format::Cp1252ToUtf8;
using format::Utf8ToCp1252;

// Writes "payload: " and the message, and a line end, to standard error; every control character
// in it is written as \xNN (format::VisibleUtf8), as the installer's script front end writes it,
// so that no name or text of a payload reaches the terminal as a control sequence.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the message and a line end to standard output, made visible as by Report.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The last line of a command that wrote a file: what it wrote and its size.
void PrintWritten(const std::string& path);

// The exit status for a result of the engine, with a message that names the archive and, where
// there is one, the entry.
int ReportResult(int result, const char* archive, const std::string& entry);
// The same for a walk of the headers alone (ListArchive), after whose last entry read the file
// may end inside a block.
int ReportListResult(int result, const char* archive, const std::string& lastEntry);

// ExitOk when the archive file can be opened for reading; otherwise ExitIoError, after a message.
int CheckReadable(const char* archive);

// The whole content of a regular file, no more than the size it has when opened: nullptr, or the
// reason it cannot be read (the host's error, not a regular file, a size that changed meanwhile).
const char* ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

// Attribute letters, as "list" shows them and tests expect them: D or V, then R, H, S, A.
std::string AttributeText(uint32_t attributes);

// A bar on standard error for runs over many bytes, drawn only when standard error is a terminal.
class ProgressBar {
 public:
  explicit ProgressBar(uint64_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  void Advance(uint64_t bytes);
  void Clear();  // takes the bar off the screen, before a message

 private:
  uint64_t total_;
  uint64_t done_ = 0;
  int shown_ = -1;  // percentage last drawn
  bool active_;
};

// An output file written under a temporary name beside its target, which takes its place only
// when Commit succeeds; otherwise it is removed, also when the run is interrupted by a signal
// (RemovePendingFilesOnSignals), so no half-written file is ever left.
class PendingFile {
 public:
  explicit PendingFile(std::string target);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  std::FILE* Open();                                               // none on failure, with errno set
  const std::string& TemporaryPath() const { return temporary_; }  // what Open created
  bool Commit(unsigned mode);  // closes, gives the mode less the umask, renames; false on failure

 private:
  std::string target_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
  int slot_ = -1;  // its place among the files an interrupting signal removes; -1 for none
};

// Has SIGINT, SIGTERM and SIGHUP remove every pending file before the process ends by them.
void RemovePendingFilesOnSignals();

}  // namespace payload
