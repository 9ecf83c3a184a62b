// SPDX-License-Identifier: MIT
// Every path of the id search the build has, each forced, against a plain
// byte loop over generated buffers: an id at every position of the groups
// and across their edges, after runs of bytes that begin an id or end one,
// at the last position, past it, and none.
#include "app/id_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The first position below count that holds "MTrk", byte by byte.
size_t FirstIdByBytes(const uint8_t* bytes, size_t count) {
  for (size_t p = 0; p < count; ++p) {
    if (std::memcmp(bytes + p, "MTrk", 4) == 0) return p;
  }
  return count;
}

struct Path {
  const char* name;
  size_t (*search)(const uint8_t*, size_t);
};

// The paths this build has and the host runs.
std::vector<Path> Paths() {
  std::vector<Path> paths = {{"chosen", FirstIdAt}, {"words", FirstIdAtWords}};
#if TRKPROBE_VECTOR_REGISTERS
  paths.push_back({"vectors", FirstIdAtVectors});
#endif
#if TRKPROBE_WIDE_ID_SEARCH
  if (WideIdSearchRuns()) paths.push_back({"wide", FirstIdAtWide});
#endif
  return paths;
}

// The backgrounds an id is put into: bytes that never begin one, and runs
// of the id's first bytes or its last, which pass a group's cheaper tests.
const char* const kBackgrounds[] = {"", "M", "MT", "MTr", "MTrX", "k", "rk", "Trk", "MTrkM"};

// Counts around the edges of a group (64 positions), of the wide path's
// pair of groups and its register beyond (160), and of several of those.
const size_t kCounts[] = {0,   1,   3,   4,   5,   31,  32,  63,  64,  65,  96,  127, 128,
                          129, 159, 160, 161, 191, 192, 255, 256, 257, 320, 383, 400};

// count + 3 bytes of the background over and over (zeros for ""), the
// exact size, so that a read past them is the sanitizer's finding.
std::vector<uint8_t> Filled(const std::string& background, size_t count) {
  std::vector<uint8_t> bytes(count + 3, 0);
  if (!background.empty()) {
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<uint8_t>(background[i % background.size()]);
  }
  return bytes;
}

void ExpectAllAgree(const std::vector<uint8_t>& bytes, size_t count, const std::string& what) {
  const size_t expected = FirstIdByBytes(bytes.data(), count);
  for (const Path& path : Paths()) {
    ASSERT_EQ(path.search(bytes.data(), count), expected) << path.name << ": " << what;
  }
}

TEST(IdSearch, EveryPathFindsTheFirstIdAsTheByteLoopDoes) {
  for (const char* background : kBackgrounds) {
    for (const size_t count : kCounts) {
      const std::string where = "count " + std::to_string(count) + " in \"" + background + "\"";
      // None put in (a background that holds ids has its own).
      ExpectAllAgree(Filled(background, count), count, where);
      // One id at each position, the last one's bytes reaching count + 3,
      // and one more after it, which must not be taken first.
      for (size_t at = 0; at < count; ++at) {
        std::vector<uint8_t> bytes = Filled(background, count);
        std::memcpy(bytes.data() + at, "MTrk", 4);
        if (at + 70 < count) std::memcpy(bytes.data() + at + 67, "MTrk", 4);
        ExpectAllAgree(bytes, count, where + ", id at " + std::to_string(at));
      }
      // An id that starts at count or beyond is not one of the positions.
      for (size_t cut = 1; cut <= 3 && cut <= count; ++cut) {
        std::vector<uint8_t> bytes = Filled(background, count + cut);
        std::memcpy(bytes.data() + count, "MTrk", 4);
        bytes.resize(count + 3);
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        ExpectAllAgree(exact, count, where + ", id cut at the end by " + std::to_string(cut));
      }
    }
  }
}

TEST(IdSearch, AnIdRightAfterRunsOfIdLikeBytes) {
  // Runs of each length up to two groups, then the id, in a buffer long
  // enough for the wide path's loop of two groups.
  for (const char* run : {"M", "MTr", "MTrX", "k", "MTrk"}) {
    for (size_t length = 0; length <= 140; ++length) {
      std::string text;
      while (text.size() < length) text += run;
      text.resize(length);
      text += "MTrk";
      text.resize(420, 'x');
      const std::vector<uint8_t> bytes(text.begin(), text.end());
      ExpectAllAgree(bytes, bytes.size() - 3,
                     std::string("after ") + std::to_string(length) + " of " + run);
    }
  }
}

}  // namespace
