// SPDX-License-Identifier: MIT
// The floor a walk of a well-formed file is held against: the least a
// program can do to find every track chunk of it, one 8-byte positioned
// read a chunk header, each jump taken by the length it reads.
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int fd = open(argv[1], O_RDONLY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return 2;
  uint64_t position = 14;
  unsigned tracks = 0;
  unsigned char bytes[8];
  while (position + 8 <= (uint64_t)info.st_size) {
    if (pread(fd, bytes, 8, (off_t)position) != 8) return 1;
    const uint32_t length = (uint32_t)bytes[4] << 24 | (uint32_t)bytes[5] << 16 |
                            (uint32_t)bytes[6] << 8 | bytes[7];
    position += 8 + (uint64_t)length;
    ++tracks;
  }
  return tracks == 0;
}
