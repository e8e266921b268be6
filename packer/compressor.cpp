// The RAR 2.0 compressor: parser, block statistics and block output, over the match finder of
// match_finder.h. The parser keeps the decoder's own view of the stream (window, distance ring,
// last match, tables in force), so that every symbol it chooses decodes to the bytes it stands for.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "packer/compressor.h"
#include "packer/match_finder.h"

namespace packer {

using namespace rar20;

namespace {

constexpr uint32_t DefaultLiteralCost = 8;
constexpr uint32_t DefaultSymbolCost = 8;
constexpr uint32_t UnusedSymbolCost = 14;  // a symbol the tables in force cannot code
// A table block costs the decoder about as much work as this many bits of symbols: a new table must
// save more than that. Several table blocks fit a small file's few hundred bits.
constexpr uint64_t TableBlockCost = 64;
// Tables that code every symbol weight the used ones this much above the unused ones; a block's
// counts stay far below 2^32 / UsedSymbolWeight.
constexpr uint32_t UsedSymbolWeight = 4096;
// A 3-byte match farther back than this costs more in distance bits than its literals do.
constexpr uint32_t FarthestTriple = 0x2000;

// From fast to small. Level 1 still looks a byte ahead for short matches and follows a few
// links: without that, text comes out as so many literals and short matches that it decodes more
// slowly than inflate, and a payload is decoded far more often than it is packed. The chain walk
// stays near, where its links and bytes are still in the processor's cache: each link farther back
// costs a miss or two, while the repeats that lie far back are mostly long ones, which the long
// hash finds in a few probes whose misses overlap. The more positions each long hash keeps, the
// more of those repeats a level finds: they are worth more than a longer chain walk. Blocks of
// 16,384 tokens follow the statistics of the data closely enough to pay for their tables.
constexpr LevelParams Levels[] = {
    {4, 8, 0x8000, 16, 24, 8, 16, 16384},       // 1
    {6, 8, 0x8000, 24, 48, 16, 32, 16384},      // 2
    {8, 6, 0x10000, 32, 64, 16, 32, 16384},     // 3
    {16, 48, 0x20000, 128, 192, 64, 0, 16384},  // 4
    {16, 96, 0x40000, 128, 192, 64, 0, 16384},  // 5
};
constexpr bool LongBucketsFit() {
  for (const LevelParams& level : Levels)
    if (level.longBucket == 0 || level.longBucket > MaxLongBucket) return false;
  return true;
}
static_assert(LongBucketsFit());

}  // namespace

const LevelParams& ParamsOfLevel(int level) { return Levels[std::clamp(level, 1, 5) - 1]; }

Compressor::Compressor(int level)
    : params_(ParamsOfLevel(level)),
      head_(size_t(1) << HashBits),
      chain_(WindowSize),
      lastTriple_(size_t(1) << TripleHashBits),
      lastPair_(size_t(1) << 16),
      longBuckets_(size_t(params_.longBucket) << LongHashBits),
      longNext_(size_t(1) << LongHashBits) {
  UpdateCostModel();
}

Compressor::~Compressor() = default;

int32_t Compressor::LiteralCost(uint64_t position, uint32_t length) {
  const uint64_t last = position + length - costBase_;
  while (costSums_.size() <= last) {
    const uint64_t at = costBase_ + costSums_.size() - 1;
    costSums_.push_back(costSums_.back() + mainCost_[stream_[at - streamBase_]]);
  }
  return int32_t(costSums_[last] - costSums_[position - costBase_]);
}

uint32_t Compressor::TokenCost(const Token& token) const {
  const uint32_t symbol = token.symbol;
  uint32_t cost = mainCost_[symbol];
  if (symbol >= MatchSymbol) {
    const uint32_t slot = DistanceSlot(token.distance);
    cost += LengthExtra[symbol - MatchSymbol] + distanceCost_[slot] + DistanceExtra[slot];
  } else if (symbol >= ShortMatchSymbol && symbol < TableSwitchSymbol) {
    cost += ShortDistanceExtra[symbol - ShortMatchSymbol];
  } else if (symbol >= OldDistanceSymbol && symbol < ShortMatchSymbol) {
    const uint32_t slot = LengthSlot(token.lengthCode);
    cost += repeatCost_[slot] + LengthExtra[slot];
  }
  return cost;
}

// A candidate replaces the best one when it saves more bits against coding its bytes as literals.
void Compressor::Consider(Match& best, uint64_t position, uint32_t length, uint32_t distance, uint16_t symbol,
                          uint16_t lengthCode) {
  const Token token{symbol, lengthCode, distance};
  const int32_t gain = LiteralCost(position, length) - int32_t(TokenCost(token));
  if (gain > best.gain) best = {length, distance, symbol, lengthCode, gain};
}

// A match of symbols 270..297, when its symbol can carry it: at a distance with a length bonus the
// shortest such match is longer than MatchMinLength.
void Compressor::ConsiderLongMatch(Match& best, uint64_t position, uint32_t length, uint32_t distance) {
  const uint32_t shortest = MatchLength(0, distance);
  if (length < shortest) return;
  const uint32_t code = length - shortest;
  Consider(best, position, length, distance, uint16_t(MatchSymbol + LengthSlot(code)), uint16_t(code));
}

// Candidates in the decoder's symbol kinds: the last match repeated (256), the four recent
// distances (257..260), a short match (261..268), a 3-byte match, the far repeats of eight bytes
// and the longest matches of the near hash chain (270..297). Each length is held to what its
// symbol can carry at that distance.
Compressor::Match Compressor::FindBestMatch(uint64_t position, uint64_t end) {
  PrefetchTables(position + 1);  // for a lazy look a byte later
  Match best;
  const uint32_t available = uint32_t(std::min<uint64_t>(end - position, MaxMatchLength));
  const uint64_t reach = std::min<uint64_t>(position - validStart_, WindowSize);
  if (available < 2) return best;

  if (previousLength_ > 0 && previousDistance_ > 0 && previousDistance_ <= reach && previousLength_ <= available &&
      MatchLengthAt(position, previousDistance_, previousLength_) == previousLength_) {
    Consider(best, position, previousLength_, previousDistance_, RepeatLastSymbol, 0);
  }

  for (uint32_t n = 1; n <= 4; ++n) {
    const uint32_t distance = recentDistances_[(recentCount_ - n) & 3];
    if (distance == 0 || distance > reach) continue;
    const uint32_t shortest = OldDistanceLength(0, distance);
    const uint32_t length =
        MatchLengthAt(position, distance, std::min(available, OldDistanceLength(MaxLengthCode, distance)));
    if (length < shortest) continue;
    Consider(best, position, length, distance, uint16_t(OldDistanceSymbol + n - 1), uint16_t(length - shortest));
  }

  const uint8_t* p = &stream_[position - streamBase_];
  const uint32_t pair = lastPair_[uint32_t(p[0]) << 8 | p[1]];
  if (pair != 0) {
    const uint32_t distance = StoredDistance(position, pair);
    // The pair there may be another since an entry was dropped.
    if (distance != 0 && distance <= std::min<uint64_t>(reach, MaxShortDistance) &&
        MatchLengthAt(position, distance, 2) == 2)
      Consider(best, position, 2, distance, uint16_t(ShortMatchSymbol + ShortDistanceSlot(distance)), 0);
  }

  if (available < MatchMinLength) return best;
  const uint32_t triple = lastTriple_[Hash3(p)];
  if (triple != 0) {
    const uint32_t distance = StoredDistance(position, triple);
    if (distance != 0 && distance <= std::min<uint64_t>(reach, FarthestTriple)) {
      const uint32_t length =
          MatchLengthAt(position, distance, std::min(available, MatchLength(MaxLengthCode, distance)));
      ConsiderLongMatch(best, position, length, distance);
    }
  }
  if (available >= LongHashBytes) ProbeLong(best, position, available, reach);
  if (available > MatchMinLength) SearchChain(best, position, available, std::min<uint64_t>(reach, params_.chainReach));
  return best;
}

void Compressor::TakeMatch(const Match& match) {
  recentDistances_[recentCount_ & 3] = match.distance;
  ++recentCount_;
  previousDistance_ = match.distance;
  previousLength_ = match.length;
}

// Chooses tokens from position on until the block is full or the entry ends. With lazy matching a
// match is put off by one byte when the match found there saves more.
void Compressor::ParseBlock(uint64_t& position, uint64_t end, std::vector<Token>& tokens) {
  costBase_ = position;
  costSums_.assign(1, 0);
  Match pending = FindBestMatch(position, end);
  while (position < end && tokens.size() < params_.blockTokens) {
    Match match = pending;
    if (match.length > 0 && match.length < params_.lazyBelow && position + 1 < end) {
      InsertHashes(position + 1);
      const Match next = FindBestMatch(position + 1, end);
      if (next.gain > match.gain + 1) {
        tokens.push_back({stream_[position - streamBase_], 0, 0});
        ++position;
        pending = next;
        continue;
      }
    }
    if (match.length == 0) {
      tokens.push_back({stream_[position - streamBase_], 0, 0});
      ++position;
    } else {
      tokens.push_back({match.symbol, match.lengthCode, match.distance});
      TakeMatch(match);
      // Positions inside a long match seldom start a better match later, and hashing them takes a
      // good part of the time on text: the fast levels hash only its first and last.
      if (params_.skipInsideFrom != 0 && match.length >= params_.skipInsideFrom) {
        InsertHashes(position + 1);
        hashedUpTo_ = std::max(hashedUpTo_, position + match.length - 1);
      }
      position += match.length;
      PrefetchTables(position);
    }
    InsertHashes(position);
    if (position < end) pending = FindBestMatch(position, end);
  }
}

void Compressor::UpdateCostModel() {
  for (uint32_t s = 0; s < MainSymbols; ++s) {
    const uint8_t length = tables_.lengths[s];
    mainCost_[s] = tablesInForce_ ? (length ? length : UnusedSymbolCost)
                                  : (s < LiteralSymbols ? DefaultLiteralCost : DefaultSymbolCost);
  }
  for (uint32_t s = 0; s < DistanceSymbols; ++s) {
    const uint8_t length = tables_.lengths[MainSymbols + s];
    distanceCost_[s] = tablesInForce_ ? (length ? length : UnusedSymbolCost) : 5;
  }
  for (uint32_t s = 0; s < RepeatSymbols; ++s) {
    const uint8_t length = tables_.lengths[MainSymbols + DistanceSymbols + s];
    repeatCost_[s] = tablesInForce_ ? (length ? length : UnusedSymbolCost) : 4;
  }
}

namespace {

void CountTokens(const std::vector<Token>& tokens, uint32_t* frequencies) {
  uint32_t* distance = frequencies + MainSymbols;
  uint32_t* repeat = distance + DistanceSymbols;
  for (const Token& t : tokens) {
    ++frequencies[t.symbol];
    if (t.symbol >= MatchSymbol) {
      ++distance[DistanceSlot(t.distance)];
    } else if (t.symbol >= OldDistanceSymbol && t.symbol < ShortMatchSymbol) {
      ++repeat[LengthSlot(t.lengthCode)];
    }
  }
}

// Bits of the block's symbols coded with lengths, or none when a used symbol has no code.
bool CodedBits(const uint32_t* frequencies, const uint8_t* lengths, uint64_t& bits) {
  bits = 0;
  for (uint32_t s = 0; s < TableLengths; ++s) {
    if (frequencies[s] == 0) continue;
    if (lengths[s] == 0) return false;
    bits += uint64_t(frequencies[s]) * lengths[s];
  }
  return true;
}

void BuildTableLengths(const uint32_t* frequencies, uint8_t* lengths) {
  BuildCodeLengths(frequencies, MainSymbols, MaxCodeLength, lengths);
  BuildCodeLengths(frequencies + MainSymbols, DistanceSymbols, MaxCodeLength, lengths + MainSymbols);
  BuildCodeLengths(frequencies + MainSymbols + DistanceSymbols, RepeatSymbols, MaxCodeLength,
                   lengths + MainSymbols + DistanceSymbols);
}

// Lengths that give every symbol a code: the unused symbols, weighted far below every used one,
// share what little code space the used ones leave over, mostly at the longest length.
void BuildCompleteLengths(const uint32_t* frequencies, uint8_t* lengths) {
  uint32_t weights[TableLengths];
  for (uint32_t s = 0; s < TableLengths; ++s) weights[s] = frequencies[s] * UsedSymbolWeight + 1;
  BuildTableLengths(weights, lengths);
}

}  // namespace

// A block keeps the tables in force when they code it in fewer bits than a new table block and
// new codes would, with TableBlockCost bits more for the decoder's work on a table block. Every
// table codes the table switch 269, so the next block can always change.
void Compressor::EmitBlock(const std::vector<Token>& tokens, bool entryStart, bool leaveComplete, bool solid,
                           BitWriter& out) {
  uint32_t frequencies[TableLengths] = {};
  CountTokens(tokens, frequencies);
  ++frequencies[TableSwitchSymbol];

  const bool tableBlockOpensEntry = entryStart && !solid;
  bool newTables = tableBlockOpensEntry || !tablesInForce_;
  uint8_t lengths[TableLengths];
  if (leaveComplete) {
    BuildCompleteLengths(frequencies, lengths);
  } else {
    BuildTableLengths(frequencies, lengths);
  }
  if (!newTables) {
    uint64_t oldBits = 0;
    uint64_t newBits = 0;
    CodedBits(frequencies, lengths, newBits);
    const bool oldCodesAll = CodedBits(frequencies, tables_.lengths, oldBits);
    newBits += tables_.lengths[TableSwitchSymbol] + TableBlockBits(lengths, previousLengths_) + TableBlockCost;
    newTables = !oldCodesAll || newBits < oldBits;
  }
  if (newTables) {
    if (!tableBlockOpensEntry) WriteToken(out, {TableSwitchSymbol, 0, 0}, tables_);
    WriteTableBlock(out, lengths, previousLengths_);
    std::memcpy(tables_.lengths, lengths, TableLengths);
    BuildCanonicalCodes(tables_.lengths, MainSymbols, tables_.codes);
    BuildCanonicalCodes(tables_.lengths + MainSymbols, DistanceSymbols, tables_.codes + MainSymbols);
    BuildCanonicalCodes(tables_.lengths + MainSymbols + DistanceSymbols, RepeatSymbols,
                        tables_.codes + MainSymbols + DistanceSymbols);
    tablesInForce_ = true;
    UpdateCostModel();
  }
  for (const Token& t : tokens) WriteToken(out, t, tables_);
}

void Compressor::CompressEntry(const uint8_t* data, uint64_t size, bool solid, std::vector<uint8_t>& out) {
  entryStart_.streamEnd = streamEnd_;
  entryStart_.validStart = validStart_;
  entryStart_.hashedUpTo = hashedUpTo_;
  std::memcpy(entryStart_.recentDistances, recentDistances_, sizeof recentDistances_);
  entryStart_.recentCount = recentCount_;
  entryStart_.previousLength = previousLength_;
  entryStart_.previousDistance = previousDistance_;
  std::memcpy(entryStart_.previousLengths, previousLengths_, sizeof previousLengths_);
  entryStart_.tables = tables_;
  entryStart_.tablesInForce = tablesInForce_;
  if (!solid) {
    // The decoder's reset: an empty window and history; the table block that opens the entry
    // replaces the codes, so the cost model keeps the last ones as its estimate.
    std::memset(recentDistances_, 0, sizeof recentDistances_);
    recentCount_ = 0;
    previousLength_ = 0;
    previousDistance_ = 0;
    std::memset(previousLengths_, 0, sizeof previousLengths_);
    validStart_ = streamEnd_;
  }
  const uint64_t start = streamEnd_;
  AppendToStream(data, size);
  InsertHashes(start);
  const uint64_t end = streamEnd_;

  BitWriter writer;
  std::vector<Token> tokens;
  tokens.reserve(params_.blockTokens);
  uint64_t position = start;
  bool entryStart = true;
  while (position < end || entryStart) {
    tokens.clear();
    ParseBlock(position, end, tokens);
    // An entry of one block, a small file, leaves tables that code every symbol: the next small
    // file of the solid stream then keeps them instead of needing a table block for a symbol they
    // lack, which most small files would.
    const bool leaveComplete = solid && entryStart && position == end;
    EmitBlock(tokens, entryStart, leaveComplete, solid, writer);
    entryStart = false;
  }
  writer.FlushToByte();
  out.swap(writer.Bytes());
}

void Compressor::DropLastEntry() {
  streamEnd_ = entryStart_.streamEnd;
  stream_.resize(streamEnd_ - streamBase_);
  stream_.resize(stream_.size() + StreamTail);
  validStart_ = entryStart_.validStart;
  hashedUpTo_ = entryStart_.hashedUpTo;
  std::memcpy(recentDistances_, entryStart_.recentDistances, sizeof recentDistances_);
  recentCount_ = entryStart_.recentCount;
  previousLength_ = entryStart_.previousLength;
  previousDistance_ = entryStart_.previousDistance;
  std::memcpy(previousLengths_, entryStart_.previousLengths, sizeof previousLengths_);
  tables_ = entryStart_.tables;
  tablesInForce_ = entryStart_.tablesInForce;
  UpdateCostModel();
}

}  // namespace packer
