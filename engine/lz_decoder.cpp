// RAR 2.0 LZ decoder: literals and matches over a 1 MiB ring window, decoded with the prefix
// codes of the latest table block, handed to the output in large pieces. Audio blocks are read
// and their tables built, but never decoded: what follows them is still decoded as LZ symbols,
// so such an entry fails its check.
//
// The symbol loop keeps its input in a word-sized bit buffer and the window position and match
// history in locals, takes each step's pieces whole from lookups built with the tables, and copies
// matches in chunks where that cannot change a byte. The tests hold the plain step-by-step
// decode it must agree with, byte for byte and in every piece of carried state.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/bit_cursor.h"
#include "engine/context.h"

namespace engine {

using namespace rar20;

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
constexpr uint32_t StepBits = 51;      // the most one step of the symbol loop reads
constexpr uint32_t StepLastPeek = 35;  // bits a step may have read before its last peek
static_assert(PeeksStayInside(SymbolRefillPos, StepLastPeek) && RefillKeepsPosition(SymbolRefillPos));
static_assert(PeeksStayInside(TableRefillPos, 76) && RefillKeepsPosition(TableRefillPos));
static_assert(PeeksStayInside(LengthRefillPos, 15) && RefillKeepsPosition(LengthRefillPos));
// The symbol loop reads through a BitBuffer, refilled before each step and between the two pieces
// of a match: it holds every piece and 16 bits more, so that the piece after it is looked up before
// the refill, whose load then runs beside the lookup instead of ahead of it. Its loads stay in the
// buffer and slack: a round's first load takes LoadedBytes from a position at most
// SymbolRefillPos, and a refill eight bytes from Next, at most eight past the read position (the
// buffer holds fewer than 64 bits), which lies at most a step's bytes past a step's start.
constexpr uint32_t PieceBits = MaxCodeLength + 16;  // the most one piece takes: a code and its extra bits
static_assert(PieceBits + 16 <= RefilledBits);
static_assert(2 * MaxCodeLength + 16 <= RefilledBits, "two literals and the lookup after them");
static_assert(SymbolRefillPos + LoadedBytes <= InputBufferSize + InputSlack);
static_assert(SymbolRefillPos + (7 + StepBits) / 8 + 8 + 8 <= InputBufferSize + InputSlack);

static_assert(FlushPiece + MaxMatchLength < WindowSize, "one step never overwrites bytes that have not been flushed");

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

// The same copy in chunks of 16 or 8 bytes, for a match whose source lies at least a chunk away,
// behind it or, once the window wrapped, ahead of it, and whose chunks stay inside the window. The
// bytes the last chunk writes beyond the match are saved first and put back after, since they are
// still read by matches that reach back a whole window. Each chunk reads only bytes the copy has
// already written, when the source lies behind, or none it has written, when it lies ahead.
template <uint32_t chunk>
inline bool ChunksFit(uint32_t pos, uint32_t from, uint32_t length) {
  const uint32_t gap = from < pos ? pos - from : from - pos;
  return gap >= chunk && std::max(pos, from) + length + chunk <= WindowSize;
}

template <uint32_t chunk>
inline void CopyInChunks(uint8_t* window, uint32_t pos, uint32_t from, uint32_t length) {
  uint8_t* to = window + pos;
  const uint8_t* source = window + from;
  uint8_t saved[chunk];
  std::memcpy(saved, to + length, chunk);
  for (uint32_t i = 0; i < length; i += chunk) std::memcpy(to + i, source + i, chunk);
  std::memcpy(to + length, saved, chunk);
}

// The common case of the same: the match and its source with 32 bytes past each inside the
// window, the source behind the match or, once the window wrapped, far enough ahead that the copy
// and the bytes it saves never reach it. Each chunk advances by the distance or by 16 bytes,
// whichever is less, so that every byte it keeps was written before the chunk read it; a chunk's
// bytes beyond its step are rewritten by the next one. Near distances thus take the same path as
// far ones, with no branch on the distance. The first two chunks are copied whatever the length,
// so that most matches take no branch on it either; no chunk writes more than 32 bytes past the
// match, and those bytes are saved and put back.
inline bool FitsCopyFromBehind(uint32_t pos, uint32_t from, uint32_t distance, uint32_t length) {
  return distance - 1 < WindowSize - 32 - length && std::max(pos, from) + length + 32 <= WindowSize;
}

// A chunk copied through a register: its source and destination may overlap, which one memcpy
// between them would not allow.
using Chunk [[gnu::vector_size(16)]] = uint8_t;
inline void CopyChunk(uint8_t* to, const uint8_t* from) {
  Chunk chunk;
  std::memcpy(&chunk, from, sizeof chunk);
  std::memcpy(to, &chunk, sizeof chunk);
}

inline void CopyFromBehind(uint8_t* window, uint32_t pos, uint32_t from, uint32_t distance, uint32_t length) {
  uint8_t* to = window + pos;
  const uint8_t* source = window + from;
  const uint32_t step = std::min(distance, 16u);
  // Held as two vectors, which stay in registers where an array would go through the stack.
  Chunk saved[2];
  std::memcpy(&saved[0], to + length, 16);
  std::memcpy(&saved[1], to + length + 16, 16);
  CopyChunk(to, source);
  CopyChunk(to + step, source + step);
  for (uint32_t i = 2 * step; i < length; i += step) CopyChunk(to + i, source + i);
  std::memcpy(to + length, &saved[0], 16);
  std::memcpy(to + length + 16, &saved[1], 16);
}

// Copies a match into the window, byte by byte in effect. The common case is told apart first, by
// the positions, the distance and the length alone.
inline void CopyMatchBytes(uint8_t* window, uint32_t pos, uint32_t distance, uint32_t length) {
  const uint32_t from = (pos - distance) & WindowMask;
  if (FitsCopyFromBehind(pos, from, distance, length)) [[likely]] {
    CopyFromBehind(window, pos, from, distance, length);
  } else if (ChunksFit<16>(pos, from, length)) {
    CopyInChunks<16>(window, pos, from, length);
  } else if (ChunksFit<8>(pos, from, length)) {
    CopyInChunks<8>(window, pos, from, length);
  } else {
    CopyInWindow(window, pos, distance, length);
  }
}

// One piece of a step as a lookup gives it, so that a step needs no slot tables: in bits 0-5 the
// bits the piece takes (its code and the extra bits behind it, so that one shift consumes both),
// then its value, given less the piece's own bits read as a number, code and zero extra bits:
// those bits, read as one number, then add up to the value plus the extra bits, with no mask. A
// main piece is a literal (its value the byte itself, never read with its bits), a match of
// 270..297 (the length slot's base plus MatchMinLength), a match at an old distance (how many
// distances back it lies, 1..4), a short match (the distance slot's base plus 1) or another
// symbol (the symbol), its kind in bits 6-8 and its value a signed field from bit 9. A distance
// piece's value is the slot's base plus 1, a repeat piece's the length slot's base plus
// OldDistanceMinLength, in the upper half of 64 bits: a far distance less its bits does not fit
// beside them in 32. 0 is no piece: the code is longer than the lookup, and the search runs.
// Literals are kind 0: the mask that takes out the kind already answers the loop's first test.
// The two kinds whose second piece comes from a slot lookup share one bit, so that matches may take
// one path, whichever of the two they are, and choose their lookup and sums without a branch.
using MainPiece = uint32_t;
using SlotPiece = uint64_t;
enum PieceKind : uint32_t { Literal = 0, OtherSymbol = 1, ShortMatch = 2, LongMatch = 4, OldDistanceMatch = 5 };
constexpr uint32_t SlotMatch = 4;  // the kind bit LongMatch and OldDistanceMatch share
constexpr uint32_t KindShift = 6;
constexpr uint32_t MainValueShift = 9;
constexpr uint32_t MainExtraBits =
    std::max(*std::max_element(std::begin(LengthExtra), std::end(LengthExtra)),
             *std::max_element(std::begin(ShortDistanceExtra), std::end(ShortDistanceExtra)));
static_assert(uint64_t(1) << (MaxCodeLength + MainExtraBits) < (1u << (31 - MainValueShift)),
              "a main piece's value less its bits fits its signed field");
static_assert(MaxCodeLength + 16 < 32, "a piece's bits, read as one number, fit 32 bits");

template <typename Piece>
constexpr Piece MakePiece(uint32_t codeLength, uint32_t code, uint32_t extraBits, uint32_t value) {
  const uint32_t lessBits = value - (code << extraBits);
  if constexpr (sizeof(Piece) == sizeof(MainPiece)) {
    return lessBits << MainValueShift | (codeLength + extraBits);
  } else {
    return Piece(lessBits) << 32 | (codeLength + extraBits);
  }
}
inline uint32_t ValueOf(MainPiece piece) { return uint32_t(int32_t(piece) >> MainValueShift); }
inline uint32_t ValueOf(SlotPiece piece) { return uint32_t(piece >> 32); }
inline PieceKind KindOf(MainPiece piece) { return PieceKind((piece >> KindShift) & 7); }

MainPiece MakeMainPiece(uint32_t symbol, uint32_t codeLength, uint32_t code) {
  const auto main = [codeLength, code](uint32_t extraBits, PieceKind kind, uint32_t value) {
    return MakePiece<MainPiece>(codeLength, code, extraBits, value) | uint32_t(kind) << KindShift;
  };
  if (symbol < LiteralSymbols) return symbol << MainValueShift | codeLength;
  if (symbol >= MatchSymbol) {
    const uint32_t slot = symbol - MatchSymbol;
    return main(LengthExtra[slot], LongMatch, LengthBase[slot] + MatchMinLength);
  }
  if (symbol >= OldDistanceSymbol && symbol < ShortMatchSymbol) {
    return main(0, OldDistanceMatch, symbol - OldDistanceSymbol + 1);
  }
  if (symbol >= ShortMatchSymbol && symbol < TableSwitchSymbol) {
    const uint32_t slot = symbol - ShortMatchSymbol;
    return main(ShortDistanceExtra[slot], ShortMatch, ShortDistanceBase[slot] + 1);
  }
  return main(0, OtherSymbol, symbol);
}

SlotPiece MakeDistancePiece(uint32_t slot, uint32_t codeLength, uint32_t code) {
  return MakePiece<SlotPiece>(codeLength, code, DistanceExtra[slot], DistanceBase[slot] + 1);
}

SlotPiece MakeRepeatPiece(uint32_t slot, uint32_t codeLength, uint32_t code) {
  return MakePiece<SlotPiece>(codeLength, code, LengthExtra[slot], LengthBase[slot] + OldDistanceMinLength);
}

template <typename Piece>
using PieceMaker = Piece (*)(uint32_t symbol, uint32_t codeLength, uint32_t code);

// The code of one LZ table, and its lookup as whole pieces, in one pass over the codes.
template <typename Piece, PieceMaker<Piece> make, uint32_t alphabet>
void BuildPieces(const uint8_t* lengths, HuffmanTable& table, Piece* pieces) {
  BuildCode(lengths, table, alphabet);
  FillLookup(table, pieces, LookupBits(alphabet), make);
}

// The piece at the buffer's position: from the lookup, or from the code-length search for a
// longer code, exactly as DecodeSymbol would find the symbol. Needs 16 valid bits.
template <typename Piece, PieceMaker<Piece> make, uint32_t alphabet>
inline Piece LookUp(const HuffmanTable& table, const Piece* pieces, const BitBuffer& in) {
  const Piece piece = pieces[in.Bits >> (64 - LookupBits(alphabet))];
  if (piece != 0) [[likely]]
    return piece;
  const uint32_t v = Peek(in) & 0xFFFE;
  const uint32_t length = CodeLength(table, v);
  return make(SymbolAt(table, v, length), length, v >> (16 - length));
}

inline MainPiece LookUpMain(const DecoderState& decoder, const BitBuffer& in) {
  return LookUp<MainPiece, MakeMainPiece, MainSymbols>(decoder.MainTable, decoder.MainPieces, in);
}

// Consumes a piece's bits and returns its value plus its extra bits.
template <typename Piece>
inline uint32_t Take(BitBuffer& in, Piece piece) {
  const uint32_t bits = piece & 63;
  const uint32_t read = uint32_t(in.Bits >> (64 - bits));
  Skip(in, bits);
  return read + ValueOf(piece);
}

// The decoder's state held in locals by the symbol loop.
struct LoopState {
  uint8_t* window;
  uint32_t windowPos;
  uint32_t recent[RecentDistanceCount];
  uint32_t recentCount;
  int32_t previousLength;
  uint32_t previousDistance;
};

[[gnu::always_inline]] inline void PutLiteral(LoopState& s, BitBuffer& in, MainPiece piece) {
  Skip(in, piece & 63);
  s.window[s.windowPos++] = uint8_t(piece >> MainValueShift);
}

// Where each slot lookup lies in DecoderState::SlotPieces.
constexpr uint32_t DistancePiecesAt = 0;
constexpr uint32_t RepeatPiecesAt = 1u << LookupBits(DistanceSymbols);
static_assert(LookupBits(RepeatSymbols) + 1 == LookupBits(DistanceSymbols),
              "one more bit of shift picks the repeat lookup");

// The second piece of a match whose kind has the SlotMatch bit: a distance for a long match (old
// 0), a length for one at an old distance (old 1), found by arithmetic on old rather than by a
// branch. Needs 16 valid bits.
inline SlotPiece LookUpSlot(const DecoderState& decoder, const BitBuffer& in, uint32_t old) {
  // The lookup and the shift come from the kind alone, ready before the buffer's bits.
  const SlotPiece* pieces = decoder.SlotPieces + old * RepeatPiecesAt;
  const SlotPiece piece = pieces[in.Bits >> (64 - LookupBits(DistanceSymbols) + old)];
  if (piece != 0) [[likely]]
    return piece;
  if (old == 0) {
    return LookUp<SlotPiece, MakeDistancePiece, DistanceSymbols>(decoder.DistanceTable,
                                                                 decoder.SlotPieces + DistancePiecesAt, in);
  }
  return LookUp<SlotPiece, MakeRepeatPiece, RepeatSymbols>(decoder.RepeatTable, decoder.SlotPieces + RepeatPiecesAt,
                                                           in);
}

// Whether matches at old distances are frequent beside long matches, judged by their codes: a code
// of L bits stands for about one symbol in 2^L. Then which of the two a match is, is as hard to
// predict as the kind itself, and the two share one path that tells them apart without a branch;
// where old distances are rare, as in text, a branch to the long match's own path costs less.
bool SlotMatchesMixed(const uint8_t* lengths) {
  const auto weight = [lengths](uint32_t first, uint32_t end) {
    uint32_t sum = 0;
    for (uint32_t symbol = first; symbol < end; ++symbol) {
      if (lengths[symbol] != 0) sum += 1u << (MaxCodeLength - lengths[symbol]);
    }
    return sum;
  };
  return 8 * weight(OldDistanceSymbol, ShortMatchSymbol) > weight(MatchSymbol, MainSymbols);
}

// The rest of a step whose main piece is not a literal, started with the buffer refilled. Returns
// false for a table switch, whose symbol it has consumed and whose table block it leaves to the
// caller.
[[gnu::always_inline]] inline bool PutMatch(const DecoderState& decoder, LoopState& s, BitBuffer& in, MainPiece piece,
                                            bool mixed) {
  const uint32_t value = Take(in, piece);
  uint32_t length;
  uint32_t distance;
  const PieceKind kind = KindOf(piece);
  if (!mixed && kind == LongMatch) {
    const SlotPiece distancePiece = LookUpSlot(decoder, in, 0);
    Refill(in);
    distance = Take(in, distancePiece);
    length = value + MatchBonus(distance);
  } else if (kind & SlotMatch) {
    static_assert((LongMatch & 1) == 0 && (OldDistanceMatch & 1) == 1);
    const uint32_t old = kind & 1;
    const uint32_t oldMask = 0u - old;
    const SlotPiece slotPiece = LookUpSlot(decoder, in, old);
    Refill(in);
    const uint32_t slotValue = Take(in, slotPiece);
    // A long match reads the ring too, in vain, and its distance depends on the read through the
    // mask: it reads the oldest distance, stored four matches back, lest each match wait on the
    // one before it.
    const uint32_t oldDistance = s.recent[(s.recentCount - (value & oldMask)) % RecentDistanceCount];
    distance = slotValue ^ ((slotValue ^ oldDistance) & oldMask);
    static_assert(OldDistanceBonus(MaxShortDistance) == MatchBonus(MaxShortDistance) &&
                  OldDistanceBonus(MaxShortDistance + 1) == MatchBonus(MaxShortDistance + 1) + 1);
    const uint32_t oldLength = slotValue + (distance > MaxShortDistance);
    length = (value ^ ((value ^ oldLength) & oldMask)) + MatchBonus(distance);
  } else if (kind == ShortMatch) {
    distance = value;
    length = ShortMatchLength;
  } else if (value == TableSwitchSymbol) {
    return false;
  } else {
    length = uint32_t(s.previousLength);
    distance = s.previousDistance;
  }
  s.recent[s.recentCount % RecentDistanceCount] = distance;
  s.recentCount += 1;
  s.previousDistance = distance;
  s.previousLength = int32_t(length);
  CopyMatchBytes(s.window, s.windowPos, distance, length);
  s.windowPos = (s.windowPos + length) & WindowMask;
  return true;
}

// The symbol loop. Each step starts with the window position reduced, the input refilled past its
// threshold and the window flushed once FlushPiece bytes wait in it. Returns false
// when the guard stopped a damaged stream: a step that would start past the entry's packed data
// ends the entry, which a valid stream never does, since every step takes at least one bit of
// it. Decoding time thus stays bounded by the packed size, whatever size the header claims.
//
// Each round makes those tests for one step and runs it, then runs further steps for as long as
// two bounds show that the tests would change nothing: the window position below stepEnd (output
// still wanted, no step reaching the window's end, no flush due) and the next byte to load at or
// below inputLimit (with the buffer refilled, the read position lies at least seven bytes before
// it, so short of the refill threshold and of the end of the packed data). Each step looks up the
// main piece of the step after it, which the last step of a round does in vain.
bool DecodeSymbols(ExtractContext& context) {
  DecoderState& decoder = context.Decoder;
  LoopState s{decoder.Window,      decoder.WindowPos,      {},
              decoder.RecentCount, decoder.PreviousLength, decoder.PreviousDistance};
  int32_t remaining = context.Entry.RemainingOutput;
  std::memcpy(s.recent, decoder.RecentDistances, sizeof s.recent);
  BitCursor cursor = LoadCursor(context);
  uint32_t flushedPos = decoder.FlushedPos;
  uint32_t inputEnd = decoder.InputEnd;
  bool stopped = false;

  while (remaining >= 0) {
    s.windowPos &= WindowMask;
    if (cursor.Pos() > SymbolRefillPos) {
      StoreCursor(context, cursor);
      FillInput(context, false);
      cursor = LoadCursor(context);
      inputEnd = decoder.InputEnd;
    }
    if (cursor.Pos() >= inputEnd) {
      stopped = true;
      break;
    }
    if (((s.windowPos - flushedPos) & WindowMask) >= FlushPiece) {
      decoder.WindowPos = s.windowPos;
      context.Entry.RemainingOutput = remaining;
      FlushWindow(context);
      flushedPos = decoder.FlushedPos;
    }

    // The bounds hold for a whole run of steps, and the tests above already cleared its first.
    const uint32_t roundStart = s.windowPos;
    uint64_t end = uint64_t(s.windowPos) + uint64_t(remaining) + 1;
    end = std::min<uint64_t>(end, WindowSize - MaxMatchLength);
    end = std::min<uint64_t>(end, uint64_t(s.windowPos) + FlushPiece - ((s.windowPos - flushedPos) & WindowMask));
    const uint32_t stepEnd = s.windowPos < end ? uint32_t(end) : 0;
    const uint32_t inputLimit = std::min(SymbolRefillPos, inputEnd - 1);

    const bool mixed = decoder.MixedSlotMatches;
    BitBuffer in = LoadBitBuffer(cursor);
    MainPiece piece = LookUpMain(decoder, in);
    bool tablesAhead = false;
    do {
      if (KindOf(piece) == Literal) {
        PutLiteral(s, in, piece);
        piece = LookUpMain(decoder, in);
        // Literals come in runs: a second one takes its step without a refill, since the buffer
        // still holds both codes and the lookup after them. Its bounds are the loop's: with at least
        // 41 bits left in the buffer, its step starts five bytes or more before the next byte to load.
        if (KindOf(piece) == Literal && s.windowPos < stepEnd && in.Next <= inputLimit) {
          PutLiteral(s, in, piece);
          piece = LookUpMain(decoder, in);
        }
      } else {
        if (!PutMatch(decoder, s, in, piece, mixed)) {
          tablesAhead = true;
          break;
        }
        piece = LookUpMain(decoder, in);
      }
      Refill(in);
    } while (s.windowPos < stepEnd && in.Next <= inputLimit);
    remaining -= int32_t((s.windowPos - roundStart) & WindowMask);  // a round makes less than a window
    cursor = CursorOf(in);
    if (tablesAhead) {
      StoreCursor(context, cursor);
      ReadCodeTables(context);
      cursor = LoadCursor(context);
      inputEnd = decoder.InputEnd;
    }
  }

  StoreCursor(context, cursor);
  decoder.WindowPos = s.windowPos;
  context.Entry.RemainingOutput = remaining;
  std::memcpy(decoder.RecentDistances, s.recent, sizeof s.recent);
  decoder.RecentCount = s.recentCount;
  decoder.PreviousLength = s.previousLength;
  decoder.PreviousDistance = s.previousDistance;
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
  BitCursor cursor = LoadCursor(context);
  uint32_t i = 0;
  while (i < count) {
    if (cursor.Pos() > LengthRefillPos) {
      StoreCursor(context, cursor);
      FillInput(context, false);
      cursor = LoadCursor(context);
    }
    const uint32_t symbol = Decode(decoder.BitLengthTable, cursor);
    if (symbol < RepeatPreviousSymbol) {
      lengths[i] = (decoder.PreviousLengths[i] + symbol) & 15;
      i += 1;
      continue;
    }
    // The table is only ever built for the length code, so the symbol is a run symbol here.
    const Run& code = RunOf(symbol);
    uint32_t run = code.shortest + ReadField(cursor, code.extraBits);
    const uint8_t value = symbol == RepeatPreviousSymbol && i > 0 ? lengths[i - 1] : 0;
    for (; run > 0 && i < count; --run) lengths[i++] = value;
  }
  StoreCursor(context, cursor);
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
    BuildPieces<MainPiece, MakeMainPiece, MainSymbols>(lengths, decoder.MainTable, decoder.MainPieces);
    decoder.MixedSlotMatches = SlotMatchesMixed(lengths);
    BuildPieces<SlotPiece, MakeDistancePiece, DistanceSymbols>(lengths + MainSymbols, decoder.DistanceTable,
                                                               decoder.SlotPieces + DistancePiecesAt);
    BuildPieces<SlotPiece, MakeRepeatPiece, RepeatSymbols>(lengths + MainSymbols + DistanceSymbols, decoder.RepeatTable,
                                                           decoder.SlotPieces + RepeatPiecesAt);
  }
  std::memcpy(decoder.PreviousLengths, lengths, count);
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
