// SPDX-License-Identifier: MIT
// Files read as numbered fixed-size records, with a deferred error status:
// every failure is only recorded in InOutRes (runtime/io_status.h), which the
// caller takes (TakeIoStatus) or has checked for it (CheckIoStatus). Reads
// are served from a block buffer of the file's own, filled by positioned
// reads, so records that lie in the block cost no system call. A file read
// forward is read once: each block goes on where the one before it ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/io_status.h"

constexpr uint16_t fmClosed = 0xD7B0;
constexpr uint16_t fmInOut = 0xD7B3;

// Status codes of the layer's own; every other code is an errno value.
constexpr int16_t kReadPastEnd = 100;
constexpr int16_t kFileNotOpen = 103;

// Bytes a block read asks the file for: 64 KiB, whatever the file's size.
constexpr size_t kBlockSize = 64 * 1024;

// Bytes from the end of a block that the next block of a forward read keeps
// before the bytes it reads, so that the few positions a walk reads again
// after a load are still held without being read twice.
constexpr size_t kKeptBytes = 64;

// A time of a file's status, to the nanosecond.
struct FileTime {
  int64_t Seconds = 0;
  int64_t Nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

// One opened file; owned by the routine that reads it.
struct RecordFile {
  int Handle = -1;
  uint16_t Mode = fmClosed;
  uint16_t RecSize = 0;
  std::string Name;
  // Device and inode of the file the open reached.
  uint64_t Device = 0;
  uint64_t Inode = 0;
  // Its size and its modification and change times at the open: a share
  // that serves each open by path keeps the device and inode when another
  // file is renamed over the name, but these it does change.
  uint64_t OpenedSize = 0;
  FileTime Modified;
  FileTime Changed;
  // The byte position the next read starts from, and the one the last seek
  // left: a load far past that follows a jump.
  uint64_t Position = 0;
  uint64_t SeekFrom = 0;
  // False once the file system has refused a read that does not wait for
  // the file (a share, a FUSE file system): its reads are all the usual ones.
  bool ReadsWithoutWait = true;
  // The file's size in bytes as last learned (at the open, and whenever the
  // size is asked for): a short read that reaches it is taken for the end.
  uint64_t KnownSize = 0;
  // BlockLength bytes of the file from byte BlockStart, as they were when the
  // block was read, from Block[BlockFirst] on: the kept bytes of the block
  // before it, if any, end at Block[kKeptBytes], where reads put what they
  // get, so that the kernel copies to an aligned place. Nothing is held while
  // BlockLength is 0. Left unset until read into: zeroing 64 KiB would
  // touch every page of it at each open, though a small file uses one.
  alignas(64) uint8_t Block[kKeptBytes + kBlockSize];
  size_t BlockFirst = kKeptBytes;
  uint64_t BlockStart = 0;
  size_t BlockLength = 0;
};

// Bytes of a file held in its block buffer.
struct HeldBytes {
  const uint8_t* Bytes;
  size_t Count;
};

// The access mode of opened files, kept as the design names it: 0, read
// only. Nothing reads it: OpenRecordFile always opens read only.
extern uint8_t FileMode;

// Called before every read that may wait for the file (a block load or a
// direct read of bytes the page cache could not give at once), which may
// block for as long as the file system takes: the layer above sends what it
// holds for the screen or a pipe here, so that the output keeps up with a
// slow file. Empty when nobody needs it.
using FileWaitHandler = void (*)();
extern FileWaitHandler BeforeFileWait;

// Called on every read made of a file, those the page cache answers
// included: the layer above paces its output by them. Empty when nobody
// needs it.
extern FileWaitHandler OnFileRead;

// Called when a read of the file was interrupted (EINTR) while a signal's
// mark waits (signal_marks.h): the layer above acts on it (the break ends
// the run as the break does). Empty, or returning, the read is made again.
extern FileWaitHandler SignalDuringFileWait;

// The file mode and the hooks as at the start of a process; for harnesses
// that run the program more than once in one process.
void ResetRecordFiles();

// Opens the existing regular file name for record access; nothing is created
// or truncated, and the kernel is told the file will be read in order. The
// name is looked at before it is opened, so anything but a regular file (a
// directory, FIFO, socket or device) is refused unopened; the opened file
// must be the regular file looked at, and not on a pseudo file system (proc,
// sysfs, cgroup, debugfs, tracefs and the like), whose sizes say nothing of
// their content and whose reads may wait for ever. On failure
// InOutRes holds the errno value and f stays closed.
void OpenRecordFile(RecordFile& f, const std::string& name, uint16_t recSize);

// True when f is open; otherwise notes 103, as every operation but the open
// does on a closed file.
inline bool OpenOrNoted(const RecordFile& f) {
  if (f.Mode == fmInOut) return true;
  InOutRes = kFileNotOpen;
  return false;
}

// Sets the position to record n (taken modulo 2^32 as a byte position); the
// next read goes to the file if it must. On a closed file, notes 103.
inline void SeekRecord(RecordFile& f, int32_t n) {
  if (!OpenOrNoted(f)) return;
  f.SeekFrom = f.Position;
  f.Position = static_cast<uint32_t>(static_cast<uint32_t>(n) * f.RecSize);
}

// The bytes the block buffer holds from byte position on (Count 0 when that
// byte is not held).
inline HeldBytes BufferedBytesAt(const RecordFile& f, uint64_t position) {
  if (position < f.BlockStart || position - f.BlockStart >= f.BlockLength) return {nullptr, 0};
  const size_t offset = static_cast<size_t>(position - f.BlockStart);
  return {f.Block + f.BlockFirst + offset, f.BlockLength - offset};
}

// ReadRecord for every record but a one-byte record the block holds.
void ReadRecordFromFile(RecordFile& f, void* buffer);

// The reads of count one-byte records from the position on, taken from the
// block without a call when it holds them all (true); false, and nothing
// taken, otherwise.
inline bool TakeHeldBytes(RecordFile& f, uint8_t* bytes, size_t count) {
  if (f.Mode != fmInOut || f.RecSize != 1) return false;
  const HeldBytes held = BufferedBytesAt(f, f.Position);
  if (held.Count < count) return false;
  std::memcpy(bytes, held.Bytes, count);
  f.Position += count;
  return true;
}

// Reads one record into buffer (recSize bytes), from the block buffer, which
// is loaded from the file when the record does not lie in it: a load that
// goes on from the held block, or starts less than a block past its end
// and no more than a few pages from where the last seek left, reads up to
// the next multiple of kBlockSize; one that follows a jump of more than a
// few pages reads only what the walk reads there (the probe's seven bytes
// and a chunk header), any other up to the end of the page the record ends
// in (a file's first record is often the only one read). A read that returns fewer bytes is
// followed by more until the end of the file; a record cut short by the end
// sets 100 and leaves the rest of the buffer as it was; a failed read sets
// the system's number (EINTR's once it has been interrupted 16 times in a
// row, EIO's for a read that gives nothing where the file, its size taken
// again, still has bytes). A one-byte record the block holds, a walk's every
// read, is taken here without a call.
inline void ReadRecord(RecordFile& f, void* buffer) {
  if (!TakeHeldBytes(f, static_cast<uint8_t*>(buffer), 1)) ReadRecordFromFile(f, buffer);
}

// Reads count one-byte records into bytes, exactly as count ReadRecord
// calls one after another do; those the block holds all at once, without a
// call (the walk's reads of an id and of a length).
inline void ReadRecords(RecordFile& f, uint8_t* bytes, size_t count) {
  if (TakeHeldBytes(f, bytes, count)) return;
  for (size_t i = 0; i < count; ++i) ReadRecord(f, bytes + i);
}

// The bytes the block buffer holds from record n on, exactly as the next
// reads from record n would give them (Count 0 when record n's first byte is
// not held). Reads nothing and changes nothing: a look, cheap enough to
// make per byte.
inline HeldBytes BufferedRecords(const RecordFile& f, int32_t n) {
  return BufferedBytesAt(f, static_cast<uint32_t>(static_cast<uint32_t>(n) * f.RecSize));
}

// The number of whole records in the file, as its size is when asked; the
// position is kept. A count that does not fit the signed 32-bit result ends
// the run with error 215.
int32_t RecordFileSize(RecordFile& f, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE());

// The size of the file in bytes (0 and code 103 when not open).
int64_t RecordFileByteSize(RecordFile& f);

// Closes the file; it is closed afterwards in every case.
void CloseRecordFile(RecordFile& f);
