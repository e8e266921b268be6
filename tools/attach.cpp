// payload attach SETUP ARCHIVE OUT: the installer with its payload behind it, as one executable.
// The installer finds its payload by scanning the first 250,006 bytes of its file from offset 7
// on, for the marker followed, two bytes behind it, by the main header's type byte; attach
// refuses any result the scan would not lead to ARCHIVE.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "payload.h"

namespace payload {

namespace {

constexpr uint8_t Marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t OldMarkerTail[3] = {0x45, 0x7E, 0x5E};
constexpr uint8_t MainHeaderType = 0x73;
constexpr size_t MainTypeOffset = 9;      // from the marker's first byte
constexpr size_t ScanStart = 7;           // the scan begins behind a marker-sized first read
constexpr size_t ScanEnd = 250006;        // bytes of the file the scan sees
constexpr size_t LastMarkerOffset = ScanEnd - MainTypeOffset - 1;  // 249,996
static_assert(LastMarkerOffset == 249996);

bool ReadWhole(const char* path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

bool StartsArchive(const std::vector<uint8_t>& bytes) {
  return bytes.size() > MainTypeOffset && std::memcmp(bytes.data(), Marker, sizeof Marker) == 0 &&
         bytes[MainTypeOffset] == MainHeaderType;
}

// The first offset before end at which the engine's scan would already stop: the new marker with
// its main header type, or the old marker with "RSFX" at offsets 28 to 31 of the file.
size_t EarlierCandidate(const std::vector<uint8_t>& setup, size_t end) {
  const auto at = [&](size_t offset) { return offset < setup.size() ? int(setup[offset]) : -1; };
  const bool rsfx = setup.size() >= 32 && std::memcmp(&setup[28], "RSFX", 4) == 0;
  for (size_t offset = ScanStart; offset < end; ++offset) {
    if (setup[offset] != Marker[0]) continue;
    bool isNew = at(offset + MainTypeOffset) == MainHeaderType;
    for (size_t k = 1; k < sizeof Marker && isNew; ++k) isNew = at(offset + k) == Marker[k];
    bool isOld = rsfx;
    for (size_t k = 0; k < sizeof OldMarkerTail && isOld; ++k) isOld = at(offset + 1 + k) == OldMarkerTail[k];
    if (isNew || isOld) return offset;
  }
  return end;
}

}  // namespace

int AttachCommand(int argc, char** argv) {
  if (argc != 3) {
    Report("usage: payload attach SETUP ARCHIVE OUT");
    return ExitUsage;
  }
  const char* setupPath = argv[0];
  const char* archivePath = argv[1];
  const char* target = argv[2];
  std::vector<uint8_t> setup, archive;
  for (auto [path, bytes] : {std::pair{setupPath, &setup}, std::pair{archivePath, &archive}}) {
    if (!ReadWhole(path, *bytes)) {
      Report("%s: cannot read: %s", path, std::strerror(errno));
      return ExitIoError;
    }
  }
  if (!StartsArchive(archive)) {
    Report("%s: does not start with an archive", archivePath);
    return ExitNoArchive;
  }
  const size_t markerOffset = setup.size();
  if (markerOffset > LastMarkerOffset) {
    Report("%s: %zu bytes; the archive must start at offset %zu or before to be found",
           setupPath, markerOffset, LastMarkerOffset);
    return ExitNoArchive;
  }
  if (markerOffset > 0 && markerOffset < ScanStart) {
    Report("%s: %zu bytes; an archive at offsets 1 to 6 is not found", setupPath, markerOffset);
    return ExitNoArchive;
  }
  // The archive's own first bytes take part in a candidate that starts inside SETUP.
  std::vector<uint8_t> head = setup;
  head.insert(head.end(), archive.begin(), archive.begin() + std::ptrdiff_t(std::min<size_t>(archive.size(), 16)));
  if (const size_t earlier = EarlierCandidate(head, markerOffset); earlier < markerOffset) {
    Report("%s: holds an archive marker at offset %zu, which the installer would take for its payload",
           setupPath, earlier);
    return ExitNoArchive;
  }

  PendingFile output(target);
  std::FILE* out = output.Open();
  if (out == nullptr) {
    Report("%s: cannot create: %s", target, std::strerror(errno));
    return ExitCreateFailed;
  }
  bool written = true;
  for (const std::vector<uint8_t>* part : {&setup, &archive})
    if (!part->empty()) written = written && std::fwrite(part->data(), 1, part->size(), out) == part->size();
  if (!written || !output.Commit(0777)) {
    Report("%s: cannot write: %s", target, std::strerror(errno));
    return ExitCreateFailed;
  }
  return ExitOk;
}

}  // namespace payload
