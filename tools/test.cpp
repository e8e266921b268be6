// payload test ARCHIVE: decode and verify every entry, writing nothing. Memory use does not
// depend on the entries' sizes: their bytes are checked as they are decoded and dropped.
#include <cinttypes>
#include <cstdio>

#include "engine/extract.h"
#include "format/container.h"
#include "payload.h"

namespace payload {

namespace {

// Volume labels and folders are not decoded.
constexpr uint32_t NoOutputAttributes = container::AttributeVolumeLabel | container::AttributeDirectory;

struct Survey {
  uint64_t bytes = 0;
  std::string last;
};

int AddEntry(const EntryInfo& entry, void* user) {
  auto& survey = *static_cast<Survey*>(user);
  survey.last = Cp1252ToUtf8(entry.Name);
  if ((entry.Attributes & NoOutputAttributes) == 0) survey.bytes += entry.UnpackedSize;
  return 0;
}

struct TestState {
  std::string current;
  uint64_t entries = 0;
  ProgressBar* bar;
};

int Discard(char* name, const uint8_t*, uint32_t, void* user) {
  auto& state = *static_cast<TestState*>(user);
  state.current = Cp1252ToUtf8(name);
  state.entries++;
  name[0] = '\0';
  return 0;
}

void Advance(uint32_t bytes, void* user) { static_cast<TestState*>(user)->bar->Advance(bytes); }

}  // namespace

int TestCommand(int argc, char** argv) {
  if (argc != 1) {
    Report("usage: payload test ARCHIVE");
    return ExitUsage;
  }
  const char* archive = argv[0];
  if (const int status = CheckReadable(archive); status != ExitOk) return status;
  Survey survey;
  if (const int result = ListArchive(archive, AddEntry, &survey); result != ResultOk)
    return ReportListResult(result, archive, survey.last);

  ProgressBar bar(survey.bytes);
  TestState state{"", 0, &bar};
  ExtractOptions options;
  options.VerifyDiscarded = true;
  options.Progress = Advance;
  const int result = ExtractArchiveWith(archive, Discard, &state, options);
  bar.Clear();
  if (result != ResultOk) return ReportResult(result, archive, state.current);
  Print("%s: %" PRIu64 " %s OK", archive, state.entries, state.entries == 1 ? "entry" : "entries");
  return ExitOk;
}

}  // namespace payload
