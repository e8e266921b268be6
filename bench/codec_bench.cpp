// The RAR 2.0 codec beside zlib and libdeflate on the same bytes, in one run: a text corpus (the
// manual and info pages of the packages of priority "required", uncompressed, in path order) and
// a binary one (/usr/bin/cmake, or the largest of a few programs every machine has). For each:
// the sizes and speeds of every level, then the ratios that matter, ours against the anchors:
// decoding against libdeflate and zlib, packing at levels 3 and 5 against zlib -9, the size of
// level 5 against zlib -9. Last, verifying a large stored entry against reading its archive.
//
// Figures are CPU seconds of this thread (user and system), the fastest of several rounds, and
// within a round every codec runs once, ours and the anchors in turn, so that a load that comes
// and goes on the machine falls on all of them alike. Each decode includes its CRC-32: the
// anchors decode gzip streams, whose CRC-32 they check; ours runs the `payload test` path on a
// one-entry archive, reading the archive file (from the page cache), decoding into its window
// and checking the CRC-32. Every output is compared with the corpus once, outside the timing.
// Then a product of many small files, where what counts is the cost per entry and per table:
// verifying a solid archive of them in process against inflating the same files as one stream.
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/extract.h"
#include "packer/packer.h"
#include "process.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int DecodeRounds = 15;
constexpr int PackRounds = 3;
constexpr int StoredRounds = 5;
constexpr size_t StoredEntrySize = size_t(256) << 20;
constexpr int SmallFileCount = 10000;

// ---- Corpora ------------------------------------------------------------------------------

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A file's bytes, uncompressed when it is gzip (gzread passes other files through unchanged).
Bytes ReadDocument(const fs::path& path) {
  Bytes bytes;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[1 << 16];
  int n;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  gzclose(file);
  return bytes;
}

std::vector<std::string> CommandLines(const std::string& command) {
  std::vector<std::string> lines;
  std::istringstream output(fixture::ShellOutput(command));
  for (std::string line; std::getline(output, line);) lines.push_back(line);
  return lines;
}

// The manual and info pages of the required packages, each file once, in path order.
Bytes TextCorpus() {
  std::vector<fs::path> files;
  for (const std::string& package :
       CommandLines("dpkg-query -W -f='${Priority} ${Package}\\n' | sed -n 's/^required //p'")) {
    for (const std::string& file : CommandLines("dpkg -L '" + package + "'")) {
      const bool document = file.starts_with("/usr/share/man/") || file.starts_with("/usr/share/info/");
      if (document && fs::is_regular_file(fs::symlink_status(file))) files.emplace_back(file);
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  Bytes text;
  for (const fs::path& file : files) {
    const Bytes bytes = ReadDocument(file);
    text.insert(text.end(), bytes.begin(), bytes.end());
  }
  return text;
}

Bytes BinaryCorpus(std::string& name) {
  for (const char* program : {"/usr/bin/cmake", "/usr/bin/bash"}) {
    if (fs::exists(program)) {
      name = program;
      return ReadFile(program);
    }
  }
  return {};
}

// ---- Timing -------------------------------------------------------------------------------

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Contender {
  std::string name;
  std::function<void()> run;
  double best = 1e30;
};

// Every round runs each contender once, starting with a different one each round.
void Race(std::vector<Contender>& contenders, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < contenders.size(); ++i) {
      Contender& c = contenders[(i + size_t(round)) % contenders.size()];
      const double start = CpuSeconds();
      c.run();
      c.best = std::min(c.best, CpuSeconds() - start);
    }
  }
}

double Seconds(const std::vector<Contender>& contenders, const std::string& name) {
  for (const Contender& c : contenders)
    if (c.name == name) return c.best;
  return 0;
}

// ---- Codecs -------------------------------------------------------------------------------

