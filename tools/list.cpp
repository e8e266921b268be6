// payload list ARCHIVE: one line per entry, from the headers alone.
#include <cinttypes>
#include <cstdio>

#include "engine/extract.h"
#include "format/container.h"
#include "payload.h"

namespace payload {

namespace {

using container::StoredMethod;

// Keeps the last listed name so that a listing cut short can say where.
struct ListState {
  std::string last;  // name of the last entry shown
};

// Methods from above stored up to BestMethod are shown as m plus their distance from stored, so
// stored + 3 gives "m3". Any other value is shown as two hex digits.
std::string MethodText(uint8_t method) {
  if (method == StoredMethod) return "store";
  char text[8];
  if (method > StoredMethod && method <= container::BestMethod)
    std::snprintf(text, sizeof text, "m%d", method - StoredMethod);
  else
    std::snprintf(text, sizeof text, "0x%02X", method);
  return text;
}

// The high half holds the date: year from 1980 in bits 9–15, month in bits 5–8, day in bits 0–4.
// The low half holds the time: hour in bits 11–15, minute in bits 5–10, and seconds halved in bits
// 0–4. A stored 17 therefore shows as 34 seconds.
std::string TimeText(uint32_t dosTime) {
  const uint32_t date = dosTime >> 16, time = dosTime & 0xFFFF;
  char text[24];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

std::string RatioText(uint32_t packed, uint32_t unpacked) {
  if (unpacked == 0) return "-";
  // The product is widened to 64 bits so that packed × 100 cannot overflow. For example, 250
  // packed of 1000 unpacked gives "25%".
  return std::to_string(uint64_t(packed) * 100 / unpacked) + "%";
}

int PrintEntry(const EntryInfo& entry, void* user) {
  auto& state = *static_cast<ListState*>(user);
  state.last = Cp1252ToUtf8(entry.Name);
  char check[12];
  // An old-style checksum is shown as 4 hex digits, a CRC as 8.
  std::snprintf(check, sizeof check, entry.OldChecksum ? "%04" PRIX32 : "%08" PRIX32, entry.Crc);
  Print("%s %10" PRIu32 " %10" PRIu32 " %5s %-5s %8s %s %s", AttributeText(entry.Attributes).c_str(),
        entry.UnpackedSize, entry.PackedSize, RatioText(entry.PackedSize, entry.UnpackedSize).c_str(),
        MethodText(entry.PackMethod).c_str(), check, TimeText(entry.Time).c_str(), state.last.c_str());
  return 0;
}

}  // namespace

int ListCommand(int argc, char** argv) {
  if (argc != 1) {
    Report("usage: payload list ARCHIVE");
    return ExitUsage;
  }
  if (const int status = CheckReadable(argv[0]); status != ExitOk) return status;
  ListState state;
  const int result = ListArchive(argv[0], PrintEntry, &state);
  // Flushes the listed lines before any cut-short report goes to stderr.
  std::fflush(stdout);
  return ReportListResult(result, argv[0], state.last);
}

}  // namespace payload
