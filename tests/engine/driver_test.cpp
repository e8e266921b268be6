// The extraction walk as its callers see it: the callback's control, outputs, checks, times and
// attributes, and the results.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "engine/extract.h"

namespace {

using fixture::FileHeader;

// One callback call as the engine made it.
struct Call {
  std::string name;
  bool second;
  std::string data;  // the bytes delivered with the terminating zero, on a second call
  uint32_t size;
};

// Runs ExtractArchive with a callback that records every call and answers through decide,
// which may rewrite the name.
struct Harness {
  fixture::TempDir dir;
  std::vector<Call> calls;
  std::function<int(char* name, int index)> decide = [](char* name, int) {
    name[0] = '\0';
    return 0;
  };
  std::vector<uint32_t> pieces;                // output pieces, when options ask for progress
  std::function<void()> duringOutput = [] {};  // runs at each piece of output
  int firstCalls = 0;

  std::string Archive(const std::string& bytes) {
    const std::string path = dir / "archive.bin";
    fixture::WriteFile(path, bytes);
    return path;
  }

  static int Callback(char* name, const uint8_t* data, uint32_t size, void* user) {
    auto* self = static_cast<Harness*>(user);
    if (data != nullptr) {
      self->calls.push_back({name, true, std::string(reinterpret_cast<const char*>(data), size + 1), size});
      return 0;
    }
    self->calls.push_back({name, false, "", size});
    return self->decide(name, self->firstCalls++);
  }

  static void Progress(uint32_t bytes, void* user) {
    auto* self = static_cast<Harness*>(user);
    self->pieces.push_back(bytes);
    self->duringOutput();
  }

  int Run(const std::string& bytes, ExtractOptions options = {}) {
    const std::string path = Archive(bytes);
    return ExtractArchiveWith(path.c_str(), Callback, this, options);
  }

  // A decide that sends every entry to a file of the same name in the test folder.
  void ToFiles() {
    decide = [this](char* name, int) {
      std::string path = dir / name;
      std::strcpy(name, path.c_str());
      return 0;
    };
  }
};

std::string Head() { return fixture::Marker() + fixture::MainHeader(); }
std::string StoredBlock(const std::string& name, const std::string& data) {
  return fixture::FileBlock(fixture::Stored(name, data), data);
}
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

FileHeader Damaged(const std::string& name, const std::string& data) {
  FileHeader h = fixture::Stored(name, data);
  h.crc ^= 1;
  return h;
}

TEST(ExtractArchive, DiscardsEveryEntryWithoutCheckingWhenNamesAreEmptied) {
  Harness h;
  const std::string bytes =
      Head() + StoredBlock("A", "one") + fixture::FileBlock(Damaged("B", "two"), "two") + StoredBlock("C", "three");
  EXPECT_EQ(h.Run(bytes), ResultOk);
  ASSERT_EQ(h.calls.size(), 3u);
  EXPECT_EQ(h.calls[2].name, "C");
  EXPECT_EQ(h.calls[2].size, 5u);
}

TEST(ExtractArchive, VerifiesDiscardedEntriesWhenAsked) {
  Harness h;
  ExtractOptions verify;
  verify.VerifyDiscarded = true;
  EXPECT_EQ(h.Run(Head() + StoredBlock("A", "one") + StoredBlock("C", "three"), verify), ResultOk);
  EXPECT_EQ(h.Run(Head() + StoredBlock("A", "one") + fixture::FileBlock(Damaged("B", "two"), "two") +
                      StoredBlock("C", "three"),
                  verify),
            ResultDamaged);
  EXPECT_EQ(h.calls.back().name, "B");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.dir.Path()), {}), 2)
      << "only the archive and the prefix";
}

TEST(ExtractArchive, StopsAtOnceWhenTheCallbackAnswersNonZero) {
  Harness h;
  h.ToFiles();
  auto toFile = h.decide;
  h.decide = [&](char* name, int index) { return index == 2 ? 1 : toFile(name, index); };
  EXPECT_EQ(
      h.Run(Head() + StoredBlock("A", "1") + StoredBlock("B", "2") + StoredBlock("C", "3") + StoredBlock("D", "4")),
      ResultOk);
  EXPECT_EQ(fixture::ReadFile(h.dir / "A"), "1");
  EXPECT_EQ(fixture::ReadFile(h.dir / "B"), "2");
  EXPECT_FALSE(Exists(h.dir / "C"));
  EXPECT_EQ(h.calls.size(), 3u);
}