Bytes ZlibGzip(const Bytes& data, int level) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  Bytes packed(deflateBound(&stream, data.size()));
  stream.next_in = const_cast<uint8_t*>(data.data());
  stream.avail_in = uInt(data.size());
  stream.next_out = packed.data();
  stream.avail_out = uInt(packed.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

void ZlibGunzip(const Bytes& packed, Bytes& output) {
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  stream.next_in = const_cast<uint8_t*>(packed.data());
  stream.avail_in = uInt(packed.size());
  stream.next_out = output.data();
  stream.avail_out = uInt(output.size());
  if (inflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  inflateEnd(&stream);
}

size_t PackArchive(const Bytes& data, const packer::PackOptions& options, const fs::path& archive) {
  std::FILE* out = std::fopen(archive.c_str(), "wb");
  packer::ArchiveWriter writer(out, options);
  writer.WriteMainHeader();
  writer.AddFile({"DATA.BIN", 0x20, 0x5A8F6000}, data.data(), data.size());
  std::fclose(out);
  return size_t(fs::file_size(archive));
}

packer::PackOptions Level(int level) {
  packer::PackOptions options;
  options.level = level;
  return options;
}

int Discard(char* name, const uint8_t*, uint32_t, void*) {
  name[0] = '\0';
  return 0;
}

// Decodes and checks every entry, as `payload test` does, without keeping the bytes.
bool TestArchive(const fs::path& archive) {
  ExtractOptions options;
  options.VerifyDiscarded = true;
  return ExtractArchiveWith(archive.c_str(), Discard, nullptr, options) == ResultOk;
}

struct Collect {
  Bytes bytes;
};

int ToMemory(char* name, const uint8_t* data, uint32_t size, void* user) {
  if (data == nullptr) {
    name[0] = 1;
  } else {
    static_cast<Collect*>(user)->bytes.assign(data, data + size);
  }
  return 0;
}

bool ExtractsTo(const fs::path& archive, const Bytes& expected) {
  Collect collect;
  return ExtractArchive(archive.c_str(), ToMemory, &collect) == ResultOk && collect.bytes == expected;
}

// ---- Programs -----------------------------------------------------------------------------

// CPU seconds (user and system) and peak resident KiB of a program run to completion.
struct Usage {
  double seconds = -1;
  long peakKiB = -1;
};

Usage RunAndMeasure(const std::vector<std::string>& arguments) {
  const pid_t child = fixture::StartProgram(arguments, {.in = "/dev/null", .out = "/dev/null", .err = "/dev/null"});
  const fixture::ProgramEnd end = fixture::WaitForProgram(child, std::chrono::minutes(30));
  if (end.status != 0) return {};
  return {end.cpuSeconds, end.maxResidentKb};
}

// Programs run as children of a helper forked while the benchmark is still small: a child forked
// from the benchmark itself would count the benchmark's pages in its peak, and the fork of a large
// process costs time of its own. Requests are command lines, arguments separated by tabs;
// answers are "seconds peak" lines.
class ProgramRunner {
 public:
  ProgramRunner() {
    int toHelper[2], fromHelper[2];
    if (pipe(toHelper) != 0 || pipe(fromHelper) != 0) return;
    if (fork() == 0) {
      close(toHelper[1]);
      close(fromHelper[0]);
      std::FILE* in = fdopen(toHelper[0], "r");
      std::FILE* out = fdopen(fromHelper[1], "w");
      char line[8192];
      while (std::fgets(line, sizeof line, in) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        std::vector<std::string> arguments;
        for (char* field = std::strtok(line, "\t"); field != nullptr; field = std::strtok(nullptr, "\t"))
          arguments.emplace_back(field);
        const Usage usage = RunAndMeasure(arguments);
        std::fprintf(out, "%.6f %ld\n", usage.seconds, usage.peakKiB);
        std::fflush(out);
      }
      _exit(0);
    }
    close(toHelper[0]);
    close(fromHelper[1]);
    requests_ = toHelper[1];
    answers_ = fromHelper[0];
  }

  Usage Run(const std::vector<std::string>& arguments) const {
    if (requests_ < 0) return {};
    std::string request;
    for (const std::string& a : arguments) request += (request.empty() ? "" : "\t") + a;
    request += "\n";
    if (write(requests_, request.data(), request.size()) != ssize_t(request.size())) return {};
    std::string answer;
    char c;
    while (read(answers_, &c, 1) == 1 && c != '\n') answer += c;
    Usage usage;
    if (std::sscanf(answer.c_str(), "%lf %ld", &usage.seconds, &usage.peakKiB) != 2) return {};
    return usage;
  }

 private:
  int requests_ = -1;
  int answers_ = -1;
};

// ---- Report -------------------------------------------------------------------------------

double MegabytesPerSecond(size_t bytes, double seconds) { return double(bytes) / 1e6 / seconds; }

void PrintCorpus(const ProgramRunner& runner, const char* name, const std::string& source, const Bytes& data,
                 const fs::path& folder) {
  std::printf("%s: %s, %zu bytes\n", name, source.c_str(), data.size());
  Bytes output(data.size());

  // Packing: every level of ours against zlib -9 and libdeflate -12.
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
  Bytes zlib9, deflated(libdeflate_gzip_compress_bound(compressor, data.size()));
  size_t deflatedSize = 0;
  std::vector<Contender> packers = {
      {"zlib 9", [&] { zlib9 = ZlibGzip(data, 9); }},
      {"libdeflate 12",
       [&] {
         deflatedSize =
             libdeflate_gzip_compress(compressor, data.data(), data.size(), deflated.data(), deflated.size());
       }},
  };
  std::vector<size_t> ourSizes(packer::SmallestLevel + 1);
  for (int level = packer::FastestLevel; level <= packer::SmallestLevel; ++level) {
    const fs::path archive = folder / (std::string(name) + std::to_string(level) + ".rar");
    packers.push_back({"ours " + std::to_string(level),
                       [&, level, archive] { ourSizes[level] = PackArchive(data, Level(level), archive); }});
  }
  Race(packers, PackRounds);
  libdeflate_free_compressor(compressor);
  deflated.resize(deflatedSize);

  // Decoding, each output checked once before the race.
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  const auto inflateLibdeflate = [&] {
    if (libdeflate_gzip_decompress(decompressor, deflated.data(), deflated.size(), output.data(), output.size(),
                                   nullptr) != LIBDEFLATE_SUCCESS)
      std::abort();
  };
  inflateLibdeflate();
  if (output != data) std::abort();
  std::fill(output.begin(), output.end(), 0);
  ZlibGunzip(zlib9, output);
  if (output != data) std::abort();
  std::vector<Contender> decoders = {
      {"zlib 9", [&] { ZlibGunzip(zlib9, output); }},
      {"libdeflate 12", inflateLibdeflate},
  };
  for (int level = packer::FastestLevel; level <= packer::SmallestLevel; ++level) {
    const fs::path archive = folder / (std::string(name) + std::to_string(level) + ".rar");
    if (!ExtractsTo(archive, data)) std::abort();
    decoders.push_back({"ours " + std::to_string(level), [archive] {
                          if (!TestArchive(archive)) std::abort();
                        }});
  }
  Race(decoders, DecodeRounds);
  libdeflate_free_decompressor(decompressor);

  std::printf("  %-14s %10s %8s %9s %10s %10s %8s\n", "codec", "packed", "/zlib9", "pack MB/s", "unpack MB/s",
              "/libdeflate", "peak KiB");
  const auto row = [&](const std::string& codec, size_t packed, long peak) {
    const double unpack = MegabytesPerSecond(data.size(), Seconds(decoders, codec));
    const double libdeflate = MegabytesPerSecond(data.size(), Seconds(decoders, "libdeflate 12"));
    char peakText[24] = "-";
    if (peak >= 0) std::snprintf(peakText, sizeof peakText, "%ld", peak);
    std::printf("  %-14s %10zu %8.3f %9.2f %10.1f %10.2f %8s\n", codec.c_str(), packed,
                double(packed) / double(zlib9.size()), MegabytesPerSecond(data.size(), Seconds(packers, codec)), unpack,
                unpack / libdeflate, peakText);
  };
  row("zlib 9", zlib9.size(), -1);
  row("libdeflate 12", deflatedSize, -1);
  for (int level = packer::FastestLevel; level <= packer::SmallestLevel; ++level) {
    const fs::path archive = folder / (std::string(name) + std::to_string(level) + ".rar");
    row("ours " + std::to_string(level), ourSizes[level], runner.Run({PAYLOAD_PROGRAM, "test", archive}).peakKiB);
  }

  const auto ratio = [&](const std::vector<Contender>& race, const char* ours, const char* anchor) {
    return Seconds(race, anchor) / Seconds(race, ours);
  };
  std::printf("  decode speed, ours 5 / libdeflate 12: %.2f   (goal >= 0.7)\n",
              ratio(decoders, "ours 5", "libdeflate 12"));
  std::printf("  decode speed, ours 5 / zlib inflate:  %.2f   (held above 1)\n", ratio(decoders, "ours 5", "zlib 9"));
  std::printf("  pack speed, ours 3 / zlib -9:         %.2f   (goal >= 1.0)\n", ratio(packers, "ours 3", "zlib 9"));
  std::printf("  pack speed, ours 5 / zlib -9:         %.2f   (goal >= 0.35)\n", ratio(packers, "ours 5", "zlib 9"));
  std::printf("  size, ours 5 / zlib -9:               %.3f  (goal: no larger)\n\n",
              double(ourSizes[packer::SmallestLevel]) / double(zlib9.size()));
}

// `payload test` of one stored entry against `cat` of the same archive to /dev/null, both from
// the page cache, as programs.
void PrintStored(const ProgramRunner& runner, const fs::path& folder) {
  Bytes data(StoredEntrySize);
  std::mt19937_64 random(7);
  for (size_t i = 0; i < data.size(); i += 8) {
    const uint64_t word = random();
    std::memcpy(&data[i], &word, 8);
  }
  const fs::path archive = folder / "stored.rar";
  packer::PackOptions store;
  store.store = true;
  PackArchive(data, store, archive);
  data = {};
  ReadFile(archive);  // into the page cache

  double test = 1e30, cat = 1e30;
  for (int round = 0; round < StoredRounds; ++round) {
    test = std::min(test, runner.Run({PAYLOAD_PROGRAM, "test", archive}).seconds);
    cat = std::min(cat, runner.Run({"cat", archive}).seconds);
  }
  std::printf("stored: `payload test` of a %zu MiB entry %.3f s, `cat` of it %.3f s: %.2fx (goal <= 1.5)\n",
              StoredEntrySize >> 20, test, cat, test / cat);
}

// SmallFileCount files of 1 KB as bench/scale makes them: 1,000 bytes of text, the same in
// every file, and the file's own number; packed solid at the default level.
void PrintSmallFiles(const fs::path& folder) {
  std::string text;
  for (int line = 0; line < 16; ++line) text += std::string(63, '0') + "\n";
  text.resize(1000);
  std::vector<Bytes> files;
  Bytes joined;
  for (int i = 0; i < SmallFileCount; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%024d", i);
    const std::string file = text + number;
    files.emplace_back(file.begin(), file.end());
    joined.insert(joined.end(), file.begin(), file.end());
  }

  const fs::path archive = folder / "small.rar";
  std::FILE* out = std::fopen(archive.c_str(), "wb");
  packer::ArchiveWriter writer(out, packer::PackOptions{});
  writer.WriteMainHeader();
  for (int i = 0; i < SmallFileCount; ++i) {
    writer.AddFile({"FILE" + std::to_string(i) + ".DAT", 0x20, 0x5A8F6000}, files[size_t(i)].data(),
                   files[size_t(i)].size());
  }
  std::fclose(out);
  if (!TestArchive(archive)) std::abort();

  const Bytes zlib9 = ZlibGzip(joined, 9);
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
  Bytes deflated(libdeflate_gzip_compress_bound(compressor, joined.size()));
  deflated.resize(libdeflate_gzip_compress(compressor, joined.data(), joined.size(), deflated.data(), deflated.size()));
  libdeflate_free_compressor(compressor);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  Bytes output(joined.size());
  std::vector<Contender> decoders = {
      {"ours",
       [&] {
         if (!TestArchive(archive)) std::abort();
       }},
      {"zlib 9", [&] { ZlibGunzip(zlib9, output); }},
      {"libdeflate 12",
       [&] {
         if (libdeflate_gzip_decompress(decompressor, deflated.data(), deflated.size(), output.data(), output.size(),
                                        nullptr) != LIBDEFLATE_SUCCESS)
           std::abort();
       }},
  };
  Race(decoders, DecodeRounds);
  libdeflate_free_decompressor(decompressor);
  if (output != joined) std::abort();

  std::printf("small files: %d files of %zu bytes, solid at level %d\n", SmallFileCount, files[0].size(),
              packer::DefaultLevel);
  std::printf("  %-14s %10s %10s\n", "codec", "packed", "verify ms");
  std::printf("  %-14s %10zu %10.2f\n", "ours", size_t(fs::file_size(archive)), Seconds(decoders, "ours") * 1e3);
  std::printf("  %-14s %10zu %10.2f\n", "zlib 9", zlib9.size(), Seconds(decoders, "zlib 9") * 1e3);
  std::printf("  %-14s %10zu %10.2f\n", "libdeflate 12", deflated.size(), Seconds(decoders, "libdeflate 12") * 1e3);
  std::printf("  verify speed, ours / zlib inflate of one stream: %.2f   (goal >= 1.0)\n\n",
              Seconds(decoders, "zlib 9") / Seconds(decoders, "ours"));
}

}  // namespace

// With arguments, only the parts they name run: text, binary, small, stored.
int main(int argc, char** argv) {
  const auto wanted = [&](const char* part) {
    return argc < 2 ||
           std::find_if(argv + 1, argv + argc, [&](const char* a) { return std::strcmp(a, part) == 0; }) != argv + argc;
  };
  const ProgramRunner runner;
  const fixture::TempFolder temp("codec-bench");
  const fs::path& folder = temp.path();
  if (wanted("text"))
    PrintCorpus(runner, "text", "manual and info pages of the required packages", TextCorpus(), folder);
  if (wanted("binary")) {
    std::string program;
    const Bytes binary = BinaryCorpus(program);
    PrintCorpus(runner, "binary", program, binary, folder);
  }
  if (wanted("small")) PrintSmallFiles(folder);
  if (wanted("stored")) PrintStored(runner, folder);
  return 0;
}
