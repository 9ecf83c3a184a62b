// SPDX-License-Identifier: MIT
#include "app/id_search.h"

#include <algorithm>
#include <cstring>

#include "runtime/byte_lanes.h"

#if TRKPROBE_WIDE_ID_SEARCH
#include <immintrin.h>
// The C library's header names C's boolean type, which clang's C++ (unlike
// g++) does not take as an extension: it is C++'s bool there.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif

namespace {

// Positions tested at a time.
constexpr size_t kLanes = 64;

// How much of the id a test of many positions looks at: its last byte, its
// first and last, or all four.
enum class IdBytes { Last, FirstAndLast, All };

#if TRKPROBE_VECTOR_REGISTERS
// True when at some position p below kLanes, bytes[p + 3] is the id's "k"
// (and, as asked, bytes[p] its "M", bytes[p + 1] and bytes[p + 2] its "T"
// and "r"); bytes holds kLanes + 3 bytes. Lane by lane, so the answer does
// not depend on the host's byte order.
template <IdBytes Tested>
bool SomeLaneMayHoldId(const uint8_t* bytes) {
  const auto at = [bytes](size_t offset) { return LanesAt<ByteLanes>(bytes + offset); };
  ByteLanes hits = {};
#pragma GCC unroll 4
  for (size_t i = 0; i < kLanes; i += sizeof(ByteLanes)) {
    auto lane = at(i + 3) == MTrkID[3];
    if constexpr (Tested != IdBytes::Last) lane &= at(i) == MTrkID[0];
    if constexpr (Tested == IdBytes::All)
      lane &= (at(i + 1) == MTrkID[1]) & (at(i + 2) == MTrkID[2]);
    hits |= lane;
  }
  return AnyLaneSet(hits);
}
#endif

// SomeLaneMayHoldId eight positions a word, for targets without SIMD: a
// byte of x is zero where the bytes match.
template <IdBytes Tested>
bool SomeWordMayHoldId(const uint8_t* bytes) {
  const auto differs = [bytes](size_t offset, uint8_t wanted) {
    return WordAt(bytes + offset) ^ (kEachByte * wanted);
  };
  uint64_t any = 0;
  for (size_t i = 0; i < kLanes; i += 8) {
    uint64_t x = differs(i + 3, MTrkID[3]);
    if constexpr (Tested != IdBytes::Last) x |= differs(i, MTrkID[0]);
    if constexpr (Tested == IdBytes::All)
      x |= differs(i + 1, MTrkID[1]) | differs(i + 2, MTrkID[2]);
    // Non-zero exactly when some byte of x is zero.
    any |= BytesBelow(x, 1);
  }
  return any != 0;
}

// FirstIdAt by groups of kLanes positions, each tested at once with
// MayHold's tests, the cheapest first; the byte-wise look only in a group
// that passes all three.
template <template <IdBytes> class MayHold>
size_t FirstIdByGroups(const uint8_t* bytes, size_t count) {
  size_t p = 0;
  while (p < count) {
    // Most groups are passed on the first, cheapest test; those of bytes
    // rich in "k" and "M" mostly on the next ones.
    if (count - p >= kLanes && (!MayHold<IdBytes::Last>::Test(bytes + p) ||
                                !MayHold<IdBytes::FirstAndLast>::Test(bytes + p) ||
                                !MayHold<IdBytes::All>::Test(bytes + p))) {
      p += kLanes;
      continue;
    }
    for (const size_t end = std::min(count, p + kLanes); p < end; ++p) {
      if (IsIdAt(bytes + p)) return p;
    }
  }
  return count;
}

template <IdBytes Tested>
struct WordTests {
  static bool Test(const uint8_t* bytes) { return SomeWordMayHoldId<Tested>(bytes); }
};

#if TRKPROBE_VECTOR_REGISTERS
template <IdBytes Tested>
struct LaneTests {
  static bool Test(const uint8_t* bytes) { return SomeLaneMayHoldId<Tested>(bytes); }
};
#endif

#if TRKPROBE_WIDE_ID_SEARCH

// The 32 bytes from bytes on.
__attribute__((target("avx2"), always_inline)) inline __m256i Load32(const uint8_t* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// All ones in the lanes that hold wanted.
__attribute__((target("avx2"), always_inline)) inline __m256i LanesEqual(__m256i lanes,
                                                                         uint8_t wanted) {
  return _mm256_cmpeq_epi8(lanes, _mm256_set1_epi8(static_cast<char>(wanted)));
}

// Bytes 3 to 34 of the 64 bytes of first and then next.
__attribute__((target("avx2"), always_inline)) inline __m256i From3(__m256i first, __m256i next) {
  return _mm256_alignr_epi8(_mm256_permute2x128_si256(first, next, 0x21), first, 3);
}

// All ones in the lanes of 32 positions whose byte (in at) is "M" and
// whose byte 3 on (in at3) is "k".
__attribute__((target("avx2"), always_inline)) inline __m256i OuterLanes(__m256i at, __m256i at3) {
  return _mm256_and_si256(LanesEqual(at, MTrkID[0]), LanesEqual(at3, MTrkID[3]));
}

// Bit p set for each of the 32 positions p from bytes on that hold "MTrk",
// of those where outer, their OuterLanes, is set.
__attribute__((target("avx2"), always_inline)) inline uint64_t IdBits(const uint8_t* bytes,
                                                                      __m256i outer) {
  const __m256i middle = _mm256_and_si256(LanesEqual(Load32(bytes + 1), MTrkID[1]),
                                          LanesEqual(Load32(bytes + 2), MTrkID[2]));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(outer, middle)));
}

