// Files read as numbered fixed-size records, with a deferred error status:
// every failure is only recorded in InOutRes (runtime/stop.h), which the
// caller takes (TakeIoStatus) or has checked for it (CheckIoStatus).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/stop.h"

constexpr uint16_t fmClosed = 0xD7B0;
constexpr uint16_t fmInOut = 0xD7B3;

// Status codes of the layer's own; every other code is an errno value.
constexpr int16_t kReadPastEnd = 100;
constexpr int16_t kFileNotOpen = 103;

// One opened file; owned by the routine that reads it.
struct RecordFile {
  int Handle = -1;
  uint16_t Mode = fmClosed;
  uint16_t RecSize = 0;
  std::string Name;
};

// The access mode of opened files: 0, read only, the one the checker uses
// and the only one OpenRecordFile opens with.
extern uint8_t FileMode;

// Opens the existing regular file name for record access; nothing is created
// or truncated. On failure InOutRes holds the errno value and f stays closed.
void OpenRecordFile(RecordFile& f, const std::string& name, uint16_t recSize);

// Sets the position to record n (taken modulo 2^32 as a byte position).
void SeekRecord(RecordFile& f, int32_t n);

// Reads one record into buffer (recSize bytes) with one read request; a short
// read sets 100 and leaves the rest of the buffer as it was.
void ReadRecord(RecordFile& f, void* buffer);

// The number of whole records in the file; the position is kept. A count that
// does not fit the signed 32-bit result ends the run with error 215.
int32_t RecordFileSize(RecordFile& f, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE());

// The size of the file in bytes (0 and code 103 when not open).
int64_t RecordFileByteSize(RecordFile& f);

// Closes the file; it is closed afterwards in every case.
void CloseRecordFile(RecordFile& f);
