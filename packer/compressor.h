// The compressor's inner face: the steps of compression in the RAR 2.0 method.
// Only the packer's own files and its tests include this header.
#pragma once

#include <cstdint>
#include <vector>

#include "format/rar20.h"

namespace packer {

uint32_t LengthSlot(uint32_t lengthCode);       // 0..255 -> 0..27
uint32_t DistanceSlot(uint32_t distance);       // 1..1,048,576 -> 0..47
uint32_t ShortDistanceSlot(uint32_t distance);  // 1..256 -> 0..7

// Most significant bit first, as the decoder's peek reads them.
class BitWriter {
 public:
  void Put(uint32_t value, uint32_t count);  // count 0..25
  void FlushToByte();
  uint64_t BitCount() const { return uint64_t(bytes_.size()) * 8 + pending_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t accumulator_ = 0;
  uint32_t pending_ = 0;
};

// Code lengths (0 for unused symbols) of an optimal prefix code whose lengths do not pass
// maxLength; a lone used symbol gets length 1.
void BuildCodeLengths(const uint32_t* frequencies, uint32_t count, uint32_t maxLength, uint8_t* lengths);

// Canonical codes as the decoder builds them: shorter codes first, within one length by symbol.
void BuildCanonicalCodes(const uint8_t* lengths, uint32_t count, uint16_t* codes);

// One decoded step of the stream: a literal, a match in one of its symbol kinds, as the parser
// chose it. For 257..260 and 270..297 lengthCode is the value the length slot carries (the
// length less its base and bonuses); distance is the match distance where the symbol has one.
struct Token {
  uint16_t symbol;
  uint16_t lengthCode;
  uint32_t distance;
};

struct CodeTables {
  uint8_t lengths[rar20::TableLengths];  // main, then distance, then repeat lengths
  uint16_t codes[rar20::TableLengths];
};

// Writes one table block (audio flag 0) with the 19-symbol length code, as deltas to previous
// when keeping them is smaller; previous becomes lengths. Returns the bits written.
void WriteTableBlock(BitWriter& out, const uint8_t* lengths, uint8_t* previous);
uint64_t TableBlockBits(const uint8_t* lengths, const uint8_t* previous);

// Writes one token with the tables in force.
void WriteToken(BitWriter& out, const Token& token, const CodeTables& tables);

struct LevelParams {
  uint32_t longBucket;      // positions kept per 8-byte hash, all tried by a search
  uint32_t chainLimit;      // hash chain links followed per search
  uint32_t chainReach;      // how far back the chain walk goes
  uint32_t goodLength;      // once a match this long is found, a quarter of the links remain
  uint32_t niceLength;      // a match this long ends the search
  uint32_t lazyBelow;       // a match shorter than this waits to see the one a byte later
  uint32_t skipInsideFrom;  // a match this long leaves the positions inside it out of the tables (0: none)
  uint32_t blockTokens;     // tokens per block of statistics
};
const LevelParams& ParamsOfLevel(int level);

// The RAR 2.0 compressor. Mirrors the decoder's state (window, distance ring, last match, code
// lengths, tables in force) across the entries of a solid stream.
class Compressor {
 public:
  explicit Compressor(int level);
  ~Compressor();

  // Compresses one entry; solid continues the state the previous call left, otherwise the state
  // starts as the decoder's reset leaves it. The entry's packed bytes replace out.
  void CompressEntry(const uint8_t* data, uint64_t size, bool solid, std::vector<uint8_t>& out);

  // Forgets the entry the last CompressEntry took, which is stored instead: the decoder copies a
  // stored entry past its window, history and tables, so a solid stream goes on from the state
  // before it. Positions of the entry left in the match tables are checked against the bytes
  // like every candidate, and lose nothing but a little compression.
  void DropLastEntry();

