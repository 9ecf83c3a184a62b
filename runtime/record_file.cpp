// SPDX-License-Identifier: MIT
#include "runtime/record_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/checked.h"
#include "runtime/io_status.h"
#include "runtime/signal_marks.h"
#include "runtime/signal_thread.h"
#include "runtime/signal_turn.h"

static_assert(sizeof(off_t) == 8, "files of 2 GiB and more need 64-bit offsets");

uint8_t FileMode = 0;
FileWaitHandler BeforeFileWait = nullptr;
FileWaitHandler SignalDuringFileWait = nullptr;
FileWaitHandler OnFileRead = nullptr;

void ResetRecordFiles() {
  FileMode = 0;
  BeforeFileWait = nullptr;
  SignalDuringFileWait = nullptr;
  OnFileRead = nullptr;
}

namespace {

void SetOsError() { InOutRes = static_cast<int16_t>(errno != 0 ? errno : EIO); }

// The errno value for a file that is not a regular file.
int NotRegularError(mode_t mode) {
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISFIFO(mode) || S_ISSOCK(mode)) return ESPIPE;
  return ENODEV;
}

// The pseudo file systems, by their magic numbers: their files report
// sizes unrelated to their content, and a read may wait for ever (a trace
// pipe). configfs's number is not in the system's header.
constexpr uint32_t kConfigfsMagic = 0x62656570;
constexpr uint32_t kPseudoFileSystems[] = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,    CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,    TRACEFS_MAGIC,  kConfigfsMagic,     SECURITYFS_MAGIC,
    PSTOREFS_MAGIC,   EFIVARFS_MAGIC, BPF_FS_MAGIC,
};

// True for a file system type of kPseudoFileSystems. The type is compared
// in 32 bits: a 32-bit system's field holds 0xde5e81e4 as a negative value.
bool IsPseudoFileSystem(uint64_t type) {
  for (uint32_t magic : kPseudoFileSystems) {
    if (static_cast<uint32_t>(type) == magic) return true;
  }
  return false;
}

// The errno value for a swap: the name reached another file than the one
// looked at.
constexpr int kOtherFile = ESTALE;

// Size in bytes as the file has it now, or -1 with InOutRes set. Reads go by
// position, so the descriptor's own offset is free to move.
int64_t SizeOfFile(RecordFile& f) {
  const off_t end = lseek(f.Handle, 0, SEEK_END);
  if (end < 0) {
    SetOsError();
    return -1;
  }
  f.KnownSize = static_cast<uint64_t>(end);
  return end;
}

// Checks the descriptor opened for name: the regular file that stat saw
// there, on a file system whose sizes are real. 0 or an errno value; info
// is what fstat says of the descriptor.
int OpenedFileError(int fd, const struct stat& seen, struct stat& info) {
  if (fstat(fd, &info) != 0) return errno != 0 ? errno : EIO;
  if (!S_ISREG(info.st_mode)) return NotRegularError(info.st_mode);
  if (info.st_dev != seen.st_dev || info.st_ino != seen.st_ino) return kOtherFile;
  struct statfs system = {};
  if (fstatfs(fd, &system) != 0) return errno != 0 ? errno : EIO;
  if (IsPseudoFileSystem(static_cast<uint64_t>(system.f_type))) return ENODEV;
  return 0;
}

// Records larger than this are read straight into the caller's buffer, so a
// buffered record and the bytes kept before it always fit the kept room.
constexpr size_t kLargestBufferedRecord = kKeptBytes / 2;

// How far before the record being read a forward load keeps the held bytes:
// a walk that has read a few bytes on reads them again from a position up
// to 7 bytes back.
constexpr uint64_t kRereadReach = kKeptBytes / 2;

constexpr uint64_t kPage = 4096;

// The longest move from where the last seek left that is not a jump: a
// few pages.
constexpr uint64_t kShortStep = 4 * kPage;

// The bytes a jump's landing is read for: what a walk reads there, the
// seven bytes it probes before a chunk header, then the header (an id and
// a length).
constexpr uint64_t kJumpLanding = 7 + 8;

// The file's bytes at byte position pos that the block holds (0 when none).
size_t HeldAt(const RecordFile& f, uint64_t pos) { return BufferedBytesAt(f, pos).Count; }

// The first multiple of step above pos.
uint64_t NextBoundary(uint64_t pos, uint64_t step) { return pos - pos % step + step; }

// What ReadCachedAt gives for a read that would have to wait for the file.
constexpr ssize_t kWouldWait = -2;

// A read of up to count bytes at pos that only gives what the page cache
// holds, without waiting for the file: the bytes it gave (0 at the end of
// the file), -1 with errno set when it failed as any read of the file can
// fail, or kWouldWait when it would have to wait or the file system cannot
// read so (after such a refusal f reads only the usual way).
ssize_t ReadCachedAt(RecordFile& f, uint8_t* into, size_t count, uint64_t pos) {
#ifdef RWF_NOWAIT
  if (!f.ReadsWithoutWait) return kWouldWait;
  struct iovec piece = {into, count};
  const ssize_t got = preadv2(f.Handle, &piece, 1, static_cast<off_t>(pos), RWF_NOWAIT);
  if (got >= 0 || (errno != EAGAIN && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL))
    return got;
  if (errno != EAGAIN) f.ReadsWithoutWait = false;
#else
  (void)f, (void)into, (void)count, (void)pos;
#endif
  return kWouldWait;
}

