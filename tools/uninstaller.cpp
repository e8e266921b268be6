// payload uninstaller DIR: writes DIR/uninst.exe, the product's uninstaller: the uninstaller
// program, found as the installer is, followed by a one-entry archive that describes the product as the installer will
// read DIR once it is packed: its id, group and window class, by the installer's own rules and in the order `pack`
// stores the entries, and every file name the installation can put into the destination. The output appears only once
// it is complete.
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
#include "product/description.h"
#include "product/path_text.h"
#include "product/uninstall_description.h"

namespace payload {

namespace {

namespace fs = std::filesystem;

// Lower case, so that the installation never takes it for the main program; Windows finds it by
// the name the uninstall entry gives it (UnInst.exe) all the same.
constexpr char OutputName[] = "uninst.exe";

struct Description {
  UninstallKeys keys = {};
  bool groupGiven = false;             // by a Group= line, not by FILE_ID.DIZ's first line
  std::vector<std::string> fileNames;  // in entry order, each once without regard to letter case
};

int Usage() {
  Report("usage: payload uninstaller DIR");
  return ExitUsage;
}

// The entry's data as the engine hands it to the installer's scan: followed by a zero byte.
bool ReadData(const Source& source, std::vector<uint8_t>& data) {
  if (const char* reason = ReadWhole(source.path, data)) {
    Report("%s: cannot read: %s", source.path.c_str(), reason);
    return false;
  }
  data.push_back(0);
  return true;
}

// The installer's description fold over the folder's files in archive order, and the installed
// file names. The keys come from FILE_ID.DIZ and the .INF entries; the language files say
// nothing the uninstaller needs.
int Describe(const std::vector<Source>& sources, Description& description) {
  ProductFacts facts{};
  std::set<std::string> seen;  // upper case
  for (const Source& source : sources) {
    if (source.directory || source.name.empty()) continue;
    const DescribingEntry kind = DescribingEntryOf(source.name.c_str());
    if (kind == DescribingEntry::Description || kind == DescribingEntry::InstallKeys) {
      std::vector<uint8_t> data;
      if (!ReadData(source, data)) return ExitIoError;
      LanguageOfFile language;
      FoldDescribingEntry(facts, source.name.c_str(), data.data(), data.size() - 1, Cp1252FromUnits, language);
    }
    const char* fileName = InstalledFileNameOf(source.name.c_str());
    if (fileName == nullptr || EqualNoCase(fileName, OutputName)) continue;
    std::string key = fileName;
    for (char& c : key) c = AsciiUpper(c);
    if (seen.insert(key).second) description.fileNames.push_back(fileName);
  }
  FinishDescription(facts);
  CopyBounded(description.keys.productId, facts.productId, sizeof description.keys.productId);
  CopyBounded(description.keys.group, facts.group, sizeof description.keys.group);
  CopyBounded(description.keys.windowClass, facts.windowClass, sizeof description.keys.windowClass);
  description.groupGiven = facts.keyGiven[GroupKeyIndex];
  return ExitOk;
}

int WriteUninstaller(const std::string& stubPath, const fs::path& target, const std::string& text) {
  std::vector<uint8_t> stub;
  if (const char* reason = ReadWhole(stubPath, stub)) {
    Report("%s: cannot read: %s", stubPath.c_str(), reason);
    return ExitIoError;
  }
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
  const bool written =
      std::fwrite(stub.data(), 1, stub.size(), out) == stub.size() && writer.WriteMainHeader() == packer::PackOk &&
      writer.AddFile(info, reinterpret_cast<const uint8_t*>(text.data()), text.size()) == packer::PackOk &&
      std::fflush(out) == 0;
  if (!written) {
    Report("%s: cannot write: %s", target.c_str(), std::strerror(errno));
    return ExitCreateFailed;
  }
  // The uninstaller finds its description with the archive scan; it must find this one.
  uint32_t offset = 0;
  if (FindArchive(output.TemporaryPath().c_str(), offset) != ResultOk || offset != stub.size()) {
    Report("%s: the uninstaller %s would not find its description (%zu bytes, scan window %u)", target.c_str(),
           stubPath.c_str(), stub.size(), container::LastMarkerOffset);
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

  const std::string stub = FindStub(UninstallerStub);
  if (stub.empty()) return ExitIoError;
  std::vector<Source> sources;
  if (const int status = ReadProductFolder(root, target, sources); status != ExitOk) return status;
  Description description;
  if (const int status = Describe(sources, description); status != ExitOk) return status;
  if (description.keys.group[0] == '\0') {
    Report("%s: names no group: no .INF file has a Group= line, and FILE_ID.DIZ names no product on its first line",
           root.c_str());
    return ExitUsage;
  }
  if (const std::string refusal = GroupRefusal(description.keys.group, description.groupGiven); !refusal.empty()) {
    Report("%s: %s", root.c_str(), refusal.c_str());
    return ExitUsage;
  }
  const int status = WriteUninstaller(stub, target, UninstallDescriptionText(description.keys, description.fileNames));
  if (status == ExitOk) PrintWritten(target);
  return status;
}

}  // namespace payload
