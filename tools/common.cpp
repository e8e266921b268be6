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

namespace {

// Code points of bytes 0x80 to 0x9F in code page 1252; the rest of the page is Latin-1.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t CodePoint(unsigned char byte) { return byte >= 0x80 && byte < 0xA0 ? HighControls[byte - 0x80] : byte; }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[at]; false for a malformed one.
bool NextUtf8(std::string_view text, size_t& at, char32_t& c) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const int extra = lead < 0x80             ? 0
                    : (lead & 0xE0) == 0xC0 ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : -1;
  if (extra < 0 || at + size_t(extra) >= text.size()) return false;
  c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; i++) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return false;
    c = c << 6 | (next & 0x3F);
  }
  constexpr char32_t Smallest[4] = {0, 0x80, 0x800, 0x10000};
  if (c < Smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
  at += size_t(extra) + 1;
  return true;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  for (char byte : text) AppendUtf8(out, CodePoint(static_cast<unsigned char>(byte)));
  return out;
}

bool Utf8ToCp1252(std::string_view text, std::string& out) {
  out.clear();
  size_t at = 0;
  while (at < text.size()) {
    char32_t c;
    if (!NextUtf8(text, at, c)) return false;
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
      out += char(c);
      continue;
    }
    int found = -1;
    for (int i = 0; i < 32; i++)
      if (HighControls[i] == c) found = i;
    if (found < 0) return false;
    out += char(0x80 + found);
  }
  return true;
}

void Report(const char* format, ...) {
  std::fputs("payload: ", stderr);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
}

int ReportResult(int result, const char* archive, const std::string& entry) {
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
    case ResultNoContext:
    case ResultNoWindow:
    case ResultNoCopyBuffer:
    case ResultNoEntryMemory:
      Report("%s: %s: out of memory", archive, entry.c_str());
      return ExitNoMemory;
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
