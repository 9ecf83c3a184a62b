// SPDX-License-Identifier: MIT
// The built checker on files the tests write, in plain output: the whole
// output and the exit status of every ending.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/record_file.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

// True when text is the run-time report of that code, at any place:
// "Runtime error NNN at XXXX:XXXX." CR LF.
bool IsReport(const std::string& text, int code) {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", code & 0xFF);
  const std::string form = "Runtime error " + std::string(digits) + " at HHHH:HHHH.\r\n";
  if (text.size() != form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i) {
    const bool hex_digit = (text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F');
    if (form[i] == 'H' ? !hex_digit : text[i] != form[i]) return false;
  }
  return true;
}

// True when out is the expected text followed by the report of that code.
bool IsTextThenReport(const std::string& out, const std::string& text, int code) {
  return out.compare(0, text.size(), text) == 0 &&
         IsReport(out.substr(std::min(text.size(), out.size())), code);
}

std::string TrackLine(int count, uint32_t length) {
  char line[80];
  std::snprintf(line, sizeof line, "  Trk %2d length: %8u    L4: %3u L3: %3u L2: %3u L1: %3u\n",
                count, length, length >> 24, (length >> 16) & 0xFF, (length >> 8) & 0xFF,
                length & 0xFF);
  return line;
}

// The texts these tests hold (the messages with their blanks, the track
// line's columns, the statistics' labels) are interface: users' scripts
// match them byte for byte. A test failing on a changed text means the text
// is to be kept (CONTRIBUTING.md, "What is interface").
std::string Statistics(size_t size, int format, int tracks) {
  return " Filesize      : " + std::to_string(size) +
         "\n Midiformat    : " + std::to_string(format) +
         "\n Tracks        : " + std::to_string(tracks) + "\n";
}

const std::string kFileOk = "  FILE OK! \n";

// The checker's command line with every read of the file answered 20 ms late
// (support/slow_reads.sh), so that a walk lasts for a test that acts during
// it: the walk's speed does not depend on the bytes walked.
std::vector<std::string> WithSlowReads(const std::string& path) {
  std::vector<std::string> argv = {"/bin/sh", TRKPROBE_SLOW_READS};
  for (const std::string& word : EmulatorWords()) argv.push_back(word);
  argv.push_back(CheckerPath());
  argv.push_back(path);
  return argv;
}
const std::string kLengthPane =
    "\n File I/O error while reading.\n\n MIDI FILE TRACK LENGTH ERROR!\n";
const std::string kCountPane = "\n MIDI FILE ERROR! This file is full bullshit!\n";

struct Case {
  const char* what;
  std::string bytes;
  // The output after the " Checking file : " line; a report is matched as a
  // pattern at the end.
  std::string rest;
  int status;
};

// The scripts below run the checker as "$0", after the emulator of a cross
// build ($TRKPROBE_EMULATOR, left unquoted to give its words; empty on the
// host).
class CheckerRun : public ::testing::Test {
 protected:
  ChildResult Check(const std::string& bytes) {
    path_ = dir_.Write("input.mid", bytes);
    return RunProgram({CheckerPath(), path_});
  }

  void Expect(const Case& c) {
    const ChildResult r = Check(c.bytes);
    const std::string first = " Checking file : " + path_ + "\n";
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status == 100 || c.status == 215) {
      EXPECT_TRUE(IsTextThenReport(r.out, first + c.rest, c.status)) << c.what << "\n" << r.out;
    } else {
      EXPECT_EQ(r.out, first + c.rest) << c.what;
    }
  }

  ScratchDir dir_;
  std::string path_;
};

TEST(Usage, NoArgumentWritesTheUsageText) {
  for (const auto& argv : {std::vector<std::string>{CheckerPath()}, {CheckerPath(), ""}}) {
    const ChildResult r = RunProgram(argv);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n USE:   TRKPROBE <filename.ext> \n");
  }
}