 private:
  // What CompressEntry changes besides the stream and the match tables, as it was before the
  // entry.
  struct EntryStart {
    uint64_t streamEnd;
    uint64_t validStart;
    uint64_t hashedUpTo;
    uint32_t recentDistances[4];
    uint32_t recentCount;
    uint32_t previousLength;
    uint32_t previousDistance;
    uint8_t previousLengths[rar20::TableLengths];
    CodeTables tables;
    bool tablesInForce;
  };

  struct Match {
    uint32_t length = 0;
    uint32_t distance = 0;
    uint16_t symbol = 0;
    uint16_t lengthCode = 0;
    int32_t gain = 0;  // bits saved against literals, by the current cost estimate
  };

  void AppendToStream(const uint8_t* data, uint64_t size);
  void InsertHashes(uint64_t end);
  uint32_t MatchLengthAt(uint64_t position, uint32_t distance, uint32_t limit) const;
  uint32_t RunLength(uint64_t position, uint32_t limit) const;
  uint64_t RunStart(uint64_t position, uint64_t floor) const;
  void PrefetchTables(uint64_t position) const;
  void ProbeLong(Match& best, uint64_t position, uint32_t available, uint64_t reach);
  void SearchChain(Match& best, uint64_t position, uint32_t available, uint64_t reach);
  Match FindBestMatch(uint64_t position, uint64_t end);
  void Consider(Match& best, uint64_t position, uint32_t length, uint32_t distance, uint16_t symbol,
                uint16_t lengthCode);
  void ConsiderLongMatch(Match& best, uint64_t position, uint32_t length, uint32_t distance);
  int32_t LiteralCost(uint64_t position, uint32_t length);
  uint32_t TokenCost(const Token& token) const;
  void TakeMatch(const Match& match);
  void ParseBlock(uint64_t& position, uint64_t end, std::vector<Token>& tokens);
  void EmitBlock(const std::vector<Token>& tokens, bool entryStart, bool leaveComplete, bool solid, BitWriter& out);
  void UpdateCostModel();

  LevelParams params_;
  EntryStart entryStart_ = {};

  // The solid stream: bytes from streamBase_ on, at least the last WindowSize before the current
  // entry. Positions are absolute offsets in the stream.
  std::vector<uint8_t> stream_;
  uint64_t streamBase_ = 0;
  uint64_t streamEnd_ = 0;
  uint64_t validStart_ = 0;  // matches never reach before this (the decoder's window is zero there)
  uint64_t hashedUpTo_ = 0;

  // Hash chains: head of each 4-byte hash (position + 1, 0 for none) and, per window slot, the
  // distance to the previous position of the same hash (0 for none within the window); the slot of
  // a position left out inside a long match keeps what an older position put there, a wrong link
  // at worst, since every candidate is compared with the bytes. Shorter matches have one candidate
  // each: the last position of the same 3-byte hash or 2-byte value.
  std::vector<uint32_t> head_;
  std::vector<uint32_t> chain_;
  std::vector<uint32_t> lastTriple_;
  std::vector<uint32_t> lastPair_;
  // The last longBucket positions of each 8-byte hash, across the window, in the order of a ring
  // whose next slot longNext_ keeps.
  std::vector<uint32_t> longBuckets_;
  std::vector<uint8_t> longNext_;

  // The literal costs summed from costBase_ on: costSums_[i] is the cost of the bytes from
  // costBase_ to costBase_ + i, valid while the cost model stays.
  uint64_t costBase_ = 0;
  std::vector<uint32_t> costSums_;

  // The decoder's match history.
  uint32_t recentDistances_[4] = {};
  uint32_t recentCount_ = 0;
  uint32_t previousLength_ = 0;
  uint32_t previousDistance_ = 0;

  // The decoder's tables: previous code lengths and the codes in force.
  uint8_t previousLengths_[rar20::TableLengths] = {};
  CodeTables tables_ = {};
  bool tablesInForce_ = false;

  // Bit costs used by the parser, from the tables in force or defaults.
  uint8_t mainCost_[rar20::MainSymbols];
  uint8_t distanceCost_[rar20::DistanceSymbols];
  uint8_t repeatCost_[rar20::RepeatSymbols];
};

}  // namespace packer
