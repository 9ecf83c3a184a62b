#include "runtime/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/checked.h"
#include "runtime/stop.h"

uint8_t FileMode = 0;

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

// Size in bytes by positioning at the end and back, or -1 with InOutRes set.
int64_t SizeByPositioning(RecordFile& f) {
  off_t here = lseek(f.Handle, 0, SEEK_CUR);
  if (here < 0) {
    SetOsError();
    return -1;
  }
  off_t end = lseek(f.Handle, 0, SEEK_END);
  if (end < 0) {
    SetOsError();
    return -1;
  }
  if (lseek(f.Handle, here, SEEK_SET) < 0) {
    SetOsError();
    return -1;
  }
  return end;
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
  // Non-blocking, so that a FIFO without a writer cannot hang the open; the
  // file type is looked at before the descriptor is used.
  int fd = open(f.Name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    SetOsError();
    return;
  }
  struct stat info = {};
  if (fstat(fd, &info) != 0) {
    SetOsError();
    close(fd);
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    InOutRes = static_cast<int16_t>(NotRegularError(info.st_mode));
    close(fd);
    return;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  f.Handle = fd;
  f.Mode = fmInOut;
  f.RecSize = recSize;
}

void SeekRecord(RecordFile& f, int32_t n) {
  if (!OpenOrNoted(f)) return;
  const uint32_t position = static_cast<uint32_t>(n) * f.RecSize;
  if (lseek(f.Handle, static_cast<off_t>(position), SEEK_SET) < 0) SetOsError();
}

void ReadRecord(RecordFile& f, void* buffer) {
  if (!OpenOrNoted(f)) return;
  ssize_t got = read(f.Handle, buffer, f.RecSize);
  if (got < 0) {
    SetOsError();
  } else if (got < f.RecSize) {
    InOutRes = kReadPastEnd;
  }
}

int32_t RecordFileSize(RecordFile& f, const char* file, int line) {
  if (!OpenOrNoted(f)) return 0;
  int64_t bytes = SizeByPositioning(f);
  if (bytes < 0) return 0;
  int64_t records = bytes / f.RecSize;
  if (records > INT32_MAX) RunTimeStop(kOverflowError, PlaceOf(file, line));
  return static_cast<int32_t>(records);
}

int64_t RecordFileByteSize(RecordFile& f) {
  if (!OpenOrNoted(f)) return 0;
  int64_t bytes = SizeByPositioning(f);
  return bytes < 0 ? 0 : bytes;
}

void CloseRecordFile(RecordFile& f) {
  if (!OpenOrNoted(f)) return;
  if (close(f.Handle) != 0) SetOsError();
  f.Handle = -1;
  f.Mode = fmClosed;
}
