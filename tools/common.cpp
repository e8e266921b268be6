// What the commands share: name conversion, messages, results and the progress bar.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/extract.h"
#include "format/container.h"
#include "payload.h"

namespace payload {

namespace {

std::string Formatted(const char* format, va_list arguments) {
  va_list measure;
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return "";
  std::string text(size_t(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  text.pop_back();
  return text;
}

}  // namespace

void Report(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string message = Formatted(format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "payload: %s\n", format::VisibleUtf8(message).c_str());
}

void Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string message = Formatted(format, arguments);
  va_end(arguments);
  std::printf("%s\n", format::VisibleUtf8(message).c_str());
}

// Prints the size from a fresh stat of the written path. When stat fails, nothing is printed, but
// stdout is still flushed so the line is not held back behind later output.
void PrintWritten(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) Print("wrote %s (%" PRIu64 " bytes)", path.c_str(), uint64_t(status.st_size));
  std::fflush(stdout);
}

// Maps an engine result to an exit code and reports why. The memory test runs before the switch
// because it is a predicate on the result, not a single value. Several results share a code: entry
// too large with damaged, output in use with create failed, and disk full with write failed. An
// unknown value is reported by its number as an I/O error.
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
      // A failed write is described with the host's text for EIO.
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
  // Results other than damage are worded per entry, with the last listed name.
  if (result != ResultDamaged) return ReportResult(result, archive, lastEntry);
  // An empty name means the cut came before any entry was listed.
  if (lastEntry.empty())
    Report("%s: cut short: the file ends inside a block", archive);
  else
    Report("%s: cut short: the file ends inside a block, at or after %s", archive, lastEntry.c_str());
  return ExitDamaged;
}

// This only proves that the file could be opened for reading at this moment. The message carries
// errno from the failed fopen.
int CheckReadable(const char* archive) {
  FILE* file = std::fopen(archive, "rb");
  if (file == nullptr) {
    Report("%s: cannot open: %s", archive, std::strerror(errno));
    return ExitIoError;
  }
  std::fclose(file);
  return ExitOk;
}

namespace {

// Reads exactly size bytes, or fewer when the file ends first; the host's error, else 0.
int ReadUpTo(int descriptor, uint8_t* bytes, size_t size, size_t& got) {
  // Counts bytes in got across short reads. EINTR is retried. Any other failure returns errno at
  // once, and end of file stops the loop with 0.
  got = 0;
  while (got < size) {
    const ssize_t part = ::read(descriptor, bytes + got, size - got);
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) return errno;
    if (part == 0) break;
    got += size_t(part);
  }
  return 0;
}

}  // namespace

// Opened without blocking, so that a FIFO is refused rather than waited on; the size is taken
// from the open file, and one byte more is asked for to see that it ended there.
const char* ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  // Returns null on success, otherwise a reason. On failure the bytes are cleared, so a caller
  // never sees a partial file.
  bytes.clear();
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return std::strerror(errno);
  struct stat status;
  const char* reason = nullptr;
  if (::fstat(descriptor, &status) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    reason = "not a regular file";
  } else {
    // The buffer is sized from fstat. For a 100-byte file, 100 bytes are read and then one more is
    // asked for. Getting that extra byte means the file grew, and getting fewer than 100 means it
    // shrank.
    bytes.resize(size_t(status.st_size));
    uint8_t beyond = 0;
    size_t got = 0, extra = 0;
    int error = ReadUpTo(descriptor, bytes.data(), bytes.size(), got);
    // The probe for one more byte runs only after a full read without error.
    if (error == 0 && got == bytes.size()) error = ReadUpTo(descriptor, &beyond, 1, extra);
    if (error != 0)
      reason = std::strerror(error);
    else if (got != bytes.size() || extra != 0)
      reason = "changed its size while it was read";
  }
  ::close(descriptor);
  if (reason != nullptr) bytes.clear();
  return reason;
}

// Returns five characters. The first is D, V or '.', and directory wins over volume label. Then
// come R, H, S and A, each or '.'. A read-only folder gives "DR...".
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
// 16 << 20 is 16777216 bytes, or 16 MiB.
constexpr uint64_t ProgressThreshold = 16u << 20;  // smaller runs end before a bar would help
constexpr int BarWidth = 40;
}  // namespace

// The bar draws only when the total is at least 16 MiB and stderr is a terminal. An active bar
// therefore never has a zero total to divide by.
ProgressBar::ProgressBar(uint64_t total)
    : total_(total), active_(total >= ProgressThreshold && isatty(STDERR_FILENO)) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::Clear() {
  // A carriage return followed by the erase-to-end-of-line sequence wipes the drawn bar. A shown
  // value of -1 means nothing is on the line.
  if (active_ && shown_ >= 0) std::fputs("\r\033[K", stderr);
  shown_ = -1;
}

void ProgressBar::Advance(uint64_t bytes) {
  if (!active_) return;
  done_ += bytes;
  // Progress is clamped to the total, so the percentage stays within 0 to 100. For example, 8 MiB
  // of 32 MiB gives 25.
  const int percent = int(std::min<uint64_t>(done_, total_) * 100 / total_);
  // The bar is redrawn only when the whole percentage changes.
  if (percent == shown_) return;
  shown_ = percent;
  char bar[BarWidth + 1];
  // Filled cells equal percent × 40 / 100, so 25% fills 10 of the 40 cells.
  for (int i = 0; i < BarWidth; i++) bar[i] = i < percent * BarWidth / 100 ? '#' : ' ';
  bar[BarWidth] = '\0';
  // The leading carriage return redraws over the same terminal line.
  std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
  std::fflush(stderr);
}

}  // namespace payload