// Interruptions in a row after which a read is given up: a file system
// that answers every read with EINTR would otherwise hold the run for ever.
constexpr int kMostInterruptedReads = 16;

// One positioned read of up to count bytes at pos, made again when it is
// interrupted, up to kMostInterruptedReads times in a row; -1 with InOutRes
// set when it fails (EINTR's number once it has been interrupted that
// often). Bytes the page cache holds are taken without a wait; only a read
// that may wait for the file is announced to the layer above. Each read is
// a wait the signal thread may take over: even one that should not wait may
// be held (a file system's lock, a tracer).
ssize_t ReadAt(RecordFile& f, uint8_t* into, size_t count, uint64_t pos) {
  int interrupted = 0;
  if (OnFileRead != nullptr) OnFileRead();
  while (true) {
    EnterWait(WaitKind::File);
    ssize_t got = ReadCachedAt(f, into, count, pos);
    if (got == kWouldWait) {
      LeaveWait();
      if (BeforeFileWait != nullptr) BeforeFileWait();
      EnterWait(WaitKind::File);
      got = pread(f.Handle, into, count, static_cast<off_t>(pos));
    }
    const int error = errno;
    LeaveWait();
    errno = error;
    if (got >= 0) return got;
    if (errno != EINTR) break;
    MarkPendingHere();
    if (AnyMarkPending() && SignalDuringFileWait != nullptr) SignalDuringFileWait();
    if (++interrupted == kMostInterruptedReads) {
      errno = EINTR;
      break;
    }
  }
  SetOsError();
  return -1;
}

// After a read at pos that gave no byte: true when the file ends at pos or
// before it, so that nothing is left to read there. A read short of the
// size known takes the size again, so that a file cut since is seen to end;
// one that gives nothing where the file still has bytes has failed: false,
// with InOutRes set (EIO's number), not the end of the file.
bool EndsAt(RecordFile& f, uint64_t pos) {
  if (pos >= f.KnownSize) return true;
  const int64_t size = SizeOfFile(f);
  if (size < 0) return false;
  if (static_cast<uint64_t>(size) <= pos) return true;
  InOutRes = EIO;
  return false;
}

// Reads the block that holds the wanted bytes at pos. When pos lies in the
// held block or right after it, the block goes on: its last bytes from a
// little before pos are kept and the file is read on from the block's end to
// the next multiple of kBlockSize, so that a file read forward is read once,
// in aligned blocks. Otherwise the file is read from pos to the end of the
// page that the wanted bytes end in. Short reads are followed by more until
// the end of the file, taken to be reached at a short read that ends at the
// known size or by a read that gives nothing where the file ends (EndsAt).
// False, with InOutRes set and nothing held, when a read fails.
bool LoadBlock(RecordFile& f, uint64_t pos, size_t wanted) {
  const uint64_t held_end = f.BlockStart + f.BlockLength;
  const uint64_t record_end = pos + wanted;
  uint64_t until = NextBoundary(record_end - 1, kPage);
  size_t kept = 0;
  if (f.BlockLength > 0 && pos >= f.BlockStart && pos <= held_end) {
    const uint64_t keep_from = std::max(f.BlockStart, pos >= kRereadReach ? pos - kRereadReach : 0);
    kept = static_cast<size_t>(held_end - keep_from);
    std::memmove(f.Block + kKeptBytes - kept, f.Block + f.BlockFirst + (keep_from - f.BlockStart),
                 kept);
    until = std::max(until, NextBoundary(held_end, kBlockSize));
    f.BlockStart = keep_from;
  } else {
    // A short step past the held bytes, as a walk over small tracks makes
    // at a block's end, goes on to the next block boundary as reading on
    // from the end does: a page a step would read a file of small tracks a
    // page at a time. A jump of more than a few pages from where the last
    // seek left reads only the bytes its landing needs: a walk over large
    // tracks then reads some bytes a track, not the tracks themselves.
    const bool jumped = pos > f.SeekFrom && pos - f.SeekFrom > kShortStep;
    if (jumped) {
      until = std::max(record_end, pos + kJumpLanding);
    } else if (f.BlockLength > 0 && pos > held_end && pos - held_end < kBlockSize) {
      until = std::max(until, NextBoundary(pos, kBlockSize));
    }
    f.BlockStart = pos;
  }
  f.BlockFirst = kKeptBytes - kept;
  f.BlockLength = kept;
  while (f.BlockStart + f.BlockLength < until) {
    const uint64_t from = f.BlockStart + f.BlockLength;
    const size_t asked = static_cast<size_t>(until - from);
    const ssize_t got = ReadAt(f, f.Block + f.BlockFirst + f.BlockLength, asked, from);
    if (got < 0 || (got == 0 && !EndsAt(f, from))) {
      f.BlockLength = 0;
      return false;
    }
    if (got == 0) break;
    f.BlockLength += static_cast<size_t>(got);
    const uint64_t end = from + static_cast<uint64_t>(got);
    if (static_cast<size_t>(got) < asked && end >= f.KnownSize && end >= record_end) break;
  }
  return true;
}