TEST_F(CheckerRun, OnlyTheFirstArgumentIsChecked) {
  const std::string good = dir_.Write("good.mid", StandardHeader(0, 1) + TrackChunk(10));
  const ChildResult r = RunProgram({CheckerPath(), good, "/no/such/file"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            " Checking file : " + good + "\n" + Statistics(32, 0, 1) + TrackLine(1, 10) + kFileOk);
}

TEST_F(CheckerRun, WellFormedFiles) {
  std::string fourteen;
  for (int i = 0; i < 14; ++i) fourteen += TrackChunk(static_cast<uint32_t>(i * 3));
  const Case cases[] = {
      {"two tracks of 100 and 200", StandardHeader(1, 2) + TrackChunk(100) + TrackChunk(200),
       Statistics(330, 1, 2) + TrackLine(1, 100) + TrackLine(2, 200) + kFileOk, 0},
      {"a 50-byte file", StandardHeader(0, 1) + TrackChunk(28),
       Statistics(50, 0, 1) + TrackLine(1, 28) + kFileOk, 0},
      {"a 14-byte file of a standard header", StandardHeader(0, 0), Statistics(14, 0, 0) + kFileOk,
       0},
      {"length bytes 00 00 9C 40", StandardHeader(1, 1) + TrackChunk(40000),
       Statistics(40022, 1, 1) + "  Trk  1 length:    40000    L4:   0 L3:   0 L2: 156 L1:  64\n" +
           kFileOk,
       0},
      {"a track of length 0 and one after it", StandardHeader(1, 2) + TrackChunk(0) + TrackChunk(5),
       Statistics(35, 1, 2) + TrackLine(1, 0) + TrackLine(2, 5) + kFileOk, 0},
      {"fewer tracks than declared", StandardHeader(1, 3) + TrackChunk(9),
       Statistics(31, 1, 3) + TrackLine(1, 9) + kFileOk, 0},
      {"bytes after the last track", StandardHeader(1, 1) + TrackChunk(9) + "xyzxyzxyz",
       Statistics(40, 1, 1) + TrackLine(1, 9) + kFileOk, 0},
      {"14 tracks", StandardHeader(1, 14) + fourteen,
       Statistics(14 + 14 * 8 + 3 * 91, 1, 14) +
           [] {
             std::string s;
             for (int i = 0; i < 14; ++i) s += TrackLine(i + 1, static_cast<uint32_t>(i * 3));
             return s;
           }() +
           kFileOk,
       0},
      {"declared length not below the size", HeaderChunk(100, 0, 1) + TrackChunk(8),
       " Header error\n" + Statistics(30, 0, 1) + TrackLine(1, 8) + kFileOk, 0},
      {"declared length 7FFF0000", HeaderChunk(0x7FFF0000, 0, 0),
       " Header error\n" + Statistics(14, 0, 0) + kFileOk, 0},
      {"format and count words up to 65535", HeaderChunk(6, 65535, 65535),
       Statistics(14, 65535, 65535) + kFileOk, 0},
  };
  for (const Case& c : cases) Expect(c);
}

TEST_F(CheckerRun, HeaderCheckFailures) {
  const Case cases[] = {
      {"an empty file", "", "", 100},
      {"13 bytes beginning with MThd", StandardHeader(0, 1).substr(0, 13), "", 100},
      {"an id in lower case", "mthd" + StandardHeader(0, 1).substr(4),
       " This is NOT valid midi file! \n", 0},
      {"a track id first", TrackChunk(6) + std::string(20, '\0'),
       " This is NOT valid midi file! \n", 0},
      {"length bytes 80 00 00 06", HeaderChunk(0x80000006, 0, 1) + TrackChunk(4), "", 215},
  };
  for (const Case& c : cases) Expect(c);
}

TEST_F(CheckerRun, FilesThatCannotBeOpened) {
  // A name too long to open is shown whole: plain output does not shorten.
  for (const std::string& name :
       {dir_.Path("missing.mid"), dir_.Path(""), dir_.Path(std::string(500, 'n'))}) {
    const ChildResult r = RunProgram({CheckerPath(), name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " Checking file : " + name + "\n CAN'T OPEN FILE: " + name + "\n");
  }
}

TEST_F(CheckerRun, TrackScanFailures) {
  const std::string header = StandardHeader(1, 2);
  std::string three_hundred;
  std::string listed;
  for (int i = 1; i <= 256; ++i) listed += TrackLine(i, 0);
  for (int i = 0; i < 300; ++i) three_hundred += TrackChunk(0);
  // A track line of a count wider than its two columns shows it whole.
  listed.replace(listed.size() - TrackLine(256, 0).size(), TrackLine(256, 0).size(),
                 "  Trk 256 length:        0    L4:   0 L3:   0 L2:   0 L1:   0\n");
  const Case cases[] = {
      {"a length far past the end", header + TrackChunk(0x00FFFFFF, "abc"),
       Statistics(25, 1, 2) + TrackLine(1, 0x00FFFFFF) + kLengthPane, 0},
      {"more tracks than declared",
       StandardHeader(1, 1) + TrackChunk(3) + TrackChunk(4) + TrackChunk(5),
       Statistics(50, 1, 1) + TrackLine(1, 3) + TrackLine(2, 4) + kCountPane, 0},
      {"300 tracks, 255 declared", StandardHeader(1, 255) + three_hundred,
       Statistics(14 + 300 * 8, 1, 255) + listed + kCountPane, 0},
      {"length bytes 80 00 00 00", header + TrackChunk(0x80000000, "data"), Statistics(26, 1, 2),
       215},
      {"length bytes 7F FF FF FF", header + TrackChunk(0x7FFFFFFF, "data"), Statistics(26, 1, 2),
       215},
  };
  for (const Case& c : cases) Expect(c);
}

TEST_F(CheckerRun, ALastTrackRunningPastTheEndIsATrackLengthError) {
  for (size_t short_by : {1u, 4u, 5u, 7u, 30u}) {
    const std::string last = TrackChunk(30);
    const std::string bytes =
        StandardHeader(1, 2) + TrackChunk(20) + last.substr(0, last.size() - short_by);
    Expect({"last track cut short", bytes,
            Statistics(bytes.size(), 1, 2) + TrackLine(1, 20) + TrackLine(2, 30) + kLengthPane, 0});
  }
}

TEST_F(CheckerRun, AnIdWhoseLengthBytesAreCutOff) {
  for (int before_end : {7, 6, 5, 4}) {
    const std::string tail =
        std::string("MTrk\0\0\0", 7).substr(0, static_cast<size_t>(before_end));
    const std::string bytes = StandardHeader(1, 2) + TrackChunk(2) + tail;
    Expect({"an id near the end", bytes, Statistics(bytes.size(), 1, 2) + TrackLine(1, 2), 100});
  }
}

TEST_F(CheckerRun, IdsAroundTheEdgesOfTheBlocksAfterRunsOfIdLikeBytes) {
  // The walk's file is read from position 1 to the end of the first page,
  // then on to each multiple of the block size. An id on and across those
  // edges, in the middle of a run of bytes that each begin an id, that hold
  // all but its last byte or its first and last bytes without the middle,
  // is found as anywhere else.
  constexpr size_t kSize = 3 * kBlockSize;
  const std::string fillers[] = {std::string(1, '\0'), "M", "MTr", "MTqk"};
  for (const std::string& filler : fillers) {
    for (size_t edge : {size_t{4096}, kBlockSize, 2 * kBlockSize}) {
      for (int offset : {-8, -7, -4, -3, -2, -1, 0, 1}) {
        std::string bytes = StandardHeader(1, 1);
        while (bytes.size() < kSize) bytes += filler;
        bytes.resize(kSize);
        const size_t at = edge + static_cast<size_t>(offset);
        SCOPED_TRACE(testing::Message() << "filler " << filler.size() << ", id at " << at);
        bytes.replace(at, 8, std::string("MTrk\0\0\0\0", 8));
        Expect({"an id in walked data", bytes, Statistics(kSize, 1, 1) + TrackLine(1, 0) + kFileOk,
                0});
      }
    }
  }
}

TEST_F(CheckerRun, IdsAtEveryDistanceFromWhereTheWalkGoesOn) {
  // After each id (of a track of length 0) the walk goes on at the next
  // position; the next id follows 7 to 207 bytes on, in a run of bytes that
  // each begin an id, hold all but its last byte or its first and last.
  for (const std::string filler : {"M", "MTr", "MTqk"}) {
    std::string bytes = StandardHeader(1, 255);
    std::string listed;
    for (int gap = 0; gap <= 200; ++gap) {
      bytes += TrackChunk(0);
      for (int i = 0; i < gap; ++i) bytes += filler[static_cast<size_t>(i) % filler.size()];
      listed += TrackLine(gap + 1, 0);
    }
    Expect({"ids after runs of id-like bytes", bytes,
            Statistics(bytes.size(), 1, 255) + listed + kFileOk, 0});
  }
}

// What the walk gives for a file, by its rules alone, a position at a time:
// the statistics, the track lines and the ending (a file of less than 2 GiB
// whose lengths need no checked arithmetic's stop).
std::string WalkedByPositions(const std::string& bytes, int tracks) {
  const auto at = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const int64_t size = static_cast<int64_t>(bytes.size());
  std::string out = Statistics(bytes.size(), 1, tracks);
  int count = 0;
  const int64_t last = size - 4;
  for (int64_t T = 1; last >= 1; ++T) {
    if (T >= size) return out + kLengthPane;
    if (bytes.compare(static_cast<size_t>(T), 4, "MTrk") == 0) {
      const size_t p = static_cast<size_t>(T) + 4;
      const uint32_t length = uint32_t{at(p)} << 24 | uint32_t{at(p + 1)} << 16 |
                              uint32_t{at(p + 2)} << 8 | uint32_t{at(p + 3)};
      out += TrackLine(++count, length);
      if (count > tracks) return out + kCountPane;
      if (T + 8 + static_cast<int64_t>(length) > size) return out + kLengthPane;
      T += length;
    }
    if (T == last) break;
  }
  return out + kFileOk;
}

TEST_F(CheckerRun, AnIdInTheLastBytesOfATrackIsFoundBeforeTheOneRightAfterIt) {
  // After a jump the walk goes on 7 positions before the next chunk's id; an
  // id starting at one of those positions (inside the track's last bytes,
  // its length bytes inside the track or over the next chunk's header)
  // comes first; from position 4 on only the start of one fits before the
  // next chunk's id.
  for (int k = 0; k <= 7; ++k) {
    std::string data(20, '\0');
    const size_t from = static_cast<size_t>(13 + k);
    if (k < 4) data.replace(from, 4, "MTrk");
    if (k >= 4 && k < 7) data.replace(from, 20 - from, std::string("MTr").substr(0, 20 - from));
    const std::string bytes = StandardHeader(1, 4) + TrackChunk(20, data) + TrackChunk(3) +
                              TrackChunk(0) + std::string(9, 'M');
    Expect({"an id in a track's last bytes", bytes, WalkedByPositions(bytes, 4), 0});
  }
}

// The reads of the checked file in a run of the checker under strace: each
// read's offset and count, and how many times read-ahead was asked for.
struct FileReads {
  ChildResult run;
  std::vector<std::pair<uint64_t, uint64_t>> reads;
  int advised = 0;
};

FileReads TraceFileReads(const std::string& path, const std::string& trace) {
  FileReads traced;
  // Only the calls on the checked file: not those of a loader at start.
  traced.run = RunProgram({"/usr/bin/strace", "-qq", "-s", "1", "-P", path, "-e",
                           "trace=pread64,preadv2,fadvise64", "-o", trace, CheckerPath(), path});
  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("POSIX_FADV_SEQUENTIAL") != std::string::npos) ++traced.advised;
    unsigned long long count = 0;
    unsigned long long offset = 0;
    const size_t args = line.rfind(", ", line.rfind(", ") - 1);
    const size_t length = line.find("iov_len=");
    if (line.rfind("pread64(", 0) == 0 &&
        std::sscanf(line.c_str() + args, ", %llu, %llu)", &count, &offset) == 2) {
      traced.reads.emplace_back(offset, count);
    } else if (line.rfind("preadv2(", 0) == 0 && length != std::string::npos &&
               line.find(" = -1 ") == std::string::npos &&
               std::sscanf(line.c_str() + length, "iov_len=%llu}], %*d, %llu,", &count, &offset) ==
                   2) {
      // A read of what the page cache holds; one that gave nothing (it
      // would have waited) is followed by the usual read of the same bytes.
      traced.reads.emplace_back(offset, count);
    }
  }
  return traced;
}