TEST(ExtractArchive, DeliversAMemoryEntryWithItsTagAndATerminatingZero) {
  Harness h;
  h.decide = [](char* name, int) {
    name[0] = '\x03';
    return 0;
  };
  const std::string big = fixture::Pattern(70000, 2);
  EXPECT_EQ(h.Run(Head() + StoredBlock("INSTALL.INF", "ID=7") + StoredBlock("BIG", big) + StoredBlock("E", "")),
            ResultOk);
  ASSERT_EQ(h.calls.size(), 6u);
  EXPECT_TRUE(h.calls[1].second);
  EXPECT_EQ(h.calls[1].name, "\x03NSTALL.INF");
  EXPECT_EQ(h.calls[1].data, std::string("ID=7\0", 5));
  EXPECT_EQ(h.calls[1].size, 4u);
  EXPECT_EQ(h.calls[3].data, big + std::string(1, '\0'));  // the sink is reused and grows
  EXPECT_EQ(h.calls[5].data, std::string(1, '\0'));
}

// A memory entry whose data ends early but matches its stored check is not handed over with a
// size the sink does not hold.
TEST(ExtractArchive, NeverDeliversMoreThanTheSinkHolds) {
  Harness h;
  h.decide = [](char* name, int) {
    name[0] = '\x01';
    return 0;
  };
  FileHeader shortData = fixture::Stored("S", "abc");
  shortData.unpackedSize = 100000;
  EXPECT_EQ(h.Run(Head() + fixture::FileBlock(shortData, "abc")), ResultDamaged);
  EXPECT_EQ(h.calls.size(), 1u);
}

// A name whose first byte is 0x80 or above is a path (here relative to the current folder).
TEST(ExtractArchive, WritesFilesForNamesOfAnyHighByte) {
  Harness h;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(h.dir.Path());
  h.decide = [](char* name, int) {
    std::strcpy(name, "\xE4pfel.txt");  // cp1252 a-umlaut
    return 0;
  };
  EXPECT_EQ(h.Run(Head() + StoredBlock("X", "fruit")), ResultOk);
  std::filesystem::current_path(previous);
  EXPECT_EQ(fixture::ReadFile(h.dir / "\xC3\xA4pfel.txt"), "fruit");  // UTF-8 on the host
}

TEST(ExtractArchive, DirectoriesGetNoCallbackAndLabelsNoOutput) {
  Harness h;
  h.ToFiles();
  FileHeader folder = fixture::Stored("FOLDER", "");
  folder.attributes = 0x10;
  FileHeader label = fixture::Stored("LABEL", "");
  label.attributes = 0x08;
  EXPECT_EQ(h.Run(Head() + fixture::FileBlock(folder, "") + fixture::FileBlock(label, "") + StoredBlock("A", "a")),
            ResultOk);
  ASSERT_EQ(h.calls.size(), 2u);
  EXPECT_EQ(h.calls[0].name, "LABEL");
  EXPECT_FALSE(Exists(h.dir / "LABEL"));
  EXPECT_FALSE(Exists(h.dir / "FOLDER"));
  EXPECT_EQ(fixture::ReadFile(h.dir / "A"), "a");
}

// Data behind a directory or label header is stepped over, not read as the next header.
TEST(ExtractArchive, StepsOverDataCarriedByDirectoriesAndLabels) {
  for (uint32_t attributes : {0x10u, 0x08u}) {
    Harness h;
    h.ToFiles();
    const std::string carried = StoredBlock("INNER", "not an entry");  // would parse as a header
    FileHeader odd = fixture::Stored("ODD", carried);
    odd.attributes = attributes;
    EXPECT_EQ(h.Run(Head() + fixture::FileBlock(odd, carried) + StoredBlock("A", "a")), ResultOk) << attributes;
    EXPECT_FALSE(Exists(h.dir / "INNER")) << attributes;
    EXPECT_EQ(fixture::ReadFile(h.dir / "A"), "a") << attributes;
  }
}

TEST(ExtractArchive, AFailedCheckDeletesTheFileAndEndsTheWalk) {
  Harness h;
  h.ToFiles();
  EXPECT_EQ(
      h.Run(Head() + StoredBlock("A", "a") + fixture::FileBlock(Damaged("B", "bbb"), "bbb") + StoredBlock("C", "c")),
      ResultDamaged);
  EXPECT_EQ(fixture::ReadFile(h.dir / "A"), "a");
  EXPECT_FALSE(Exists(h.dir / "B"));
  EXPECT_FALSE(Exists(h.dir / "C"));
  EXPECT_EQ(h.calls.size(), 2u);
}

