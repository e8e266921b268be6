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

constexpr uint8_t LengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,
                                    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t LengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint32_t DistanceBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr uint8_t DistanceExtra[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                       7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                       15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr uint8_t ShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t ShortDistanceExtra[8] = {2, 2, 3, 4, 5, 6, 6, 6};

constexpr bool BasesFollowOn(const auto& base, const auto& extra, uint32_t count, uint32_t end) {
  for (uint32_t i = 0; i + 1 < count; ++i) {
    if (base[i] + (1u << extra[i]) != base[i + 1]) return false;
  }
  return base[count - 1] + (1u << extra[count - 1]) == end;
}
static_assert(BasesFollowOn(LengthBase, LengthExtra, 28, 256));
static_assert(BasesFollowOn(DistanceBase, DistanceExtra, 48, WindowSize));
static_assert(BasesFollowOn(ShortDistanceBase, ShortDistanceExtra, 8, 256));

constexpr uint32_t MainSymbols = 298;
constexpr uint32_t DistanceSymbols = 48;
constexpr uint32_t RepeatSymbols = 28;
constexpr uint32_t AudioSymbols = 257;
constexpr uint32_t BitLengthSymbols = 19;
constexpr uint32_t LzLengthCount = MainSymbols + DistanceSymbols + RepeatSymbols;
static_assert(MainSymbols == MaxAlphabet);
static_assert(4 * AudioSymbols <= LengthListSize && LzLengthCount <= LengthListSize);

constexpr uint32_t TableSwitch = 269;
constexpr uint32_t AudioTableSwitch = 256;

// Refill thresholds: InputPos above these before a step of the symbol loop (at most 51 bits, the
// last peek after 35), a table block's header (80 bits, the last peek after 76) or one code length
// (22 bits, the last peek after 15). Below them every peek's three bytes lie inside the buffer.
constexpr uint32_t SymbolRefillPos = 8162;
constexpr uint32_t TableRefillPos = 8167;
constexpr uint32_t LengthRefillPos = 8187;
constexpr bool PeeksStayInside(uint32_t threshold, uint32_t bitsBeforeLastPeek) {
  return threshold + (7 + bitsBeforeLastPeek) / 8 + 3 <= InputBufferSize;
}
static_assert(PeeksStayInside(SymbolRefillPos, 35));
static_assert(PeeksStayInside(TableRefillPos, 76));
static_assert(PeeksStayInside(LengthRefillPos, 15));

// The longest step: slot 27 with all extra bits, plus the largest bonus.
constexpr uint32_t LongestMatch = LengthBase[27] + 3 + (1u << LengthExtra[27]) - 1 + 2;
static_assert(LongestMatch == 260 && LongestMatch < FlushMargin,
              "one step never overwrites bytes that have not been flushed");

// Bytes an entry produced beyond its unpacked size: the last match may overrun it. They stay in
// the window, since a solid successor's matches may reach them, but are never output.
uint32_t OverrunBytes(const ExtractContext& context) {
  return context.RemainingOutput < -1 ? uint32_t(-(int64_t(context.RemainingOutput) + 1)) : 0;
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
  uint8_t* const window = context.Window;
  BitCursor in = LoadCursor(context);
  uint32_t windowPos = context.WindowPos;
  int32_t remaining = context.RemainingOutput;
  uint32_t recent[4];
  std::memcpy(recent, context.RecentDistances, sizeof recent);
  uint32_t recentCount = context.RecentCount;
  int32_t previousLength = context.PreviousLength;
  uint32_t previousDistance = context.PreviousDistance;
  uint32_t flushedPos = context.FlushedPos;
  uint32_t inputEnd = context.InputEnd;
  bool stopped = false;

  while (remaining >= 0) {
    windowPos &= WindowMask;
    if (in.Pos() > SymbolRefillPos) {
      StoreCursor(context, in);
      FillInput(context, false);
      in = LoadCursor(context);
      inputEnd = context.InputEnd;
    }
    if (((flushedPos - windowPos) & WindowMask) < FlushMargin && flushedPos != windowPos) {
      context.WindowPos = windowPos;
      context.RemainingOutput = remaining;
      FlushWindow(context);
      flushedPos = context.FlushedPos;
    }
    const bool dataLeft = in.Pos() < inputEnd;

    const uint32_t symbol = Decode(context.MainTable, in);
    if (symbol < 256) {
      window[windowPos++] = uint8_t(symbol);
      remaining -= 1;
      continue;
    }
    int32_t length;
    uint32_t distance;
    if (symbol >= 270) {
      const uint32_t slot = symbol - 270;
      length = LengthBase[slot] + 3 + int32_t(ReadField(in, LengthExtra[slot]));
      const uint32_t d = Decode(context.DistanceTable, in);
      distance = DistanceBase[d] + 1 + ReadField(in, DistanceExtra[d]);
      length += (distance >= 0x40000) + (distance >= 0x2000);
    } else if (symbol == TableSwitch) {
      if (!dataLeft) {
        stopped = true;
        break;
      }
      StoreCursor(context, in);
      ReadCodeTables(context);
      in = LoadCursor(context);
      inputEnd = context.InputEnd;
      continue;
    } else if (symbol == 256) {
      length = previousLength;
      distance = previousDistance;
    } else if (symbol <= 260) {
      distance = recent[(recentCount - (symbol - 256)) & 3];
      const uint32_t slot = Decode(context.RepeatTable, in);
      length = LengthBase[slot] + 2 + int32_t(ReadField(in, LengthExtra[slot]));
      length += (distance >= 0x40000) + (distance >= 0x2000) + (distance >= 0x101);
    } else {
      const uint32_t k = symbol - 261;
      distance = ShortDistanceBase[k] + 1 + ReadField(in, ShortDistanceExtra[k]);
      length = 2;
    }
    recent[recentCount & 3] = distance;
    recentCount += 1;
    previousDistance = distance;
    previousLength = length;
    remaining -= length;
    CopyInWindow(window, windowPos, distance, uint32_t(length));
    windowPos = (windowPos + uint32_t(length)) & WindowMask;
    if (length == 0 && !dataLeft) {
      stopped = true;
      break;
    }
  }

  StoreCursor(context, in);
  context.WindowPos = windowPos;
  context.RemainingOutput = remaining;
  std::memcpy(context.RecentDistances, recent, sizeof recent);
  context.RecentCount = recentCount;
  context.PreviousLength = previousLength;
  context.PreviousDistance = previousDistance;
  return !stopped;
}

}  // namespace