TEST_F(CheckerRun, TheFileIsReadOnceInBlocksWithReadAheadAskedFor) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs strace";
  if (!EmulatorWords().empty())
    GTEST_SKIP() << "traces system calls, which under an emulator are its own";
  // A walk over more than three blocks with a jump over a track of 100,000
  // bytes in the middle.
  const std::string bytes = StandardHeader(1, 2) + std::string(150000, 'M') + TrackChunk(100000) +
                            std::string(50000, 'M');
  const std::string path = dir_.Write("input.mid", bytes);
  const FileReads traced = TraceFileReads(path, dir_.Path("trace"));
  EXPECT_EQ(traced.run.out, " Checking file : " + path + "\n" + Statistics(bytes.size(), 1, 2) +
                                TrackLine(1, 100000) + kFileOk);
  const auto& reads = traced.reads;
  // Both opens ask for read-ahead; the header's read takes one page.
  EXPECT_EQ(traced.advised, 2);
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads[0].first, 0u);
  EXPECT_LE(reads[0].second, 4096u);
  // The walk asks for no byte twice and for at most a block beyond the file.
  uint64_t asked = 0;
  for (size_t i = 1; i < reads.size(); ++i) {
    asked += reads[i].second;
    EXPECT_LE(reads[i].second, kBlockSize);
    if (i + 1 < reads.size()) {
      EXPECT_LE(reads[i].first + reads[i].second, reads[i + 1].first) << i;
    }
  }
  EXPECT_LE(asked, bytes.size() + kBlockSize);
}

