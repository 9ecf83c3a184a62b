// SPDX-License-Identifier: MIT
#include "screen/ending_reset.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Room of the program's own, or room taken in the main flow for a longer
// reset and kept for the rest of the run: an ending may still be reading
// the room before it.
constexpr size_t kOwnRoom = 128;
char own_room[kOwnRoom];
std::atomic<char*> room{own_room};
size_t room_size = kOwnRoom;
std::atomic<size_t> length{0};

}  // namespace

bool KeepEndingReset(std::string_view bytes) {
  length.store(0);
  if (bytes.size() > room_size) {
    char* larger = static_cast<char*>(std::malloc(bytes.size()));
    if (larger == nullptr) return false;
    room.store(larger);
    room_size = bytes.size();
  }
  std::memcpy(room.load(), bytes.data(), bytes.size());
  length.store(bytes.size());
  return true;
}

std::string_view EndingReset() { return std::string_view(room.load(), length.load()); }

void ForgetEndingReset() { length.store(0); }
