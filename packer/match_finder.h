// The compressor's match finder: the solid stream that matches are found in, hash chains of
// 4-byte hashes walked near, a ring of the last positions of each 8-byte hash probed across the
// window, and the last position of each 3-byte hash and 2-byte value. Its state is the
// Compressor's; only compressor.cpp includes this header, so that the parser's calls into the
// searches stay in one translation unit, where they are inlined as before.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "packer/compressor.h"

namespace packer {

constexpr uint32_t HashBits = 16;
constexpr size_t StreamTail = 4;  // zero bytes behind the stream's end
constexpr uint32_t TripleHashBits = 16;
constexpr uint32_t LongHashBits = 17;
constexpr uint32_t LongHashBytes = 8;
constexpr uint32_t MaxLongBucket = 16;  // positions a long hash keeps at most
// How far back the chain search looks for the start of an earlier run; a longer run is passed
// in steps of this.
constexpr uint64_t RunScan = 4 * rar20::MaxMatchLength;

// Tables hold positions + 1 in 32 bits (0 for none). A position that wrapped around 4 GiB reads
// as some other distance, which is still checked against the bytes like any candidate.
inline uint32_t StoredDistance(uint64_t position, uint32_t stored) { return uint32_t(position) + 1 - stored; }

inline uint32_t Load32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

inline uint32_t Hash4(const uint8_t* p) { return (Load32(p) * 2654435761u) >> (32 - HashBits); }

inline uint32_t Hash8(const uint8_t* p) { return uint32_t((Load64(p) * 0x9E3779B97F4A7C15ull) >> (64 - LongHashBits)); }

inline uint32_t Hash3(const uint8_t* p) { return ((Load32(p) << 8) * 2654435761u) >> (32 - TripleHashBits); }

// Keeps at least the rar20::WindowSize bytes before the new entry, and moves them only once the buffer
// has grown well past that, so appending costs little per entry. The stream carries four zero
// bytes behind its end, so that a hash may load four bytes at any position with three in it.
inline void Compressor::AppendToStream(const uint8_t* data, uint64_t size) {
  if (!stream_.empty()) stream_.resize(stream_.size() - StreamTail);
  const uint64_t held = streamEnd_ - streamBase_;
  if (held > 3 * uint64_t(rar20::WindowSize)) {
    const uint64_t drop = held - rar20::WindowSize;
    stream_.erase(stream_.begin(), stream_.begin() + std::ptrdiff_t(drop));
    streamBase_ += drop;
  }
  const size_t needed = stream_.size() + size + StreamTail;
  if (stream_.capacity() < needed) stream_.reserve(std::max(needed, 2 * stream_.capacity()));
  stream_.insert(stream_.end(), data, data + size);
  stream_.resize(stream_.size() + StreamTail);
  streamEnd_ += size;
}

// Every position whose three bytes are in the stream enters the tables, in stream order; the
// chains take those whose four bytes are.
inline void Compressor::InsertHashes(uint64_t end) {
  const uint64_t limit = std::min(end, streamEnd_ >= 2 ? streamEnd_ - 2 : 0);
  for (uint64_t position = hashedUpTo_; position < limit; ++position) {
    const uint8_t* p = &stream_[position - streamBase_];
    const auto stored = uint32_t(position + 1);
    if (position + 3 < streamEnd_) {
      uint32_t& first = head_[Hash4(p)];
      const uint32_t distance = first ? StoredDistance(position, first) : 0;
      chain_[position & rar20::WindowMask] = distance <= rar20::WindowSize ? distance : 0;
      first = stored;
    }
    if (position + LongHashBytes <= streamEnd_) {
      const uint32_t hash = Hash8(p);
      uint8_t& next = longNext_[hash];
      longBuckets_[hash * params_.longBucket + next] = stored;
      next = uint8_t(next + 1u < params_.longBucket ? next + 1u : 0u);
    }
    lastTriple_[Hash3(p)] = stored;
    lastPair_[uint32_t(p[0]) << 8 | p[1]] = stored;
  }
  hashedUpTo_ = std::max(hashedUpTo_, limit);
}

inline uint32_t Compressor::MatchLengthAt(uint64_t position, uint32_t distance, uint32_t limit) const {
  const uint8_t* here = &stream_[position - streamBase_];
  const uint8_t* there = here - distance;
  uint32_t length = 0;
  for (; length + 8 <= limit; length += 8) {
    const uint64_t differ = Load64(here + length) ^ Load64(there + length);
    if (differ != 0) return length + uint32_t(__builtin_ctzll(differ)) / 8;
  }
  while (length < limit && here[length] == there[length]) ++length;
  return length;
}

// How many bytes from position on (up to limit) equal the byte at position.
inline uint32_t Compressor::RunLength(uint64_t position, uint32_t limit) const {
  const uint8_t* p = &stream_[position - streamBase_];
  uint32_t length = 1;
  while (length < limit && p[length] == p[0]) ++length;
  return length;
}

// The first position, not before floor, of the run of equal bytes that position lies in.
inline uint64_t Compressor::RunStart(uint64_t position, uint64_t floor) const {
  const uint8_t* p = &stream_[position - streamBase_];
  uint64_t back = 0;
  while (position - back > floor && p[-std::ptrdiff_t(back) - 1] == p[0]) ++back;
  return position - back;
}

// The longest matches of the hash chain, nearest first, each tried only when it is longer than
// the longest so far. Inside a run of one byte the chain holds every position of every earlier
// run; of each such run only the position whose remaining run equals this one's can match
// further (those with more give this run's length, those with less their own), so the search
// tries that one and goes on from the run's start.
inline void Compressor::SearchChain(Match& best, uint64_t position, uint32_t available, uint64_t reach) {
  const uint8_t* p = &stream_[position - streamBase_];
  const uint32_t first = head_[Hash4(p)];
  uint64_t distance = first ? StoredDistance(position, first) : 0;
  uint32_t longest = std::max(best.length, rar20::MatchMinLength);
  if (longest >= std::min(available, params_.niceLength)) return;
  const uint32_t run = Load32(p) == p[0] * 0x01010101u ? RunLength(position, available) : 0;
  uint32_t links = longest >= params_.goodLength ? params_.chainLimit / 4 : params_.chainLimit;
  for (; distance != 0 && distance <= reach && links > 0; --links) {
    uint64_t candidate = position - distance;
    uint64_t next = candidate;  // the chain goes on from here
    if (run != 0 && chain_[candidate & rar20::WindowMask] == 1) {
      // Inside an earlier run: take the position with this run's remainder, when the run has it.
      const uint64_t start = RunStart(candidate, std::max(position - reach, candidate - std::min(candidate, RunScan)));
      const uint64_t end = candidate + RunLength(candidate, uint32_t(position - candidate));
      next = start;
      if (end - start < run) {
        candidate = start;
      } else {
        candidate = end - run;
      }
    }
    const uint64_t d = position - candidate;
    const uint32_t limit = std::min(available, rar20::MatchLength(rar20::MaxLengthCode, uint32_t(d)));
    // Only a longer match can be better than the ones nearer by.
    if (longest < limit && p[longest] == p[std::ptrdiff_t(longest) - std::ptrdiff_t(d)]) {
      const uint32_t length = MatchLengthAt(position, uint32_t(d), limit);
      if (length > longest) {
        ConsiderLongMatch(best, position, length, uint32_t(d));
        if (longest < params_.goodLength && length >= params_.goodLength) links /= 4;
        longest = length;
        if (longest >= params_.niceLength || length >= limit) break;
      }
    }
    const uint32_t step = chain_[next & rar20::WindowMask];
    if (step == 0) break;
    distance = position - next + step;
  }
}

// The last positions whose next eight bytes hash alike, nearest first, found however far back they
// lie: repeats of whole lines and blocks across the window, which the chain walk, kept near, leaves
// out. As on the chain, only a match longer than the nearer ones can be better.
inline void Compressor::ProbeLong(Match& best, uint64_t position, uint32_t available, uint64_t reach) {
  const uint8_t* p = &stream_[position - streamBase_];
  const uint32_t hash = Hash8(p);
  const uint32_t size = params_.longBucket;
  const uint32_t* bucket = &longBuckets_[hash * size];
  uint32_t longest = std::max(best.length, rar20::MatchMinLength);
  // The candidates' bytes lie anywhere in the window: all are fetched before the first compare.
  uint32_t distances[MaxLongBucket];
  uint32_t count = 0;
  for (uint32_t age = 1, slot = longNext_[hash]; age <= size; ++age) {
    slot = slot > 0 ? slot - 1 : size - 1;
    const uint32_t distance = StoredDistance(position, bucket[slot]);
    if (bucket[slot] == 0 || distance == 0 || distance > reach) break;  // the older ones lie farther still
    __builtin_prefetch(p + longest - distance);
    distances[count++] = distance;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t distance = distances[i];
    const uint32_t limit = std::min(available, rar20::MatchLength(rar20::MaxLengthCode, distance));
    if (longest >= limit || p[longest] != p[std::ptrdiff_t(longest) - std::ptrdiff_t(distance)]) continue;
    const uint32_t length = MatchLengthAt(position, distance, limit);
    if (length <= longest) continue;
    longest = length;
    ConsiderLongMatch(best, position, length, distance);
  }
}

// The table entries a search at position starts from lie anywhere in their tables: fetched ahead.
inline void Compressor::PrefetchTables(uint64_t position) const {
  if (position + LongHashBytes > streamEnd_) return;
  const uint8_t* p = &stream_[position - streamBase_];
  const uint32_t hash = Hash8(p);
  __builtin_prefetch(&longBuckets_[hash * params_.longBucket]);
  __builtin_prefetch(&longNext_[hash]);
  __builtin_prefetch(&head_[Hash4(p)]);
}

}  // namespace packer
