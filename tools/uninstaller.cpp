// payload uninstaller DIR: writes DIR/uninst.exe, the product's uninstaller: the uninstaller stub
// followed by a one-entry archive that describes the product as the installer will read DIR once
// it is packed: its id, group and window class, by the installer's own rules and in the order
// `pack` stores the entries, and every file name the installation can put into the destination.
// The output appears only once it is complete.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "engine/extract.h"
#include "format/container.h"
#include "packer/packer.h"
#include "payload.h"
#include "setup/path_text.h"
#include "setup/payload_rules.h"
#include "uninstall/description.h"
#include "uninstall/stub.h"

namespace payload {

namespace {

namespace fs = std::filesystem;

// Lower case, so that the installation never takes it for the main program; Windows finds it by
// the name the uninstall entry gives it (UnInst.exe) all the same.
constexpr char OutputName[] = "uninst.exe";

// A file of DIR as the archive will name it.
struct Entry {
  fs::path path;     // on the host
  std::string name;  // code page 1252, backslashes
};

struct Description {
  char productId[4] = "";
  char group[32] = "";
  char windowClass[32] = "";
  std::vector<std::string> fileNames;  // in entry order, each once without regard to letter case
};

int Usage() {
  Report("usage: payload uninstaller DIR");
  return ExitUsage;
}

// The files of the tree in the order `pack` stores them, the output itself left out.
int CollectEntries(const fs::path& root, const fs::path& output, std::vector<Entry>& entries) {
  std::error_code error;
  fs::recursive_directory_iterator walk(root, fs::directory_options::follow_directory_symlink, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::path path = walk->path();
    std::error_code kind;
    if (!fs::is_regular_file(path, kind) || fs::equivalent(path, output, kind)) continue;
    const fs::path relative = path.lexically_relative(root);
    std::string name;
    if (!Utf8ToCp1252(relative.generic_string(), name)) {
      Report("%s: name cannot be stored (code page 1252)", relative.c_str());
      return ExitUsage;
    }
    std::replace(name.begin(), name.end(), '/', '\\');
    entries.push_back({path, name});
  }
  if (error) {
    Report("%s: cannot read the folder: %s", root.c_str(), error.message().c_str());
    return ExitIoError;
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return ExitOk;
}

// The entry's text as the engine hands it to the installer's scan: up to its first zero byte.
bool ReadText(const Entry& entry, std::string& text) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(entry.path, bytes)) {
    Report("%s: cannot read: %s", entry.path.c_str(), std::strerror(errno));
    return false;
  }
  text.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t(0)));
  return true;
}

// The installer's description scan over the entries, then its class rule; and the installed
// file names.
int Describe(const std::vector<Entry>& entries, Description& description) {
  std::set<std::string> seen;  // upper case
  for (const Entry& entry : entries) {
    const DescribingEntry kind = DescribingEntryOf(entry.name.c_str());
    if (kind == DescribingEntry::Description || kind == DescribingEntry::InstallKeys) {
      std::string text;
      if (!ReadText(entry, text)) return ExitIoError;
      if (kind == DescribingEntry::Description) {
        char productName[ProductNameCapacity];
        char version[VersionCapacity];
        ParseProductLine(text.c_str(), productName, version);
        TakeProductNameAsGroup(productName, description.group);
      } else {
        ParseInstallKeys(text.c_str(), description.productId, description.group, description.windowClass);
      }
    }
    const char* fileName = InstalledFileNameOf(entry.name.c_str());
    if (fileName == nullptr || EqualNoCase(fileName, OutputName)) continue;
    std::string key = fileName;
    for (char& c : key) c = AsciiUpper(c);
    if (seen.insert(key).second) description.fileNames.push_back(fileName);
  }
  TakeGroupAsClass(description.group, description.windowClass);
  return ExitOk;
}

// A name from DIR for a message: UTF-8, control characters shown as "?".
std::string Shown(const char* text) {
  std::string shown = Cp1252ToUtf8(text);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return shown;
}

std::string DescriptionText(const Description& description) {
  std::string text = std::string(ProductIdKey) + description.productId + "\r\n" + GroupKey + description.group + "\r\n" +
                     ClassKey + description.windowClass + "\r\n";
  for (const std::string& name : description.fileNames) text += FileKey + name + "\r\n";
  return text;
}

int WriteUninstaller(const fs::path& target, const std::string& text) {
  PendingFile output(target.string());
  std::FILE* out = output.Open();
  if (out == nullptr) {
    Report("%s: cannot create: %s", target.c_str(), std::strerror(errno));
    return ExitCreateFailed;
  }
  packer::ArchiveWriter writer(out, packer::PackOptions{});
  packer::EntryInfo info;
  info.name = DescriptionEntryName;
  info.attributes = container::AttributeArchive;
  info.dosTime = packer::DosDateTime(0);  // a fixed time: the same DIR gives the same bytes
  const bool written = std::fwrite(kUninstallerStub, 1, kUninstallerStubSize, out) == kUninstallerStubSize &&
                       writer.WriteMainHeader() == packer::PackOk &&
                       writer.AddFile(info, reinterpret_cast<const uint8_t*>(text.data()), text.size()) == packer::PackOk &&
                       std::fflush(out) == 0;
  if (!written) {
    Report("%s: cannot write: %s", target.c_str(), std::strerror(errno));
    return ExitCreateFailed;
  }
  // The uninstaller finds its description with the archive scan; it must find this one.
  uint32_t offset = 0;
  if (FindArchive(output.TemporaryPath().c_str(), offset) != ResultOk || offset != kUninstallerStubSize) {
    Report("%s: the uninstaller stub would not find its description (%zu bytes, scan window %u)", target.c_str(),
           kUninstallerStubSize, container::LastMarkerOffset);
    return ExitIoError;
  }
  if (!output.Commit(0777)) {
    Report("%s: cannot write: %s", target.c_str(), std::strerror(errno));
    return ExitCreateFailed;
  }
  return ExitOk;
}

}  // namespace

int UninstallerCommand(int argc, char** argv) {
  if (argc != 1) return Usage();
  const fs::path root = argv[0];
  std::error_code error;
  if (!fs::is_directory(root, error)) {
    Report("%s: not a folder", root.c_str());
    return ExitIoError;
  }
  const fs::path target = root / OutputName;

  std::vector<Entry> entries;
  if (const int status = CollectEntries(root, target, entries); status != ExitOk) return status;
  Description description;
  if (const int status = Describe(entries, description); status != ExitOk) return status;
  if (description.group[0] == '\0') {
    Report("%s: names no group: no .INF file has a Group= line, and FILE_ID.DIZ names no product on its first line",
           root.c_str());
    return ExitUsage;
  }
  if (!IsPlainName(description.group)) {
    Report("%s: the group \"%s\" cannot be a folder name (no \\ / : * ? \" < > |, control characters, "
           "device names, \".\" or \"..\", or trailing dot or space)",
           root.c_str(), Shown(description.group).c_str());
    return ExitUsage;
  }
  return WriteUninstaller(target, DescriptionText(description));
}

}  // namespace payload
