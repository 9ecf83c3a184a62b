// SPDX-License-Identifier: MIT
#include "app/track_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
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
#define TRKPROBE_WIDE_ID_SEARCH 1
#else
#define TRKPROBE_WIDE_ID_SEARCH 0
#endif

#include "app/midi_header.h"
#include "app/panes.h"
#include "runtime/checked.h"
#include "runtime/io_status.h"
#include "runtime/number_text.h"
#include "runtime/output.h"
#include "runtime/record_file.h"
#include "runtime/stop.h"
#include "runtime/vector_registers.h"
#include "screen/model.h"
#include "screen/screen.h"

namespace {

constexpr uint8_t MTrkID[4] = {'M', 'T', 'r', 'k'};

// The top pane drawn again and cleared for an error message.
void OpenErrorPane(uint8_t colour) {
  OpenTopPane();
  ClrScr();
  TextColor(colour);
}

[[noreturn]] void ShowOpenFailure() {
  OpenErrorPane(LightRed);
  WriteLn();
  WriteLn(" File I/O error while reading...");
  WriteLn();
  haltti();
}

// True when F's open reached the file whose header was read, as it was
// then: the same device and inode, and the same size and times, which a
// share that serves each open by path changes when another file is renamed
// over the name. A file written to in between (one still being recorded)
// is no longer the file checked either.
bool IsHeaderFile(const RecordFile& F) {
  return F.Device == HeaderFile.Device && F.Inode == HeaderFile.Inode &&
         F.OpenedSize == HeaderFile.Size && F.Modified == HeaderFile.Modified &&
         F.Changed == HeaderFile.Changed;
}

[[noreturn]] void ShowTrackLengthError() {
  OpenErrorPane(Red);
  WriteLn();
  WriteLn(" File I/O error while reading.");
  WriteLn();
  TextColor(Red + Blink);
  WriteLn(" MIDI FILE TRACK LENGTH ERROR!");
  haltti();
}

[[noreturn]] void ShowTrackCountError() {
  OpenErrorPane(Red);
  WriteLn();
  WriteLn(" MIDI FILE ERROR! This file is full bullshit!");
  haltti();
}

// Positions tested at a time.
constexpr size_t kLanes = 64;

// How much of the id a test of many positions looks at: its last byte, its
// first and last, or all four.
enum class IdBytes { Last, FirstAndLast, All };

// True when at some position p below kLanes, bytes[p + 3] is the id's "k"
// (and, as asked, bytes[p] its "M", bytes[p + 1] and bytes[p + 2] its "T"
// and "r"); bytes holds kLanes + 3 bytes. Lane by lane, so the answer does
// not depend on the host's byte order.
template <IdBytes Tested>
bool SomeLaneMayHoldId(const uint8_t* bytes) {
#if TRKPROBE_VECTOR_REGISTERS
  // The compiler's vector type of 16 bytes.
  using Lanes = uint8_t __attribute__((vector_size(16)));
  const auto at = [bytes](size_t offset) {
    Lanes lanes;
    std::memcpy(&lanes, bytes + offset, sizeof lanes);
    return lanes;
  };
  Lanes hits = {};
#pragma GCC unroll 4
  for (size_t i = 0; i < kLanes; i += sizeof(Lanes)) {
    auto lane = at(i + 3) == MTrkID[3];
    if constexpr (Tested != IdBytes::Last) lane &= at(i) == MTrkID[0];
    if constexpr (Tested == IdBytes::All)
      lane &= (at(i + 1) == MTrkID[1]) & (at(i + 2) == MTrkID[2]);
    hits |= lane;
  }
  uint64_t words[sizeof(Lanes) / 8];
  std::memcpy(words, &hits, sizeof hits);
#else
  // Eight positions a word, on targets without SIMD: a byte of x is zero
  // where the bytes match.
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  const auto differs = [bytes](size_t offset, uint8_t wanted) {
    uint64_t word;
    std::memcpy(&word, bytes + offset, sizeof word);
    return word ^ (kOnes * wanted);
  };
  uint64_t words[kLanes / 8];
  for (size_t i = 0; i < kLanes; i += 8) {
    uint64_t x = differs(i + 3, MTrkID[3]);
    if constexpr (Tested != IdBytes::Last) x |= differs(i, MTrkID[0]);
    if constexpr (Tested == IdBytes::All)
      x |= differs(i + 1, MTrkID[1]) | differs(i + 2, MTrkID[2]);
    // Non-zero exactly when some byte of x is zero.
    words[i / 8] = (x - kOnes) & ~x & kHighs;
  }
#endif
  uint64_t any = 0;
  for (uint64_t word : words) any |= word;
  return any != 0;
}

// True when the four bytes from bytes on are "MTrk".
bool IsIdAt(const uint8_t* bytes) {
  return bytes[0] == MTrkID[0] && bytes[3] == MTrkID[3] && bytes[1] == MTrkID[1] &&
         bytes[2] == MTrkID[2];
}

// FirstIdAt in registers of 32 bytes, 128 positions a branch
// (FirstIdAtWide), where WideIdSearchRuns says the host has them.
#if TRKPROBE_WIDE_ID_SEARCH

// What the C library found of the processor and the system when it started
// (the processor has the registers and the system keeps their upper
// halves): no probe of the program's own at start.
bool WideIdSearchRuns() { return CPU_FEATURE_ACTIVE(AVX2); }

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

#else

bool WideIdSearchRuns() { return false; }

size_t FirstIdAtWide(const uint8_t*, size_t count) { return count; }

#endif

// The first position below count at which bytes hold "MTrk", or count;
// bytes holds count + 3 bytes.
size_t FirstIdAt(const uint8_t* bytes, size_t count) {
  if (WideIdSearchRuns()) return FirstIdAtWide(bytes, count);
  size_t p = 0;
  while (p < count) {
    // Most groups are passed on the first, cheapest test; those of bytes
    // rich in "k" and "M" mostly on the next ones.
    if (count - p >= kLanes && (!SomeLaneMayHoldId<IdBytes::Last>(bytes + p) ||
                                !SomeLaneMayHoldId<IdBytes::FirstAndLast>(bytes + p) ||
                                !SomeLaneMayHoldId<IdBytes::All>(bytes + p))) {
      p += kLanes;
      continue;
    }
    for (const size_t end = std::min(count, p + kLanes); p < end; ++p) {
      if (IsIdAt(bytes + p)) return p;
    }
  }
  return count;
}

// Moves T over the positions whose step could only walk on: the record
// layer's block holds their four bytes and they are not "MTrk", so the probe
// and the four-byte read succeed and the comparison fails. Stops short of
// the last scan position, which the step itself ends the walk at; within a
// block of 2^31 it leaves T to the step, so that T and a block's count cannot
// overflow. Every step that lists a track or ends the run is still taken by
// the step, with the bytes its reads give.
int32_t PastPlainPositions(const RecordFile& F, int32_t T, int32_t last) {
  const HeldBytes held = BufferedRecords(F, T);
  if (held.Count < 4 || T < 1 || T > INT32_MAX - static_cast<int32_t>(sizeof F.Block)) return T;
  size_t plain = held.Count - 3;
  if (last >= T) plain = std::min(plain, static_cast<size_t>(last - T));
  return T + static_cast<int32_t>(FirstIdAt(held.Bytes, plain));
}

// The room of the longest track line: its texts, 38 characters, and six
// fields of widths below kNumberDigits, each at most kNumberDigits characters.
constexpr size_t kTrackLineRoom = 38 + 6 * kNumberDigits;

// Puts a text of the program's own (a literal: its size is known where it
// is put, so the copy is a few moves) at at; returns where the text ends.
template <size_t N>
char* Put(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

// Puts a number in a field of width characters at at; returns where the
// field ends.
char* PutField(char* at, int32_t value, int16_t width) { return at + PutNumber(at, value, width); }

// One track line, one write statement of a single piece made on the stack,
// the same text as its parts written one after another. Where the line has
// got to is kept in a register, not in memory that each part reads back.
void WriteTrackLine(uint32_t count, int32_t trklength, uint8_t l4, uint8_t l3, uint8_t l2,
                    uint8_t l1) {
  char line[kTrackLineRoom];
  char* at = Put(line, "  Trk ");
  at = PutField(at, static_cast<int32_t>(count), 2);
  at = Put(at, " length: ");
  at = PutField(at, trklength, 8);
  at = Put(at, "    L4: ");
  at = PutField(at, l4, 3);
  at = Put(at, " L3: ");
  at = PutField(at, l3, 3);
  at = Put(at, " L2: ");
  at = PutField(at, l2, 3);
  at = Put(at, " L1: ");
  at = PutField(at, l1, 3);
  WriteLn(std::string_view(line, static_cast<size_t>(at - line)));
}

}  // namespace

void Search_all_miditracks_normalway(std::string filename) {
  uint32_t Count = 0;
  RecordFile F;
  uint8_t Dummy = 0;
  uint8_t Se[4] = {0, 0, 0, 0};
  uint8_t l4 = 0;
  uint8_t l3 = 0;
  uint8_t l2 = 0;
  uint8_t l1 = 0;

  OpenRecordFile(F, filename, 1);
  if (TakeIoStatus() != 0) ShowOpenFailure();
  // Another file in the name's place since the header check, or the file
  // changed since, is not the file whose header was checked.
  if (!IsHeaderFile(F)) ShowOpenFailure();
  const int32_t size = RecordFileSize(F);
  CheckIoStatus();
  WriteLn(" Filesize      : ", FormatNumber(size, 0));
  WriteLn(" Midiformat    : ", FormatNumber(MidiHeader.Midi_Format, 0));
  WriteLn(" Tracks        : ", FormatNumber(MidiHeader.Midi_Tracks, 0));
  OpenTrackPane();

  int32_t last = RecordFileSize(F);
  CheckIoStatus();
  last = CheckedSub(last, 4);
  if (last >= 1) {
    int32_t T = 1;
    while (true) {
      // Positions without an id are walked in the block at once; the break
      // check comes before every step that can show or end something.
      T = PastPlainPositions(F, T, last);
      CheckBreak();
      SeekRecord(F, T);
      ReadRecord(F, &Dummy);
      // A probe that finds no byte there is past the end of the file; a read
      // that fails says nothing of the file and stops the run.
      if (InOutRes == kReadPastEnd) {
        TakeIoStatus();
        ShowTrackLengthError();
      }
      CheckIoStatus();
      SeekRecord(F, T);
      CheckIoStatus();
      TextColor(Cyan);
      // Four reads, then one check of them all.
      ReadRecords(F, Se, sizeof Se);
      CheckIoStatus();
      if (IsIdAt(Se)) {
        const int64_t id_position = T;
        ++Count;
        uint8_t length[4] = {l4, l3, l2, l1};
        ReadRecords(F, length, sizeof length);
        CheckIoStatus();
        l4 = length[0];
        l3 = length[1];
        l2 = length[2];
        l1 = length[3];
        int32_t Trklength = CheckedMul(l4, 16777216);
        const int32_t third = CheckedMul(l3, 65536);
        Trklength = CheckedAdd(Trklength, third);
        Trklength = CheckedAdd(Trklength, l2 * 256 + l1);
        T = CheckedAdd(T, Trklength);
        WriteTrackLine(Count, Trklength, l4, l3, l2, l1);
        if (Count > MidiHeader.Midi_Tracks) ShowTrackCountError();
        // A track whose declared end lies beyond the end of the file is cut
        // off, however few bytes it lacks.
        if (id_position + 8 + Trklength > size) ShowTrackLengthError();
      }
      if (T == last) break;
      // T lies below last here (a track's jump that passes the end of the
      // file has ended the run above), so the step cannot overflow.
      ++T;
    }
  }
  CloseRecordFile(F);
  CheckIoStatus();
}