TEST_F(CheckerRun, AFileOfSmallTracksIsReadInWholeBlocks) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs strace";
  if (!EmulatorWords().empty())
    GTEST_SKIP() << "traces system calls, which under an emulator are its own";
  // 10,000 tracks of 0 to 49 bytes: the walk steps over each, and a step
  // that lands just past the held block is not a jump to read a page for.
  std::string bytes = StandardHeader(1, 10000);
  for (uint32_t n = 0; n < 10000; ++n) bytes += TrackChunk(n % 50);
  const std::string path = dir_.Write("small.mid", bytes);
  const FileReads traced = TraceFileReads(path, dir_.Path("trace"));
  EXPECT_EQ(traced.run.status, 0);
  // The header's page, then the walk's blocks: one more than the file
  // fills, where the walk starts, and the last.
  EXPECT_LE(traced.reads.size(), 1 + bytes.size() / kBlockSize + 2) << traced.reads.size();
}

TEST_F(CheckerRun, AJumpOverALargeTrackReadsOnlyWhereItLands) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs strace";
  if (!EmulatorWords().empty())
    GTEST_SKIP() << "traces system calls, which under an emulator are its own";
  // Tracks of 32 KiB and more; the second chunk's header straddles the edge
  // of the first block (it starts 3 bytes before 65,536), the others start
  // anywhere in their pages.
  std::string bytes = StandardHeader(1, 40) + TrackChunk(65536 - 3 - 14 - 8);
  for (uint32_t n = 1; n < 40; ++n) bytes += TrackChunk(32768 + 97 * n);
  const std::string path = dir_.Write("large.mid", bytes);
  const FileReads traced = TraceFileReads(path, dir_.Path("trace"));
  std::string expected = " Checking file : " + path + "\n" + Statistics(bytes.size(), 1, 40) +
                         TrackLine(1, 65536 - 3 - 14 - 8);
  for (uint32_t n = 1; n < 40; ++n) expected += TrackLine(static_cast<int>(n + 1), 32768 + 97 * n);
  EXPECT_EQ(traced.run.out, expected + kFileOk);
  // After the header's page and the walk's first page, each landing is
  // read alone: the seven bytes the walk probes before a chunk header and
  // the header, also where it straddles a page's and a block's edge.
  ASSERT_EQ(traced.reads.size(), 2u + 40);
  for (size_t i = 2; i < traced.reads.size(); ++i) EXPECT_EQ(traced.reads[i].second, 15u) << i;
}