void ResetDecoder(ExtractContext& context, int solid) {
  context.InputBit = 0;
  context.InputPos = 0;
  if (solid) return;
  context.AudioChannel = 0;
  std::memset(context.RecentDistances, 0, sizeof context.RecentDistances);
  context.RecentCount = 0;
  context.PreviousLength = 0;
  context.PreviousDistance = 0;
  std::memset(context.Window, 0, WindowSize);
  std::memset(context.PreviousLengths, 0, sizeof context.PreviousLengths);
  context.FlushedPos = 0;
  context.WindowPos = 0;
}

// Reads the code lengths of the symbols 0..count-1 into lengths. Runs stop at the end of the
// list; a repeat at position 0 repeats a length of 0.
static void ReadCodeLengths(ExtractContext& context, uint8_t* lengths, uint32_t count) {
  uint32_t i = 0;
  while (i < count) {
    if (context.InputPos > LengthRefillPos) FillInput(context, false);
    const uint32_t symbol = DecodeSymbol(context, context.BitLengthTable);
    if (symbol < 16) {
      lengths[i] = (context.PreviousLengths[i] + symbol) & 15;
      i += 1;
      continue;
    }
    uint32_t run;
    uint8_t value = 0;
    if (symbol == 16) {
      run = (PeekBits(context) >> 14) + 3;
      SkipBits(context, 2);
      value = i > 0 ? lengths[i - 1] : 0;
    } else if (symbol == 17) {
      run = (PeekBits(context) >> 13) + 3;
      SkipBits(context, 3);
    } else {
      run = (PeekBits(context) >> 9) + 11;
      SkipBits(context, 7);
    }
    for (; run > 0 && i < count; --run) lengths[i++] = value;
  }
}