// Reads a record too large for the block straight into buffer, with as many
// reads as it takes; the number of bytes that arrived, or -1 with InOutRes
// set.
int64_t ReadDirect(RecordFile& f, void* buffer) {
  uint8_t* into = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  while (got < f.RecSize) {
    const ssize_t part = ReadAt(f, into + got, f.RecSize - got, f.Position + got);
    if (part < 0 || (part == 0 && !EndsAt(f, f.Position + got))) return -1;
    if (part == 0) break;
    got += static_cast<size_t>(part);
  }
  return static_cast<int64_t>(got);
}

// Opens name if it is a regular file, as OpenRecordFile describes: the
// descriptor, or -1 with InOutRes set. seen is what stat said of the name,
// opened what fstat says of the descriptor.
int OpenRegularFile(const std::string& name, struct stat& seen, struct stat& opened) {
  if (stat(name.c_str(), &seen) != 0) {
    SetOsError();
    return -1;
  }
  if (!S_ISREG(seen.st_mode)) {
    InOutRes = static_cast<int16_t>(NotRegularError(seen.st_mode));
    return -1;
  }
  // Non-blocking, so that a FIFO put in the file's place since it was looked
  // at cannot hang the open; the check after it refuses any such swap.
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    SetOsError();
    return -1;
  }
  if (const int error = OpenedFileError(fd, seen, opened); error != 0) {
    InOutRes = static_cast<int16_t>(error);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void OpenRecordFile(RecordFile& f, const std::string& name, uint16_t recSize) {
  f.Name = name;
  f.Handle = -1;
  f.Mode = fmClosed;
  if (recSize == 0) {
    InOutRes = EINVAL;
    return;
  }
  // Looked at first: opening a device can act on it (a tape rewinds, a new
  // pseudo-terminal is made), so only a regular file is opened at all.
  // A look and an open on a hung share wait as its reads do.
  EnterWait(WaitKind::File);
  struct stat seen = {};
  struct stat opened = {};
  const int fd = OpenRegularFile(f.Name, seen, opened);
  LeaveWait();
  if (fd < 0) return;
  // O_NONBLOCK stays set: it has no effect on reads of a regular file. The
  // advice doubles the kernel's read-ahead and keeps it going; a file system
  // that cannot take it reads as before.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  f.Handle = fd;
  f.Mode = fmInOut;
  f.RecSize = recSize;
  f.Device = static_cast<uint64_t>(opened.st_dev);
  f.Inode = static_cast<uint64_t>(opened.st_ino);
  f.OpenedSize = static_cast<uint64_t>(opened.st_size);
  f.Modified = {opened.st_mtim.tv_sec, opened.st_mtim.tv_nsec};
  f.Changed = {opened.st_ctim.tv_sec, opened.st_ctim.tv_nsec};
  f.Position = 0;
  f.SeekFrom = 0;
  f.KnownSize = static_cast<uint64_t>(opened.st_size);
  f.BlockStart = 0;
  f.BlockLength = 0;
  f.ReadsWithoutWait = true;
}

void ReadRecordFromFile(RecordFile& f, void* buffer) {
  if (!OpenOrNoted(f)) return;
  const size_t wanted = f.RecSize;
  size_t got = 0;
  if (wanted > kLargestBufferedRecord) {
    const int64_t direct = ReadDirect(f, buffer);
    if (direct < 0) return;
    got = static_cast<size_t>(direct);
  } else {
    if (HeldAt(f, f.Position) < wanted && !LoadBlock(f, f.Position, wanted)) return;
    got = std::min(wanted, HeldAt(f, f.Position));
    if (got > 0) std::memcpy(buffer, BufferedBytesAt(f, f.Position).Bytes, got);
  }
  f.Position += got;
  if (got < wanted) InOutRes = kReadPastEnd;
}

int32_t RecordFileSize(RecordFile& f, const char* file, int line) {
  if (!OpenOrNoted(f)) return 0;
  int64_t bytes = SizeOfFile(f);
  if (bytes < 0) return 0;
  return InRangeOrStop(bytes / f.RecSize, file, line);
}

int64_t RecordFileByteSize(RecordFile& f) {
  if (!OpenOrNoted(f)) return 0;
  int64_t bytes = SizeOfFile(f);
  return bytes < 0 ? 0 : bytes;
}

void CloseRecordFile(RecordFile& f) {
  if (!OpenOrNoted(f)) return;
  if (close(f.Handle) != 0) SetOsError();
  f.Handle = -1;
  f.Mode = fmClosed;
  f.BlockLength = 0;
}