TEST(ExtractArchive, AFailedMemoryEntryIsNotDelivered) {
  Harness h;
  h.decide = [](char* name, int) {
    name[0] = '\x02';
    return 0;
  };
  EXPECT_EQ(h.Run(Head() + fixture::FileBlock(Damaged("B", "bbb"), "bbb")), ResultDamaged);
  EXPECT_EQ(h.calls.size(), 1u);
}

TEST(ExtractArchive, Results) {
  FileHeader continued = fixture::Stored("A", "a");
  continued.flags |= 0x0001;
  FileHeader oldMethod = fixture::Stored("A", "abc");
  oldMethod.method = 0x33;
  oldMethod.unpackVersion = 15;
  FileHeader empty = fixture::Stored("E", "");
  FileHeader wrongHeaderCheck = fixture::Stored("A", "a");
  wrongHeaderCheck.breakHeaderCheck = true;
  FileHeader encrypted = fixture::Stored("A", "plain");
  encrypted.flags |= 0x0004;
  FileHeader hugePacked = fixture::Stored("A", "a");
  hugePacked.packedSize = 0x80000000;
  FileHeader hugeUnpacked = fixture::Stored("A", "a");
  hugeUnpacked.unpackedSize = 0x80000000;
  const struct {
    const char* what;
    std::string bytes;
    int result;
    size_t calls;
  } cases[] = {
      {"no archive in the file", "just text, no archive here", ResultNoArchive, 0},
      {"first entry continues a volume", Head() + fixture::FileBlock(continued, "a"), ResultNoArchive, 0},
      {"a later entry may continue", Head() + StoredBlock("B", "b") + fixture::FileBlock(continued, "a"), ResultOk, 2},
      {"method without a decoder", Head() + fixture::FileBlock(oldMethod, "abc"), ResultDamaged, 1},
      {"empty entry with check 0", Head() + fixture::FileBlock(empty, ""), ResultOk, 1},
      {"wrong header check", Head() + fixture::FileBlock(wrongHeaderCheck, "a"), ResultOk, 1},
      {"encrypted data is not decrypted", Head() + fixture::FileBlock(encrypted, "\x13\x37\x42\x99\x01"), ResultDamaged,
       1},
      {"packed size of 2^31", Head() + fixture::FileBlock(hugePacked, "a"), ResultEntryTooLarge, 0},
      {"unpacked size of 2^31", Head() + fixture::FileBlock(hugeUnpacked, "a"), ResultEntryTooLarge, 0},
      {"end after a sub-block and an end block",
       Head() + StoredBlock("A", "a") + fixture::Block(0x77, 0, "", 2, true) + "zz" + fixture::Block(0x7B, 0, ""),
       ResultOk, 1},
  };
  for (const auto& c : cases) {
    Harness h;
    h.ToFiles();
    EXPECT_EQ(h.Run(c.bytes), c.result) << c.what;
    EXPECT_EQ(h.calls.size(), c.calls) << c.what;
  }
  Harness h;
  EXPECT_EQ(ExtractArchive((h.dir / "missing").c_str(), Harness::Callback, &h), ResultNoArchive);
}

// The end of the file inside a block is damage, wherever it falls; only an end exactly between
// two blocks looks like the archive's own end.
TEST(ExtractArchive, AnArchiveCutShortIsDamaged) {
  const std::string a = StoredBlock("A", "alpha");
  const std::string b = StoredBlock("BRAVO.TXT", "bravo data");
  const std::string signature = fixture::Block(0x79, 0, "sig", 3, true) + "xyz";
  // Its data holds 10 bytes, whose check it carries: it delivers fewer bytes than it claims.
  FileHeader endsEarly = fixture::Stored("BIG", std::string(10, 'e'));
  endsEarly.unpackedSize = 1000000;
  const struct {
    const char* what;
    std::string bytes;
    bool toFiles;
    int result;
  } cases[] = {
      {"whole", Head() + a + b, true, ResultOk},
      {"cut between two blocks", Head() + a, true, ResultOk},
      {"cut inside a fixed header", Head() + a + b.substr(0, 20), true, ResultDamaged},
      {"cut inside a header's common part", Head() + a + b.substr(0, 5), false, ResultDamaged},
      {"cut inside a name", Head() + a + b.substr(0, 32 + 5), false, ResultDamaged},
      {"cut inside a written entry's data", Head() + a + b.substr(0, b.size() - 4), true, ResultDamaged},
      {"cut inside a discarded entry's data", Head() + a + b.substr(0, b.size() - 4), false, ResultDamaged},
      {"cut inside a block stepped over", Head() + a + signature.substr(0, signature.size() - 1), false, ResultDamaged},
      {"cut inside the main header's rest", fixture::Marker() + fixture::MainHeader(0, 20) + "123", false,
       ResultDamaged},
      {"fewer bytes than the unpacked size", Head() + a + fixture::FileBlock(endsEarly, std::string(10, 'e')) + b, true,
       ResultDamaged},
  };
  for (const auto& c : cases) {
    Harness h;
    if (c.toFiles) h.ToFiles();
    EXPECT_EQ(h.Run(c.bytes), c.result) << c.what;
    if (c.toFiles) {
      EXPECT_EQ(Exists(h.dir / "A"), c.bytes.find(a) != std::string::npos) << c.what;
    }
    for (const char* name : {"BRAVO.TXT", "BIG"})
      EXPECT_EQ(Exists(h.dir / name), c.result == ResultOk && c.bytes.find(name) != std::string::npos)
          << c.what << " " << name;
  }
}

