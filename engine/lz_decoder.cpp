// RAR 2.0 LZ decoder: literals and matches over a 1 MiB ring window, decoded with the prefix
// codes of the latest table block, handed to the output in large pieces. Audio blocks are read
// and their tables built, but never decoded: what follows them is still decoded as LZ symbols,
// so such an entry fails its check.
//
// The symbol loop keeps the bit position, window position and match history in locals and copies
// matches a word at a time where that cannot change a byte; CopyMatch is the plain byte-by-byte
// copy that the loop must agree with.
#include <cstring>

#include "engine/bit_cursor.h"
#include "engine/context.h"

namespace engine {

namespace {

// Refill thresholds, positions among the carried bytes: a refill happens once InputPos has passed
// one, before a step of the symbol loop (at most 51 bits, the last peek after 35), a table block's
// header (80 bits, the last peek after 76) or one code length (22 bits, the last peek after 15).
// Up to them every peek's three bytes lie inside the buffer; and FillInput keeps the position only
// for a refill at or after the first carried byte.
constexpr uint32_t SymbolRefillPos = FirstCarriedByte + 2;
constexpr uint32_t TableRefillPos = FirstCarriedByte + 7;
constexpr uint32_t LengthRefillPos = FirstCarriedByte + 27;
constexpr bool PeeksStayInside(uint32_t threshold, uint32_t bitsBeforeLastPeek) {
  return threshold + (7 + bitsBeforeLastPeek) / 8 + 3 <= InputBufferSize;
}
constexpr bool RefillKeepsPosition(uint32_t threshold) { return threshold >= FirstCarriedByte; }
constexpr uint32_t StepLastPeek = 35;  // bits a step may have read before its last peek
static_assert(PeeksStayInside(SymbolRefillPos, StepLastPeek) && RefillKeepsPosition(SymbolRefillPos));
static_assert(StepLastPeek + 16 <= StepBits, "one load serves every peek of a step");
static_assert(SymbolRefillPos + 8 <= InputBufferSize + InputSlack, "a step's load stays in the buffer");
static_assert(PeeksStayInside(TableRefillPos, 76) && RefillKeepsPosition(TableRefillPos));
static_assert(PeeksStayInside(LengthRefillPos, 15) && RefillKeepsPosition(LengthRefillPos));

static_assert(MaxMatchLength < FlushMargin, "one step never overwrites bytes that have not been flushed");

// Bytes an entry produced beyond its unpacked size: the last match may overrun it. They stay in
// the window, since a solid successor's matches may reach them, but are never output.
uint32_t OverrunBytes(const ExtractContext& context) {
  const int32_t remaining = context.Entry.RemainingOutput;
  return remaining < -1 ? uint32_t(-(int64_t(remaining) + 1)) : 0;
}

// Copies n bytes (n up to 8) as one load and one store.
template <uint32_t n>
inline void CopyWord(uint8_t* to, const uint8_t* from) {
  uint64_t word;
  std::memcpy(&word, from, n);
  std::memcpy(to, &word, n);
}

// A byte-by-byte ascending copy, done in words where that cannot change a byte: when source and
// destination are at least 8 bytes apart, no word reads a byte that this copy writes before the
// byte-wise copy would have read it, including the last word, which may overlap the one before
// it. The copy never writes past its length, since the bytes ahead of the window position are
// still read by matches that reach back a whole window.
inline void CopyInWindow(uint8_t* window, uint32_t pos, uint32_t distance, uint32_t length) {
  const uint32_t from = (pos - distance) & WindowMask;
  if (pos + length > WindowSize || from + length > WindowSize) {
    for (uint32_t i = 0; i < length; ++i) {
      window[(pos + i) & WindowMask] = window[(from + i) & WindowMask];
    }
    return;
  }
  if (from == pos) return;  // distance 0 or the whole window: each byte lands on itself
  uint8_t* to = window + pos;
  const uint8_t* source = window + from;
  const uint32_t gap = from < pos ? pos - from : from - pos;
  if (gap >= 8) {
    if (length >= 8) {
      uint32_t i = 0;
      for (; i + 8 <= length; i += 8) CopyWord<8>(to + i, source + i);
      if (i < length) CopyWord<8>(to + length - 8, source + length - 8);
    } else if (length >= 4) {
      CopyWord<4>(to, source);
      CopyWord<4>(to + length - 4, source + length - 4);
    } else {
      for (uint32_t i = 0; i < length; ++i) to[i] = source[i];
    }
  } else if (from + 1 == pos) {
    std::memset(to, source[0], length);
  } else {
    for (uint32_t i = 0; i < length; ++i) to[i] = source[i];
  }
}

// The symbol loop. Each step starts with the window position reduced, the input refilled past its
// threshold and the window flushed when fewer than FlushMargin free bytes remain. Returns false
// when the guard stopped a damaged stream: once the packed data is used up, a step that produces
// nothing (a table switch, an empty repeat) ends the entry, so decoding time stays bounded by the
// input and output sizes. A valid stream never reads a step's first bit past its packed data.
bool DecodeSymbols(ExtractContext& context) {
  DecoderState& decoder = context.Decoder;
  uint8_t* const window = decoder.Window;
  BitCursor in = LoadCursor(context);
  uint32_t windowPos = decoder.WindowPos;
  int32_t remaining = context.Entry.RemainingOutput;
  uint32_t recent[RecentDistanceCount];
  std::memcpy(recent, decoder.RecentDistances, sizeof recent);
  uint32_t recentCount = decoder.RecentCount;
  int32_t previousLength = decoder.PreviousLength;
  uint32_t previousDistance = decoder.PreviousDistance;
  uint32_t flushedPos = decoder.FlushedPos;
  uint32_t inputEnd = decoder.InputEnd;
  bool stopped = false;

  while (remaining >= 0) {
    windowPos &= WindowMask;
    if (in.Pos() > SymbolRefillPos) {
      StoreCursor(context, in);
      FillInput(context, false);
      in = LoadCursor(context);
      inputEnd = decoder.InputEnd;
    }
    if (((flushedPos - windowPos) & WindowMask) < FlushMargin && flushedPos != windowPos) {
      decoder.WindowPos = windowPos;
      context.Entry.RemainingOutput = remaining;
      FlushWindow(context);
      flushedPos = decoder.FlushedPos;
    }
    const bool dataLeft = in.Pos() < inputEnd;

    StepInput step = LoadStep(in);
    const uint32_t symbol = Decode(decoder.MainTable, step);
    if (symbol < LiteralSymbols) {
      EndStep(in, step);
      window[windowPos++] = uint8_t(symbol);
      remaining -= 1;
      continue;
    }
    uint32_t length;
    uint32_t distance;
    if (symbol >= MatchSymbol) {
      const uint32_t slot = symbol - MatchSymbol;
      const uint32_t lengthCode = LengthBase[slot] + ReadField(step, LengthExtra[slot]);
      const uint32_t d = Decode(decoder.DistanceTable, step);
      distance = DistanceBase[d] + 1 + ReadField(step, DistanceExtra[d]);
      length = MatchLength(lengthCode, distance);
    } else if (symbol == TableSwitchSymbol) {
      EndStep(in, step);
      if (!dataLeft) {
        stopped = true;
        break;
      }
      StoreCursor(context, in);
      ReadCodeTables(context);
      in = LoadCursor(context);
      inputEnd = decoder.InputEnd;
      continue;
    } else if (symbol == RepeatLastSymbol) {
      length = uint32_t(previousLength);
      distance = previousDistance;
    } else if (symbol < ShortMatchSymbol) {
      distance = recent[(recentCount - (symbol - OldDistanceSymbol + 1)) % RecentDistanceCount];
      const uint32_t slot = Decode(decoder.RepeatTable, step);
      length = OldDistanceLength(LengthBase[slot] + ReadField(step, LengthExtra[slot]), distance);
    } else {
      const uint32_t slot = symbol - ShortMatchSymbol;
      distance = ShortDistanceBase[slot] + 1 + ReadField(step, ShortDistanceExtra[slot]);
      length = ShortMatchLength;
    }
    EndStep(in, step);
    recent[recentCount % RecentDistanceCount] = distance;
    recentCount += 1;
    previousDistance = distance;
    previousLength = int32_t(length);
    remaining -= int32_t(length);
    CopyInWindow(window, windowPos, distance, length);
    windowPos = (windowPos + length) & WindowMask;
    if (length == 0 && !dataLeft) {
      stopped = true;
      break;
    }
  }

  StoreCursor(context, in);
  decoder.WindowPos = windowPos;
  context.Entry.RemainingOutput = remaining;
  std::memcpy(decoder.RecentDistances, recent, sizeof recent);
  decoder.RecentCount = recentCount;
  decoder.PreviousLength = previousLength;
  decoder.PreviousDistance = previousDistance;
  return !stopped;
}

}  // namespace

void ResetDecoder(ExtractContext& context, bool solid) {
  DecoderState& decoder = context.Decoder;
  decoder.InputBit = 0;
  decoder.InputPos = 0;
  if (solid) return;
  decoder.AudioChannel = 0;
  std::memset(decoder.RecentDistances, 0, sizeof decoder.RecentDistances);
  decoder.RecentCount = 0;
  decoder.PreviousLength = 0;
  decoder.PreviousDistance = 0;
  std::memset(decoder.Window, 0, decoder.WindowDirty);
  decoder.WindowDirty = 0;
  std::memset(decoder.PreviousLengths, 0, sizeof decoder.PreviousLengths);
  decoder.FlushedPos = 0;
  decoder.WindowPos = 0;
}

// Reads the code lengths of the symbols 0..count-1 into lengths. Runs stop at the end of the
// list; a repeat at position 0 repeats a length of 0.
static void ReadCodeLengths(ExtractContext& context, uint8_t* lengths, uint32_t count) {
  DecoderState& decoder = context.Decoder;
  uint32_t i = 0;
  while (i < count) {
    if (decoder.InputPos > LengthRefillPos) FillInput(context, false);
    const uint32_t symbol = DecodeSymbol(context, decoder.BitLengthTable);
    if (symbol < RepeatPreviousSymbol) {
      lengths[i] = (decoder.PreviousLengths[i] + symbol) & 15;
      i += 1;
      continue;
    }
    // The table is only ever built for the length code, so the symbol is a run symbol here.
    const Run& code = RunOf(symbol);
    uint32_t run = code.shortest + (PeekBits(context) >> (16 - code.extraBits));
    SkipBits(context, code.extraBits);
    const uint8_t value = symbol == RepeatPreviousSymbol && i > 0 ? lengths[i - 1] : 0;
    for (; run > 0 && i < count; --run) lengths[i++] = value;
  }
}

void ReadCodeTables(ExtractContext& context) {
  DecoderState& decoder = context.Decoder;
  if (decoder.InputPos > TableRefillPos) FillInput(context, false);
  const uint32_t header = PeekBits(context);
  decoder.AudioBlock = (header & AudioBlockFlag) != 0;
  if ((header & KeepLengthsFlag) == 0) std::memset(decoder.PreviousLengths, 0, sizeof decoder.PreviousLengths);
  SkipBits(context, 2);

  uint32_t count = TableLengths;
  if (decoder.AudioBlock) {
    decoder.AudioChannels = ((header >> 12) & 3) + 1;
    if (decoder.AudioChannel >= decoder.AudioChannels) decoder.AudioChannel = 0;
    SkipBits(context, 2);
    count = decoder.AudioChannels * AudioSymbols;
  }

  uint8_t bitLengths[LengthCodeSymbols];
  for (uint8_t& length : bitLengths) {
    length = uint8_t(PeekBits(context) >> (16 - BitLengthBits));
    SkipBits(context, BitLengthBits);
  }
  BuildHuffmanTable(bitLengths, decoder.BitLengthTable, LengthCodeSymbols);

  uint8_t lengths[LengthListSize];
  ReadCodeLengths(context, lengths, count);

  if (decoder.AudioBlock) {
    for (uint32_t c = 0; c < decoder.AudioChannels; ++c) {
      BuildHuffmanTable(lengths + c * AudioSymbols, decoder.AudioTables[c], AudioSymbols);
    }
  } else {
    BuildHuffmanTable(lengths, decoder.MainTable, MainSymbols);
    BuildHuffmanTable(lengths + MainSymbols, decoder.DistanceTable, DistanceSymbols);
    BuildHuffmanTable(lengths + MainSymbols + DistanceSymbols, decoder.RepeatTable, RepeatSymbols);
  }
  std::memcpy(decoder.PreviousLengths, lengths, count);
}

void CopyMatch(ExtractContext& context) {
  DecoderState& decoder = context.Decoder;
  decoder.RecentDistances[decoder.RecentCount % RecentDistanceCount] = decoder.MatchDistance;
  decoder.PreviousDistance = decoder.MatchDistance;
  decoder.RecentCount += 1;
  decoder.PreviousLength = decoder.MatchLength;
  context.Entry.RemainingOutput -= decoder.MatchLength;
  for (int32_t i = 0; i < decoder.MatchLength; ++i) {
    decoder.Window[decoder.WindowPos] = decoder.Window[(decoder.WindowPos - decoder.MatchDistance) & WindowMask];
    decoder.WindowPos = (decoder.WindowPos + 1) & WindowMask;
  }
}

// Hands the bytes produced since the last flush to the output, in two pieces when they wrap
// around the window's end, less any overrun of the unpacked size at the end.
void FlushWindow(ExtractContext& context) {
  DecoderState& decoder = context.Decoder;
  const bool wraps = decoder.WindowPos < decoder.FlushedPos;
  uint32_t first = wraps ? (0u - decoder.FlushedPos) & WindowMask : decoder.WindowPos - decoder.FlushedPos;
  uint32_t second = wraps ? decoder.WindowPos : 0;
  uint32_t overrun = OverrunBytes(context);
  const uint32_t cutSecond = overrun < second ? overrun : second;
  second -= cutSecond;
  overrun -= cutSecond;
  first -= overrun < first ? overrun : first;
  WriteOutput(context, decoder.Window + decoder.FlushedPos, first);
  if (wraps) WriteOutput(context, decoder.Window, second);
  // Every produced byte lies between the last two flushes, so this keeps WindowDirty covering it.
  if (wraps) {
    decoder.WindowDirty = WindowSize;
  } else if (decoder.WindowPos > decoder.WindowDirty) {
    decoder.WindowDirty = decoder.WindowPos;
  }
  decoder.FlushedPos = decoder.WindowPos;
}

// The compressor may put the next solid entry's table block behind an entry's last symbol.
void CheckTrailingTables(ExtractContext& context) {
  DecoderState& decoder = context.Decoder;
  if (decoder.InputEnd < decoder.InputPos + 5) return;
  if (decoder.AudioBlock) {
    if (DecodeSymbol(context, decoder.AudioTables[decoder.AudioChannel]) == AudioTableSwitchSymbol) {
      ReadCodeTables(context);
    }
  } else if (DecodeSymbol(context, decoder.MainTable) == TableSwitchSymbol) {
    ReadCodeTables(context);
  }
}

void DecodeEntry(ExtractContext& context, uint8_t* window, bool solid) {
  EntryState& entry = context.Entry;
  context.Decoder.Window = window;
  ResetDecoder(context, solid);
  FillInput(context, true);
  if (!solid) ReadCodeTables(context);
  // Sizes of 2^31 bytes or more do not fit the signed count; nothing is produced for them.
  entry.RemainingOutput = entry.RemainingOutput > 0 ? entry.RemainingOutput - 1 : -1;
  entry.StreamStopped = !DecodeSymbols(context);
  if (!entry.StreamStopped) CheckTrailingTables(context);
  FlushWindow(context);
}

}  // namespace engine
