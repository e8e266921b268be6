// The RAR 2.0 codec beside zlib and libdeflate, on corpora of a few MB built from files that every
// Debian machine has (packages of priority "required"), always in the same order: text is the
// licence texts and perl-base's Perl modules, binary a fixed list of programs, random a fixed seed.
// One table: compressed size against zlib 9, compression speed per level, decoding speed against
// zlib's inflate of the same data, and the peak memory of `payload test` on our archives.
//
// Decoding speeds are CPU seconds of this thread, best of several runs. zlib and libdeflate
// decode from memory into a preallocated buffer and verify their Adler-32; ours runs the whole
// `payload test` path on a one-entry archive: it opens and reads the archive file (from the page
// cache), decodes into its window and verifies the CRC-32, discarding the bytes as `test` does.
// The output is compared with the corpus once, outside the timed runs.
#include <libdeflate.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/extract.h"
#include "packer/packer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Append(Bytes& corpus, const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    const Bytes bytes = ReadFile(file);
    corpus.insert(corpus.end(), bytes.begin(), bytes.end());
  }
}

// Regular files under a folder (links left out, so that each counts once) in path order: those
// whose extension is listed, or all when none is.
std::vector<fs::path> FilesUnder(const fs::path& folder, std::initializer_list<const char*> extensions) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    const bool listed = std::any_of(extensions.begin(), extensions.end(),
                                    [&](const char* extension) { return entry.path().extension() == extension; });
    if (listed || extensions.size() == 0) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The licence texts, then the Perl modules of perl-base (in /usr/lib/<multiarch>/perl-base).
Bytes TextCorpus() {
  Bytes text;
  Append(text, FilesUnder("/usr/share/common-licenses", {}));
  std::vector<fs::path> perlFolders;
  for (const auto& entry : fs::directory_iterator("/usr/lib"))
    if (fs::is_directory(entry.path() / "perl-base")) perlFolders.push_back(entry.path() / "perl-base");
  std::sort(perlFolders.begin(), perlFolders.end());
  for (const fs::path& folder : perlFolders) Append(text, FilesUnder(folder, {".pm", ".pl"}));
  return text;
}

// Programs of bash, tar, dpkg, findutils, grep, sed, coreutils and gzip.
Bytes BinaryCorpus() {
  Bytes binary;
  Append(binary, {"/usr/bin/bash", "/usr/bin/tar", "/usr/bin/dpkg", "/usr/bin/find", "/usr/bin/grep", "/usr/bin/sed",
                  "/usr/bin/ls", "/usr/bin/cp", "/usr/bin/sort", "/usr/bin/date", "/usr/bin/stat", "/usr/bin/gzip"});
  return binary;
}