// A file entry is written under a temporary name and takes its path only once it verified: until
// then, and when it fails, the path holds what it held before.
TEST(ExtractArchive, AFileTakesItsPathOnlyWhenVerified) {
  for (const bool damaged : {false, true}) {
    Harness h;
    h.ToFiles();
    fixture::WriteFile(h.dir / "KEEP.TXT", "precious");
    fixture::WriteFile(h.dir / "~0000.pending", "a file of its own");  // never taken for the temporary one
    bool pathUntouched = false, pendingSeen = false;
    h.duringOutput = [&] {
      pathUntouched = fixture::ReadFile(h.dir / "KEEP.TXT") == "precious";
      pendingSeen = Exists(h.dir / "~0001.pending");
    };
    ExtractOptions progress;
    progress.Progress = Harness::Progress;
    const FileHeader keep = damaged ? Damaged("KEEP.TXT", "new") : fixture::Stored("KEEP.TXT", "new");
    EXPECT_EQ(h.Run(Head() + fixture::FileBlock(keep, "new"), progress), damaged ? ResultDamaged : ResultOk);
    EXPECT_TRUE(pathUntouched) << damaged;
    EXPECT_TRUE(pendingSeen) << damaged;
    EXPECT_EQ(fixture::ReadFile(h.dir / "KEEP.TXT"), damaged ? "precious" : "new");
    EXPECT_EQ(fixture::ReadFile(h.dir / "~0000.pending"), "a file of its own");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.dir.Path()), {}), 4)
        << "prefix, archive, KEEP.TXT, the other file";
  }
}

// A file that another opener holds against writing is not replaced, as Windows does not replace it.
TEST(ExtractArchive, AFileHeldAgainstWritingIsNotReplaced) {
  Harness h;
  h.ToFiles();
  fixture::WriteFile(h.dir / "A", "held");
  FILE* holder = _fsopen((h.dir / "A").c_str(), "rb", _SH_DENYWR);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(h.Run(Head() + StoredBlock("A", "new")), ResultOutputInUse);
  std::fclose(holder);
  EXPECT_EQ(fixture::ReadFile(h.dir / "A"), "held");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.dir.Path()), {}), 3) << "the prefix, the archive and A";
}

TEST(ExtractArchive, OldFormatEntriesCarryTheSixteenBitChecksum) {
  std::string image(1000, 'x');
  image.replace(28, 4, "RSFX");
  // The main header's 13 bytes begin with the old marker; its size field says 13.
  const std::string oldMain = std::string("\x52\x45\x7E\x5E\x00\x0D\x00", 7) + std::string(6, '\0');
  FileHeader good = fixture::Stored("A", "abc");
  good.crc = 0x0556;
  for (const bool damaged : {false, true}) {
    Harness h;
    h.ToFiles();
    if (damaged) good.crc = 0x0557;
    EXPECT_EQ(h.Run(image + oldMain + fixture::FileBlock(good, "abc")), damaged ? ResultDamaged : ResultOk);
    EXPECT_EQ(Exists(h.dir / "A"), !damaged);
  }
}

TEST(ExtractArchive, OutputThatCannotBeCreated) {
  Harness h;
  h.decide = [&](char* name, int) {
    std::strcpy(name, (h.dir / "no such folder/A").c_str());
    return 0;
  };
  EXPECT_EQ(h.Run(Head() + StoredBlock("A", "a")), ResultCreateFailed);
}