void ReadCodeTables(ExtractContext& context) {
  if (context.InputPos > TableRefillPos) FillInput(context, false);
  const uint32_t header = PeekBits(context);
  context.AudioBlock = header & 0x8000;
  if ((header & 0x4000) == 0) std::memset(context.PreviousLengths, 0, sizeof context.PreviousLengths);
  SkipBits(context, 2);

  uint32_t count = LzLengthCount;
  if (context.AudioBlock) {
    context.AudioChannels = ((header >> 12) & 3) + 1;
    if (context.AudioChannel >= context.AudioChannels) context.AudioChannel = 0;
    SkipBits(context, 2);
    count = context.AudioChannels * AudioSymbols;
  }

  uint8_t bitLengths[BitLengthSymbols];
  for (uint8_t& length : bitLengths) {
    length = uint8_t(PeekBits(context) >> 12);
    SkipBits(context, 4);
  }
  BuildHuffmanTable(bitLengths, context.BitLengthTable, BitLengthSymbols);

  uint8_t lengths[LengthListSize];
  ReadCodeLengths(context, lengths, count);

  if (context.AudioBlock) {
    for (uint32_t c = 0; c < context.AudioChannels; ++c) {
      BuildHuffmanTable(lengths + c * AudioSymbols, context.AudioTables[c], AudioSymbols);
    }
  } else {
    BuildHuffmanTable(lengths, context.MainTable, MainSymbols);
    BuildHuffmanTable(lengths + MainSymbols, context.DistanceTable, DistanceSymbols);
    BuildHuffmanTable(lengths + MainSymbols + DistanceSymbols, context.RepeatTable, RepeatSymbols);
  }
  std::memcpy(context.PreviousLengths, lengths, count);
}

void CopyMatch(ExtractContext& context) {
  context.RecentDistances[context.RecentCount & 3] = context.MatchDistance;
  context.PreviousDistance = context.MatchDistance;
  context.RecentCount += 1;
  context.PreviousLength = context.MatchLength;
  context.RemainingOutput -= context.MatchLength;
  for (int32_t i = 0; i < context.MatchLength; ++i) {
    context.Window[context.WindowPos] =
        context.Window[(context.WindowPos - context.MatchDistance) & WindowMask];
    context.WindowPos = (context.WindowPos + 1) & WindowMask;
  }
}

// Hands the bytes produced since the last flush to the output, in two pieces when they wrap
// around the window's end, less any overrun of the unpacked size at the end.
void FlushWindow(ExtractContext& context) {
  const bool wraps = context.WindowPos < context.FlushedPos;
  uint32_t first = wraps ? (0u - context.FlushedPos) & WindowMask : context.WindowPos - context.FlushedPos;
  uint32_t second = wraps ? context.WindowPos : 0;
  uint32_t overrun = OverrunBytes(context);
  const uint32_t cutSecond = overrun < second ? overrun : second;
  second -= cutSecond;
  overrun -= cutSecond;
  first -= overrun < first ? overrun : first;
  WriteOutput(context, context.Window + context.FlushedPos, first);
  if (wraps) WriteOutput(context, context.Window, second);
  context.FlushedPos = context.WindowPos;
}

// The compressor may put the next solid entry's table block behind an entry's last symbol.
void CheckTrailingTables(ExtractContext& context) {
  if (context.InputEnd < context.InputPos + 5) return;
  if (context.AudioBlock) {
    if (DecodeSymbol(context, context.AudioTables[context.AudioChannel]) == AudioTableSwitch) {
      ReadCodeTables(context);
    }
  } else if (DecodeSymbol(context, context.MainTable) == TableSwitch) {
    ReadCodeTables(context);
  }
}

void DecodeEntry(ExtractContext& context, uint8_t* window, int solid) {
  context.Window = window;
  ResetDecoder(context, solid);
  FillInput(context, true);
  if (!solid) ReadCodeTables(context);
  // Sizes of 2^31 bytes or more do not fit the signed count; nothing is produced for them.
  context.RemainingOutput = context.RemainingOutput > 0 ? context.RemainingOutput - 1 : -1;
  const bool complete = DecodeSymbols(context);
  if (complete) CheckTrailingTables(context);
  FlushWindow(context);
  // A stream stopped by the guard must fail its check even if its short output happened to
  // match: EntryCrc with one bit flipped is neither the stored value nor its complement, so it
  // passes under neither check format.
  if (!complete) context.EntryCheck = context.EntryCrc ^ 1;
}

}  // namespace engine