Bytes RandomBytes(size_t size) {
  std::mt19937 generator(20240517);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = uint8_t(generator());
  return bytes;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// CPU seconds of the fastest of several runs, run until a budget of CPU time has passed. CPU time
// rather than clock time, and the fastest run, so that other loads on the machine disturb the
// figures less; decoding, which the ratio column compares, gets the larger budget.
double BestSeconds(const std::function<void()>& run, double budget = 0.5) {
  double best = 1e30, total = 0;
  for (int round = 0; round < 200 && (round < 3 || total < budget); ++round) {
    const double start = CpuSeconds();
    run();
    const double seconds = CpuSeconds() - start;
    best = std::min(best, seconds);
    total += seconds;
  }
  return best;
}

constexpr double DecodeBudget = 1.5;

double MegabytesPerSecond(size_t bytes, double seconds) { return double(bytes) / 1e6 / seconds; }

size_t PackArchive(const Bytes& data, int level, const fs::path& archive) {
  std::FILE* out = std::fopen(archive.c_str(), "wb");
  packer::PackOptions options;
  options.level = level;
  packer::ArchiveWriter writer(out, options);
  writer.WriteMainHeader();
  writer.AddFile({"DATA.BIN", 0x20, 0x5A8F6000}, data.data(), data.size());
  std::fclose(out);
  return size_t(fs::file_size(archive));
}

int Discard(char* name, const uint8_t*, uint32_t, void*) {
  name[0] = '\0';
  return 0;
}

// Decodes and checks every entry, as `payload test` does, without storing the bytes.
bool TestArchive(const fs::path& archive) {
  ExtractOptions options;
  options.VerifyDiscarded = true;
  return ExtractArchiveWith(archive.c_str(), Discard, nullptr, options) == ResultOk;
}

// Peak resident memory of `payload test` is measured in children of a helper forked while the
// benchmark is still small: a child forked from the benchmark itself would count the benchmark's
// own pages in its peak.
struct MemoryProbe {
  int requests = -1;  // archive paths, one per line, to the helper
  int answers = -1;   // peak KiB per request, as text lines, from the helper
};

#ifdef PAYLOAD_PROGRAM
long RunAndMeasure(const char* archive) {
  const pid_t child = fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    execl(PAYLOAD_PROGRAM, PAYLOAD_PROGRAM, "test", archive, nullptr);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}
#endif

MemoryProbe StartMemoryProbe() {
  MemoryProbe probe;
#ifdef PAYLOAD_PROGRAM
  int toHelper[2], fromHelper[2];
  if (pipe(toHelper) != 0 || pipe(fromHelper) != 0) return probe;
  if (fork() == 0) {
    close(toHelper[1]);
    close(fromHelper[0]);
    std::FILE* in = fdopen(toHelper[0], "r");
    std::FILE* out = fdopen(fromHelper[1], "w");
    char path[4096];
    while (std::fgets(path, sizeof path, in) != nullptr) {
      path[std::strcspn(path, "\n")] = '\0';
      std::fprintf(out, "%ld\n", RunAndMeasure(path));
      std::fflush(out);
    }
    _exit(0);
  }
  close(toHelper[0]);
  close(fromHelper[1]);
  probe.requests = toHelper[1];
  probe.answers = fromHelper[0];
#endif
  return probe;
}

// Peak resident memory in KiB of `payload test ARCHIVE`; -1 when unknown.
long PeakTestMemory(const MemoryProbe& probe, const fs::path& archive) {
  if (probe.requests < 0) return -1;
  const std::string request = archive.string() + "\n";
  if (write(probe.requests, request.data(), request.size()) != ssize_t(request.size())) return -1;
  std::string answer;
  char c;
  while (read(probe.answers, &c, 1) == 1 && c != '\n') answer += c;
  return answer.empty() ? -1 : std::atol(answer.c_str());
}

struct Row {
  std::string codec;
  size_t packed;
  double packSpeed;
  double unpackSpeed;
  long peakKiB;
};

Bytes ZlibCompress(const Bytes& data, int level) {
  uLongf size = compressBound(data.size());
  Bytes packed(size);
  compress2(packed.data(), &size, data.data(), data.size(), level);
  packed.resize(size);
  return packed;
}

void PrintCorpus(const char* name, const Bytes& data, const fs::path& folder, const MemoryProbe& probe) {
  std::vector<Row> rows;
  Bytes output(data.size());

  const Bytes zlib9 = ZlibCompress(data, 9);
  double inflateSpeed = 0;
  for (int level : {6, 9}) {
    Bytes packed;
    const double packSeconds = BestSeconds([&] { packed = ZlibCompress(data, level); });
    const double unpackSeconds = BestSeconds(
        [&] {
          uLongf size = output.size();
          if (uncompress(output.data(), &size, packed.data(), packed.size()) != Z_OK) std::abort();
        },
        DecodeBudget);
    if (output != data) std::abort();
    rows.push_back({"zlib " + std::to_string(level), packed.size(), MegabytesPerSecond(data.size(), packSeconds),
                    MegabytesPerSecond(data.size(), unpackSeconds), -1});
    if (level == 9) inflateSpeed = rows.back().unpackSpeed;
  }

  libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  Bytes deflated(libdeflate_zlib_compress_bound(compressor, data.size()));
  size_t deflatedSize = 0;
  const double deflateSeconds = BestSeconds([&] {
    deflatedSize = libdeflate_zlib_compress(compressor, data.data(), data.size(), deflated.data(), deflated.size());
  });
  const double libdeflateSeconds = BestSeconds(
      [&] {
        if (libdeflate_zlib_decompress(decompressor, deflated.data(), deflatedSize, output.data(), output.size(),
                                       nullptr) != LIBDEFLATE_SUCCESS)
          std::abort();
      },
      DecodeBudget);
  if (output != data) std::abort();
  rows.push_back({"libdeflate 12", deflatedSize, MegabytesPerSecond(data.size(), deflateSeconds),
                  MegabytesPerSecond(data.size(), libdeflateSeconds), -1});
  libdeflate_free_compressor(compressor);
  libdeflate_free_decompressor(decompressor);

  for (int level = packer::FastestLevel; level <= packer::SmallestLevel; ++level) {
    const fs::path archive = folder / (std::string(name) + std::to_string(level) + ".rar");
    size_t packed = 0;
    const double packSeconds = BestSeconds([&] { packed = PackArchive(data, level, archive); });
    const double unpackSeconds = BestSeconds(
        [&] {
          if (!TestArchive(archive)) std::abort();
        },
        DecodeBudget);
    rows.push_back({"ours " + std::to_string(level), packed, MegabytesPerSecond(data.size(), packSeconds),
                    MegabytesPerSecond(data.size(), unpackSeconds), PeakTestMemory(probe, archive)});
  }

  for (const Row& row : rows) {
    char peak[24] = "-";
    if (row.peakKiB >= 0) std::snprintf(peak, sizeof peak, "%ld", row.peakKiB);
    std::printf("%-7s %9zu  %-13s %9zu %6.1f%% %8.3f %8.1f %9.1f %8.2f %8s\n", name, data.size(), row.codec.c_str(),
                row.packed, 100.0 * double(row.packed) / double(data.size()), double(row.packed) / double(zlib9.size()),
                row.packSpeed, row.unpackSpeed, row.unpackSpeed / inflateSpeed, peak);
  }
  std::printf("\n");
}

}  // namespace

int main() {
  const MemoryProbe probe = StartMemoryProbe();
  char pattern[] = "/tmp/codec-bench-XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  std::printf("%-7s %9s  %-13s %9s %7s %8s %8s %9s %8s %8s\n", "corpus", "bytes", "codec", "packed", "ratio", "/zlib9",
              "pack", "unpack", "/inflate", "peak");
  std::printf("%-7s %9s  %-13s %9s %7s %8s %8s %9s %8s %8s\n", "", "", "", "bytes", "", "size", "MB/s", "MB/s", "speed",
              "KiB");
  PrintCorpus("text", TextCorpus(), folder, probe);
  PrintCorpus("binary", BinaryCorpus(), folder, probe);
  PrintCorpus("random", RandomBytes(3 << 20), folder, probe);
  std::printf("peak: resident memory of `payload test` on that archive (whole process)\n");
  fs::remove_all(folder);
  return 0;
}