// A read-only file at the output path is replaced by a verified entry, which brings its own
// attributes; a damaged entry leaves it as it was, read-only.
TEST(ExtractArchive, AReadOnlyFileIsReplacedOnlyByAVerifiedEntry) {
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "verified");
    Harness readOnly;
    readOnly.ToFiles();
    fixture::WriteFile(readOnly.dir / "A", "old");
    chmod((readOnly.dir / "A").c_str(), 0444);
    FileHeader entry = fixture::Stored("A", "new");
    if (damaged) entry.crc ^= 1;
    EXPECT_EQ(readOnly.Run(Head() + fixture::FileBlock(entry, "new")), damaged ? ResultDamaged : ResultOk);
    EXPECT_EQ(fixture::ReadFile(readOnly.dir / "A"), damaged ? "old" : "new");
    struct stat status;
    ASSERT_EQ(stat((readOnly.dir / "A").c_str(), &status), 0);
    EXPECT_EQ((status.st_mode & S_IWUSR) == 0, damaged);
  }
}

TEST(ExtractArchive, StoredDataIsCopiedInChunksAndCutToTheUnpackedSize) {
  Harness h;
  ExtractOptions progress;
  progress.Progress = Harness::Progress;
  const std::string data = fixture::Pattern(100000, 4);
  EXPECT_EQ(h.Run(Head() + StoredBlock("A", data), progress), ResultOk);
  EXPECT_EQ(h.pieces, (std::vector<uint32_t>{32768, 32768, 32768, 1696}));

  // Verified without output, the same entry is read in larger pieces and checked whole.
  Harness verified;
  ExtractOptions verify = progress;
  verify.VerifyDiscarded = true;
  EXPECT_EQ(verified.Run(Head() + StoredBlock("A", data), verify), ResultOk);
  EXPECT_EQ(verified.pieces, (std::vector<uint32_t>{100000}));
  FileHeader damaged = fixture::Stored("A", data);
  damaged.crc ^= 1;
  EXPECT_EQ(verified.Run(Head() + fixture::FileBlock(damaged, data), verify), ResultDamaged);

  Harness cut;
  cut.ToFiles();
  FileHeader longer = fixture::Stored("A", "abc");
  longer.packedSize = 6;
  EXPECT_EQ(cut.Run(Head() + fixture::FileBlock(longer, "abcdef") + StoredBlock("B", "b")), ResultOk);
  EXPECT_EQ(fixture::ReadFile(cut.dir / "A"), "abc");
  EXPECT_EQ(fixture::ReadFile(cut.dir / "B"), "b");
}

TEST(ExtractArchive, WrittenFilesTakeTheArchivedTimeAsLocalTimeAndTheAttributes) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  Harness h;
  h.ToFiles();
  FileHeader summer = fixture::Stored("SUMMER", "s");  // 2024-05-17 12:34:56, summer time: UTC+2
  FileHeader winter = fixture::Stored("WINTER", "w");
  winter.time = (uint32_t(43) << 25 | 1u << 21 | 2u << 16) | (3u << 11 | 4u << 5 | 5u);  // 2023-01-02 03:04:10
  winter.attributes = 0x21;
  EXPECT_EQ(h.Run(Head() + fixture::FileBlock(summer, "s") + fixture::FileBlock(winter, "w")), ResultOk);
  struct stat info;
  ASSERT_EQ(stat((h.dir / "SUMMER").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1715949296 - 2 * 3600);  // 12:34:56 as UTC, less two hours
  EXPECT_NE(info.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(GetFileAttributesA((h.dir / "SUMMER").c_str()), DWORD(FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_EQ(stat((h.dir / "WINTER").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1672628650 - 3600);
  EXPECT_EQ(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH), 0u);
  EXPECT_EQ(GetFileAttributesA((h.dir / "WINTER").c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
  // The creation and access times are those the file got when it was written.
  EXPECT_GE(info.st_atim.tv_sec, std::time(nullptr) - 600);
  unsetenv("TZ");
  tzset();
}

// Others may read the archive during a walk but not write it.
TEST(ExtractArchive, HoldsTheArchiveAgainstWritersDuringTheWalk) {
  Harness h;
  bool readable = false, writable = true;
  const std::string path = h.Archive(Head() + StoredBlock("A", "a"));
  h.decide = [&](char* name, int) {
    FILE* reader = _fsopen(path.c_str(), "rb", _SH_DENYNO);
    readable = reader != nullptr;
    if (reader != nullptr) std::fclose(reader);
    FILE* writer = _fsopen(path.c_str(), "r+b", _SH_DENYNO);
    writable = writer != nullptr;
    if (writer != nullptr) std::fclose(writer);
    name[0] = '\0';
    return 0;
  };
  EXPECT_EQ(ExtractArchive(path.c_str(), Harness::Callback, &h), ResultOk);
  EXPECT_TRUE(readable);
  EXPECT_FALSE(writable);
  FILE* after = _fsopen(path.c_str(), "r+b", _SH_DENYNO);
  EXPECT_NE(after, nullptr);
  if (after != nullptr) std::fclose(after);
}

}  // namespace
