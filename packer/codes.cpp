// Bit output, prefix codes and table blocks of the RAR 2.0 method.
#include <algorithm>
#include <cstring>

#include "packer/compressor.h"

namespace packer {

using namespace rar20;

uint32_t LengthSlot(uint32_t lengthCode) {
  uint32_t slot = 0;
  while (slot + 1 < LengthSlots && LengthBase[slot + 1] <= lengthCode) ++slot;
  return slot;
}

// Slots 4..33 pair up per power of two; from 131,072 on every slot spans 65,536 values.
uint32_t DistanceSlot(uint32_t distance) {
  const uint32_t value = distance - 1;
  if (value < 4) return value;
  if (value >= 131072) return 34 + (value - 131072) / 65536;
  const uint32_t top = 31 - uint32_t(__builtin_clz(value));
  return 2 * top + ((value >> (top - 1)) & 1);
}

uint32_t ShortDistanceSlot(uint32_t distance) {
  uint32_t slot = 0;
  while (slot + 1 < ShortDistanceSlots && ShortDistanceBase[slot + 1] < distance) ++slot;
  return slot;
}

void BitWriter::Put(uint32_t value, uint32_t count) {
  accumulator_ = (accumulator_ << count) | (value & ((1u << count) - 1));
  pending_ += count;
  while (pending_ >= 8) {
    pending_ -= 8;
    bytes_.push_back(uint8_t(accumulator_ >> pending_));
  }
}

void BitWriter::FlushToByte() {
  if (pending_ > 0) Put(0, 8 - pending_);
  accumulator_ = 0;
}

// Package-merge: level by level from the longest allowed length, the cheapest items of each level
// are the symbols merged with pairs of the level below. The 2n - 2 cheapest items of the top level
// give each symbol one unit of length per level it is chosen in; a chosen pair chooses the first
// two items of the level below it, so the choice at every level is a prefix and counts suffice.
void BuildCodeLengths(const uint32_t* frequencies, uint32_t count, uint32_t maxLength, uint8_t* lengths) {
  std::memset(lengths, 0, count);
  std::vector<uint32_t> used;
  for (uint32_t i = 0; i < count; ++i)
    if (frequencies[i] > 0) used.push_back(i);
  if (used.empty()) return;
  if (used.size() == 1) {
    lengths[used[0]] = 1;
    return;
  }
  std::stable_sort(used.begin(), used.end(), [&](uint32_t a, uint32_t b) { return frequencies[a] < frequencies[b]; });

  struct Item {
    uint64_t weight;
    int32_t symbol;  // -1 for a package of two items of the level below
  };
  std::vector<std::vector<Item>> levels(maxLength);
  std::vector<Item> leaves;
  for (uint32_t s : used) leaves.push_back({frequencies[s], int32_t(s)});
  levels[maxLength - 1] = leaves;
  for (int level = int(maxLength) - 2; level >= 0; --level) {
    const std::vector<Item>& below = levels[level + 1];
    std::vector<Item> packages;
    for (size_t i = 0; i + 1 < below.size(); i += 2) packages.push_back({below[i].weight + below[i + 1].weight, -1});
    std::vector<Item>& merged = levels[level];
    std::merge(leaves.begin(), leaves.end(), packages.begin(), packages.end(), std::back_inserter(merged),
               [](const Item& a, const Item& b) { return a.weight < b.weight; });
  }
  size_t chosen = 2 * used.size() - 2;
  for (uint32_t level = 0; level < maxLength && chosen > 0; ++level) {
    size_t packages = 0;
    for (size_t i = 0; i < chosen; ++i) {
      const Item& item = levels[level][i];
      if (item.symbol >= 0) {
        ++lengths[item.symbol];
      } else {
        ++packages;
      }
    }
    chosen = 2 * packages;
  }
}

void BuildCanonicalCodes(const uint8_t* lengths, uint32_t count, uint16_t* codes) {
  uint32_t lengthCount[MaxCodeLength + 1] = {};
  for (uint32_t i = 0; i < count; ++i) ++lengthCount[lengths[i]];
  lengthCount[0] = 0;
  uint32_t next[MaxCodeLength + 1] = {};
  uint32_t code = 0;
  for (uint32_t length = 1; length <= MaxCodeLength; ++length) {
    code = (code + lengthCount[length - 1]) << 1;
    next[length] = code;
  }
  for (uint32_t i = 0; i < count; ++i) codes[i] = lengths[i] ? uint16_t(next[lengths[i]]++) : 0;
}

namespace {

// One symbol of the length code with its extra bits.
struct LengthToken {
  uint8_t symbol;
  uint8_t extra;
};

// The extra bits behind a length-code symbol: the count of a run, nothing behind a length.
uint32_t ExtraBitsOf(uint32_t symbol) { return symbol < RepeatPreviousSymbol ? 0 : RunOf(symbol).extraBits; }

// Runs: 16 repeats the length just before, 17 and 18 write zeros; any other length is its
// difference to the previous block's length at that position, modulo 16.
std::vector<LengthToken> TokenizeLengths(const uint8_t* lengths, const uint8_t* previous) {
  std::vector<LengthToken> tokens;
  uint32_t i = 0;
  while (i < TableLengths) {
    const uint8_t length = lengths[i];
    const bool repeated = length != 0 && i > 0 && length == lengths[i - 1];
    const uint32_t longest = length == 0 ? LongestRun(LongZeroRunSymbol)
                             : repeated  ? LongestRun(RepeatPreviousSymbol)
                                         : 1;
    uint32_t run = 1;
    while (i + run < TableLengths && run < longest && lengths[i + run] == length) ++run;
    uint32_t symbol = LengthCodeSymbols;  // none: the length on its own
    if (length == 0 && run >= RunOf(LongZeroRunSymbol).shortest) {
      symbol = LongZeroRunSymbol;
    } else if (length == 0 && run >= RunOf(ShortZeroRunSymbol).shortest) {
      symbol = ShortZeroRunSymbol;
    } else if (repeated && run >= RunOf(RepeatPreviousSymbol).shortest) {
      symbol = RepeatPreviousSymbol;
    }
    if (symbol == LengthCodeSymbols) {
      tokens.push_back({uint8_t((length - previous[i]) & 15), 0});
      ++i;
      continue;
    }
    tokens.push_back({uint8_t(symbol), uint8_t(run - RunOf(symbol).shortest)});
    i += run;
  }
  return tokens;
}

struct TableBlockPlan {
  bool keep;
  std::vector<LengthToken> tokens;
  uint8_t codeLengths[LengthCodeSymbols];
  uint64_t bits;
};

TableBlockPlan PlanTableBlock(const uint8_t* lengths, const uint8_t* previous) {
  static const uint8_t zeros[TableLengths] = {};
  TableBlockPlan best;
  for (bool keep : {false, true}) {
    TableBlockPlan plan;
    plan.keep = keep;
    plan.tokens = TokenizeLengths(lengths, keep ? previous : zeros);
    uint32_t frequencies[LengthCodeSymbols] = {};
    for (const LengthToken& t : plan.tokens) ++frequencies[t.symbol];
    BuildCodeLengths(frequencies, LengthCodeSymbols, MaxCodeLength, plan.codeLengths);
    plan.bits = 2 + BitLengthBits * LengthCodeSymbols;
    for (const LengthToken& t : plan.tokens) plan.bits += plan.codeLengths[t.symbol] + ExtraBitsOf(t.symbol);
    if (!keep || plan.bits < best.bits) best = std::move(plan);
  }
  return best;
}

}  // namespace

uint64_t TableBlockBits(const uint8_t* lengths, const uint8_t* previous) {
  return PlanTableBlock(lengths, previous).bits;
}

void WriteTableBlock(BitWriter& out, const uint8_t* lengths, uint8_t* previous) {
  const TableBlockPlan plan = PlanTableBlock(lengths, previous);
  uint16_t codes[LengthCodeSymbols];
  BuildCanonicalCodes(plan.codeLengths, LengthCodeSymbols, codes);
  out.Put(0, 1);  // not an audio block
  out.Put(plan.keep ? 1 : 0, 1);
  for (uint8_t length : plan.codeLengths) out.Put(length, BitLengthBits);
  for (const LengthToken& t : plan.tokens) {
    out.Put(codes[t.symbol], plan.codeLengths[t.symbol]);
    out.Put(t.extra, ExtraBitsOf(t.symbol));
  }
  std::memcpy(previous, lengths, TableLengths);
}

void WriteToken(BitWriter& out, const Token& token, const CodeTables& tables) {
  const uint8_t* distanceLengths = tables.lengths + MainSymbols;
  const uint16_t* distanceCodes = tables.codes + MainSymbols;
  const uint8_t* repeatLengths = distanceLengths + DistanceSymbols;
  const uint16_t* repeatCodes = distanceCodes + DistanceSymbols;
  const uint32_t symbol = token.symbol;
  out.Put(tables.codes[symbol], tables.lengths[symbol]);
  if (symbol >= MatchSymbol) {
    const uint32_t slot = symbol - MatchSymbol;
    out.Put(token.lengthCode - LengthBase[slot], LengthExtra[slot]);
    const uint32_t distanceSlot = DistanceSlot(token.distance);
    out.Put(distanceCodes[distanceSlot], distanceLengths[distanceSlot]);
    out.Put(token.distance - 1 - DistanceBase[distanceSlot], DistanceExtra[distanceSlot]);
  } else if (symbol >= ShortMatchSymbol && symbol < TableSwitchSymbol) {
    const uint32_t slot = symbol - ShortMatchSymbol;
    out.Put(token.distance - 1 - ShortDistanceBase[slot], ShortDistanceExtra[slot]);
  } else if (symbol >= OldDistanceSymbol && symbol < ShortMatchSymbol) {
    const uint32_t slot = LengthSlot(token.lengthCode);
    out.Put(repeatCodes[slot], repeatLengths[slot]);
    out.Put(token.lengthCode - LengthBase[slot], LengthExtra[slot]);
  }
}

}  // namespace packer
