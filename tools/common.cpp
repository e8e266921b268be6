// What the commands share: name conversion, messages, results and the progress bar.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/extract.h"
#include "format/container.h"
#include "payload.h"

namespace payload {

void Report(const char* format, ...) {
  std::fputs("payload: ", stderr);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
}

int ReportResult(int result, const char* archive, const std::string& entry) {
  if (ExhaustedMemory(result)) {
    Report("%s: %s: out of memory", archive, entry.c_str());
    return ExitNoMemory;
  }
  switch (result) {
    case ResultOk:
      return ExitOk;
    case ResultNoArchive:
      Report("%s: no archive found (or its first entry continues a previous volume)", archive);
      return ExitNoArchive;
    case ResultDamaged:
      Report("%s: %s: failed its check", archive, entry.c_str());
      return ExitDamaged;
    case ResultEntryTooLarge:
      Report("%s: %s: entry of 2 GiB or more, refused", archive, entry.c_str());
      return ExitDamaged;
    case ResultCreateFailed:
      Report("%s: %s: cannot create the output file", archive, entry.c_str());
      return ExitCreateFailed;
    case ResultOutputInUse:
      Report("%s: %s: cannot replace the output file, another program holds it", archive, entry.c_str());
      return ExitCreateFailed;
    case ResultDiskFull:
      Report("%s: cannot write %s: no space left", archive, entry.c_str());
      return ExitIoError;
    case ResultWriteFailed:
      Report("%s: cannot write %s: %s", archive, entry.c_str(), std::strerror(EIO));
      return ExitIoError;
    default:
      Report("%s: unexpected result %d", archive, result);
      return ExitIoError;
  }
}

// A cut exactly between two blocks looks like the archive's end; a cut inside one is damage,
// in the last entry's data or in a block behind it.
int ReportListResult(int result, const char* archive, const std::string& lastEntry) {
  if (result != ResultDamaged) return ReportResult(result, archive, lastEntry);
  if (lastEntry.empty())
    Report("%s: cut short: the file ends inside a block", archive);
  else
    Report("%s: cut short: the file ends inside a block, at or after %s", archive, lastEntry.c_str());
  return ExitDamaged;
}

int CheckReadable(const char* archive) {
  FILE* file = std::fopen(archive, "rb");
  if (file == nullptr) {
    Report("%s: cannot open: %s", archive, std::strerror(errno));
    return ExitIoError;
  }
  std::fclose(file);
  return ExitOk;
}

bool ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

std::string AttributeText(uint32_t attributes) {
  using namespace container;
  constexpr struct {
    uint32_t bit;
    char letter;
  } Letters[] = {{AttributeReadOnly, 'R'}, {AttributeHidden, 'H'}, {AttributeSystem, 'S'}, {AttributeArchive, 'A'}};
  std::string text(1, (attributes & AttributeDirectory) != 0     ? 'D'
                      : (attributes & AttributeVolumeLabel) != 0 ? 'V'
                                                                 : '.');
  for (const auto& l : Letters) text += (attributes & l.bit) != 0 ? l.letter : '.';
  return text;
}

namespace {
constexpr uint64_t ProgressThreshold = 16u << 20;  // smaller runs end before a bar would help
constexpr int BarWidth = 40;
}  // namespace

ProgressBar::ProgressBar(uint64_t total)
    : total_(total), active_(total >= ProgressThreshold && isatty(STDERR_FILENO)) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::Clear() {
  if (active_ && shown_ >= 0) std::fputs("\r\033[K", stderr);
  shown_ = -1;
}

void ProgressBar::Advance(uint64_t bytes) {
  if (!active_) return;
  done_ += bytes;
  const int percent = int(std::min<uint64_t>(done_, total_) * 100 / total_);
  if (percent == shown_) return;
  shown_ = percent;
  char bar[BarWidth + 1];
  for (int i = 0; i < BarWidth; i++) bar[i] = i < percent * BarWidth / 100 ? '#' : ' ';
  bar[BarWidth] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
  std::fflush(stderr);
}

}  // namespace payload