// Sparse files around the sizes where 32-bit offsets give out: the size and
// the walk are the same on every host.
TEST_F(CheckerRun, LargeFiles) {
  constexpr int64_t kLargestWalked = INT32_MAX;
  for (const int64_t size : {int64_t{3} << 30, int64_t{5} << 30}) {
    const std::string path = dir_.Write("huge.mid", StandardHeader(1, 1) + TrackChunk(4));
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    const ChildResult r = RunProgram({CheckerPath(), path});
    EXPECT_EQ(r.status, 215) << size;
    EXPECT_TRUE(IsTextThenReport(r.out, " Checking file : " + path + "\n", 215)) << size << "\n"
                                                                                 << r.out;
  }
  // One track that ends at the last byte of a file of 2^31 - 1 bytes.
  const auto length = static_cast<uint32_t>(kLargestWalked - 22);
  const std::string path = dir_.Write("largest.mid", StandardHeader(1, 1) + TrackChunk(length, ""));
  ASSERT_EQ(truncate(path.c_str(), kLargestWalked), 0);
  const ChildResult r = RunProgram({CheckerPath(), path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " Checking file : " + path + "\n" + Statistics(kLargestWalked, 1, 1) +
                       TrackLine(1, length) + kFileOk);
}

TEST_F(CheckerRun, ControlCharactersOfANameAreShownAsGlyphs) {
  const std::string name = dir_.Path("a\x1b[2Jb\rc\nd\x07\x7f\xe9");
  const ChildResult r = RunProgram({CheckerPath(), name});
  const std::string shown = dir_.Path("a←[2Jb♪c◙d•⌂Θ");
  EXPECT_EQ(r.out, " Checking file : " + shown + "\n CAN'T OPEN FILE: " + shown + "\n");
}

TEST_F(CheckerRun, AClosedPipeEndsTheRunSilently) {
  std::string tracks;
  for (int i = 0; i < 5000; ++i) tracks += TrackChunk(1);
  const std::string path = dir_.Write("many.mid", StandardHeader(1, 5000) + tracks);
  // More lines than a pipe holds, to a reader that takes one and goes.
  const ChildResult r =
      RunProgram({"/bin/bash", "-c",
                  "$TRKPROBE_EMULATOR \"$0\" \"$1\" 2>&1 | head -1; echo \"${PIPESTATUS[0]}\"",
                  CheckerPath(), path});
  EXPECT_EQ(r.out, " Checking file : " + path + "\n" + std::to_string(128 + SIGPIPE) + "\n");
}

TEST_F(CheckerRun, StandardDescriptorsThatAreClosedOrCannotTakeTheOutput) {
  const std::string good = dir_.Write("good.mid", StandardHeader(0, 1) + TrackChunk(10));
  const std::string normal =
      " Checking file : " + good + "\n" + Statistics(32, 0, 1) + TrackLine(1, 10) + kFileOk;
  struct Ending {
    const char* redirections;
    // What reaches the test: standard output, or standard error where the
    // redirections send it here.
    std::string out;
    int status;
  };
  const Ending endings[] = {
      // Output that cannot be written is a run-time stop with the system's
      // error number, reported on standard error.
      {"2>&1 >/dev/full", "", 28},
      // A descriptor closed at start is /dev/null: nothing to see, no failure.
      {">&-", "", 0},
      {"<&-", normal, 0},
      {"2>&-", normal, 0},
  };
  for (const Ending& e : endings) {
    const ChildResult r = RunProgram(
        {"/bin/bash", "-c", std::string("$TRKPROBE_EMULATOR \"$0\" \"$1\" ") + e.redirections,
         CheckerPath(), good});
    EXPECT_EQ(r.status, e.status) << e.redirections;
    if (e.status == 28) {
      EXPECT_TRUE(IsReport(r.out, 28)) << r.out;
    } else {
      EXPECT_EQ(r.out, e.out) << e.redirections;
    }
  }
}

TEST_F(CheckerRun, CtrlCStopsALongScan) {
  // A valid header and a large stretch of bytes to walk, each of which may
  // begin an id, read slowly so that the walk takes seconds.
  const std::string path =
      dir_.Write("long.mid", StandardHeader(1, 1) + std::string((64 << 20) - 14, 'M'));
  // Sent once the statistics are out: the walk is under way or about to be.
  const ChildResult r = RunProgram(WithSlowReads(path), SIGINT, 4);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, " Checking file : " + path + "\n" + Statistics(64 << 20, 1, 1) + "^C\n");
}

TEST_F(CheckerRun, AnInterruptIgnoredFromTheStartStaysIgnored) {
  // As for a background job of a shell: Ctrl-C is meant for another program.
  // A walk long enough for the signal to arrive during it.
  const std::string path = dir_.Write("walk.mid", StandardHeader(1, 1) + std::string(4 << 20, 'M'));
  std::vector<std::string> argv = WithSlowReads(path);
  argv.insert(argv.begin(), {"/bin/bash", "-c", "trap '' INT; exec \"$@\"", "bash"});
  const ChildResult r = RunProgram(argv, SIGINT, 4);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " Checking file : " + path + "\n" + Statistics((4 << 20) + 14, 1, 1) + kFileOk);
}

}  // namespace
