#include "runtime/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/checked.h"
#include "runtime/stop.h"

uint8_t FileMode = 0;
FileWaitHandler BeforeFileWait = nullptr;

namespace {

void SetOsError() { InOutRes = static_cast<int16_t>(errno != 0 ? errno : EIO); }

// True when f is open; otherwise notes 103, as every operation but the open
// does on a closed file.
bool OpenOrNoted(const RecordFile& f) {
  if (f.Mode == fmInOut) return true;
  InOutRes = kFileNotOpen;
  return false;
}

// The errno value for a file that is not a regular file.
int NotRegularError(mode_t mode) {
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISFIFO(mode) || S_ISSOCK(mode)) return ESPIPE;
  return ENODEV;
}

// File system types whose files report sizes unrelated to their content.
constexpr long kProcSuperMagic = 0x9fa0;
constexpr long kSysfsMagic = 0x62656572;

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
  return end;
}

// Checks the descriptor opened for name: the regular file that stat saw
// there, on a file system whose sizes are real. 0 or an errno value.
int OpenedFileError(int fd, const struct stat& seen) {
  struct stat info = {};
  if (fstat(fd, &info) != 0) return errno != 0 ? errno : EIO;
  if (!S_ISREG(info.st_mode)) return NotRegularError(info.st_mode);
  if (info.st_dev != seen.st_dev || info.st_ino != seen.st_ino) return kOtherFile;
  struct statfs system = {};
  if (fstatfs(fd, &system) != 0) return errno != 0 ? errno : EIO;
  const long type = static_cast<long>(system.f_type);
  if (type == kProcSuperMagic || type == kSysfsMagic) return ENODEV;
  return 0;
}

// Records larger than this are read straight into the caller's buffer, so a
// buffered record always fits the block with room to spare.
constexpr size_t kLargestBufferedRecord = kBlockSize / 4;

// The file's bytes at byte position pos that the block holds (0 when none).
size_t HeldAt(const RecordFile& f, uint64_t pos) { return BufferedBytesAt(f, pos).Count; }

// Reads the block that holds the wanted bytes at pos: from one page before
// the page of pos, so that the few positions before pos that a walk reads
// again still lie in it. Stops early only at the end of the file. False,
// with InOutRes set, when a read fails.
bool LoadBlock(RecordFile& f, uint64_t pos, size_t wanted) {
  constexpr uint64_t kPage = 4096;
  const uint64_t page = pos - pos % kPage;
  const uint64_t start = page >= kPage ? page - kPage : 0;
  if (BeforeFileWait != nullptr) BeforeFileWait();
  f.BlockStart = start;
  f.BlockLength = 0;
  while (f.BlockLength < kBlockSize && start + f.BlockLength < pos + wanted) {
    const ssize_t got = pread(f.Handle, f.Block + f.BlockLength, kBlockSize - f.BlockLength,
                              static_cast<off_t>(start + f.BlockLength));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      SetOsError();
      f.BlockLength = 0;
      return false;
    }
    if (got == 0) break;
    f.BlockLength += static_cast<size_t>(got);
  }
  return true;
}

// Reads a record too large for the block with one positioned read; the
// number of bytes that arrived, or -1 with InOutRes set.
int64_t ReadDirect(RecordFile& f, void* buffer) {
  ssize_t got;
  if (BeforeFileWait != nullptr) BeforeFileWait();
  do {
    got = pread(f.Handle, buffer, f.RecSize, static_cast<off_t>(f.Position));
  } while (got < 0 && errno == EINTR);
  if (got < 0) SetOsError();
  return got;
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
  struct stat seen = {};
  if (stat(f.Name.c_str(), &seen) != 0) {
    SetOsError();
    return;
  }
  if (!S_ISREG(seen.st_mode)) {
    InOutRes = static_cast<int16_t>(NotRegularError(seen.st_mode));
    return;
  }
  // Non-blocking, so that a FIFO put in the file's place since it was looked
  // at cannot hang the open; the check after it refuses any such swap.
  int fd = open(f.Name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    SetOsError();
    return;
  }
  if (const int error = OpenedFileError(fd, seen); error != 0) {
    InOutRes = static_cast<int16_t>(error);
    close(fd);
    return;
  }
  // O_NONBLOCK stays set: it has no effect on reads of a regular file.
  f.Handle = fd;
  f.Mode = fmInOut;
  f.RecSize = recSize;
  f.Device = static_cast<uint64_t>(seen.st_dev);
  f.Inode = static_cast<uint64_t>(seen.st_ino);
  f.Position = 0;
  f.BlockStart = 0;
  f.BlockLength = 0;
}

void SeekRecord(RecordFile& f, int32_t n) {
  if (!OpenOrNoted(f)) return;
  // Only the position is set; the next read goes to the file if it must.
  f.Position = static_cast<uint32_t>(static_cast<uint32_t>(n) * f.RecSize);
}

void ReadRecord(RecordFile& f, void* buffer) {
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
    if (got > 0) std::memcpy(buffer, f.Block + (f.Position - f.BlockStart), got);
  }
  f.Position += got;
  if (got < wanted) InOutRes = kReadPastEnd;
}

int32_t RecordFileSize(RecordFile& f, const char* file, int line) {
  if (!OpenOrNoted(f)) return 0;
  int64_t bytes = SizeOfFile(f);
  if (bytes < 0) return 0;
  int64_t records = bytes / f.RecSize;
  if (records > INT32_MAX) RunTimeStop(kOverflowError, PlaceOf(file, line));
  return static_cast<int32_t>(records);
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