// The first position of the 64 from group on that holds "MTrk", or kLanes,
// given the OuterLanes of its first 32 positions and of its last. The id's
// first and last bytes alone pass nearly every group of random bytes and
// of track data; the bits are in position order on every host.
__attribute__((target("avx2"), always_inline)) inline size_t FirstIdInGroup(const uint8_t* group,
                                                                            __m256i low,
                                                                            __m256i high) {
  const __m256i either = _mm256_or_si256(low, high);
  if (_mm256_testz_si256(either, either)) return kLanes;
  const uint64_t ids = IdBits(group, low) | IdBits(group + 32, high) << 32;
  return ids == 0 ? kLanes : static_cast<size_t>(__builtin_ctzll(ids));
}

#endif

}  // namespace

size_t FirstIdAtWords(const uint8_t* bytes, size_t count) {
  return FirstIdByGroups<WordTests>(bytes, count);
}

#if TRKPROBE_VECTOR_REGISTERS
size_t FirstIdAtVectors(const uint8_t* bytes, size_t count) {
  return FirstIdByGroups<LaneTests>(bytes, count);
}
#endif

#if TRKPROBE_WIDE_ID_SEARCH

bool WideIdSearchRuns() {
  // Asked once: the search runs once for each track of a dense file.
  static const bool runs = CPU_FEATURE_ACTIVE(AVX2);
  return runs;
}

__attribute__((target("avx2"))) size_t FirstIdAtWide(const uint8_t* bytes, size_t count) {
  static_assert(kLanes == 64, "a group is two registers");
  size_t p = 0;
  // While the bytes go on for a register past two groups, each byte is
  // loaded once for the first test (those 3 on are put together from a
  // register and the next), and the two groups share one branch.
  if (count >= 2 * kLanes + 32) {
    __m256i first = Load32(bytes);
    for (; count - p >= 2 * kLanes + 32; p += 2 * kLanes) {
      const __m256i second = Load32(bytes + p + 32);
      const __m256i third = Load32(bytes + p + 64);
      const __m256i fourth = Load32(bytes + p + 96);
      const __m256i next = Load32(bytes + p + 128);
      const __m256i lanes[4] = {
          OuterLanes(first, From3(first, second)), OuterLanes(second, From3(second, third)),
          OuterLanes(third, From3(third, fourth)), OuterLanes(fourth, From3(fourth, next))};
      const __m256i any =
          _mm256_or_si256(_mm256_or_si256(lanes[0], lanes[1]), _mm256_or_si256(lanes[2], lanes[3]));
      if (!_mm256_testz_si256(any, any)) {
        size_t at = FirstIdInGroup(bytes + p, lanes[0], lanes[1]);
        if (at < kLanes) return p + at;
        at = FirstIdInGroup(bytes + p + kLanes, lanes[2], lanes[3]);
        if (at < kLanes) return p + kLanes + at;
      }
      first = next;
    }
  }
  for (; count - p >= kLanes; p += kLanes) {
    const uint8_t* group = bytes + p;
    const size_t at = FirstIdInGroup(group, OuterLanes(Load32(group), Load32(group + 3)),
                                     OuterLanes(Load32(group + 32), Load32(group + 35)));
    if (at < kLanes) return p + at;
  }
  for (; p < count; ++p) {
    if (IsIdAt(bytes + p)) return p;
  }
  return count;
}

#endif

size_t FirstIdAt(const uint8_t* bytes, size_t count) {
#if TRKPROBE_WIDE_ID_SEARCH
  if (WideIdSearchRuns()) return FirstIdAtWide(bytes, count);
#endif
#if TRKPROBE_VECTOR_REGISTERS
  return FirstIdAtVectors(bytes, count);
#else
  return FirstIdAtWords(bytes, count);
#endif
}
