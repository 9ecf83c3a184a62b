// SPDX-License-Identifier: MIT
// The record layer: opening, positioning, reading, sizes and the deferred
// status, on files the tests write.
#include "runtime/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/stop.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override { InOutRes = 0; }
  void TearDown() override {
    if (f.Mode == fmInOut) CloseRecordFile(f);
    InOutRes = 0;
  }
  int64_t Position() const { return static_cast<int64_t>(f.Position); }

  ScratchDir dir;
  RecordFile f;
};

TEST_F(RecordFileTest, FailedOpensLeaveTheFileClosedWithTheSystemsNumber) {
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  const struct {
    std::string name;
    int16_t code;
  } cases[] = {
      {dir.Path("missing"), ENOENT},
      {dir.Path(""), EISDIR},
      {dir.Path("fifo"), ESPIPE},  // and the open does not wait for a writer
      {"/dev/null", ENODEV},
      {"/dev/ptmx", ENODEV},
      {"", ENOENT},
      // Regular files whose size says nothing of their content.
      {"/proc/self/status", ENODEV},
      {"/sys/kernel/mm/transparent_hugepage/enabled", ENODEV},
  };
  for (const auto& c : cases) {
    if (c.name.rfind("/sys/", 0) == 0 && access(c.name.c_str(), F_OK) != 0) continue;
    OpenRecordFile(f, c.name, 1);
    EXPECT_EQ(f.Mode, fmClosed) << c.name;
    EXPECT_EQ(InOutRes, c.code) << c.name;
    // An unchecked positioning on the unopened file replaces the code.
    SeekRecord(f, 0);
    EXPECT_EQ(TakeIoStatus(), kFileNotOpen) << c.name;
    EXPECT_EQ(TakeIoStatus(), 0);
  }
}

// A readable regular file on each pseudo file system mounted here besides
// proc and sysfs (cgroup, debugfs, tracefs and the like), as
// /proc/self/mountinfo lists them: the first one found in each mount's
// folder.
std::vector<std::string> PseudoFileSystemFiles() {
  static const std::set<std::string> kTypes = {"cgroup",  "cgroup2",  "debugfs",
                                               "tracefs", "configfs", "securityfs",
                                               "pstore",  "efivarfs", "bpf"};
  std::vector<std::string> files;
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string field, point;
    for (int i = 0; i < 5 && fields >> field; ++i) point = field;
    while (fields >> field && field != "-") {
    }
    std::string type;
    if (!(fields >> type) || kTypes.count(type) == 0) continue;
    DIR* dir = opendir(point.c_str());
    if (dir == nullptr) continue;
    while (const struct dirent* entry = readdir(dir)) {
      const std::string path = point + "/" + entry->d_name;
      struct stat info = {};
      if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          access(path.c_str(), R_OK) == 0) {
        files.push_back(path);
        break;
      }
    }
    closedir(dir);
  }
  return files;
}

TEST_F(RecordFileTest, FilesOfEveryPseudoFileSystemAreRefused) {
  const std::vector<std::string> files = PseudoFileSystemFiles();
  if (files.empty()) GTEST_SKIP() << "no pseudo file system besides proc and sysfs is mounted here";
  for (const std::string& name : files) {
    OpenRecordFile(f, name, 1);
    EXPECT_EQ(f.Mode, fmClosed) << name;
    EXPECT_EQ(TakeIoStatus(), ENODEV) << name;
  }
}

TEST_F(RecordFileTest, EveryOperationOnAClosedFileGives103) {
  uint8_t byte = 7;
  ReadRecord(f, &byte);
  EXPECT_EQ(TakeIoStatus(), kFileNotOpen);
  EXPECT_EQ(byte, 7);
  EXPECT_EQ(RecordFileSize(f), 0);
  EXPECT_EQ(TakeIoStatus(), kFileNotOpen);
  EXPECT_EQ(RecordFileByteSize(f), 0);
  EXPECT_EQ(TakeIoStatus(), kFileNotOpen);
  CloseRecordFile(f);
  EXPECT_EQ(TakeIoStatus(), kFileNotOpen);
  OpenRecordFile(f, dir.Write("x", "abc"), 1);
  CloseRecordFile(f);
  CloseRecordFile(f);
  EXPECT_EQ(TakeIoStatus(), kFileNotOpen);
}

TEST_F(RecordFileTest, ASuccessfulOpenKeepsAPendingCode) {
  InOutRes = 42;
  OpenRecordFile(f, dir.Write("x", "abc"), 1);
  EXPECT_EQ(f.Mode, fmInOut);
  EXPECT_EQ(TakeIoStatus(), 42);
}

TEST_F(RecordFileTest, ReadsAtAndPastTheEnd) {
  OpenRecordFile(f, dir.Write("x", "0123456789"), 1);
  uint8_t byte = '?';
  SeekRecord(f, 9);
  ReadRecord(f, &byte);
  EXPECT_EQ(byte, '9');
  EXPECT_EQ(InOutRes, 0);
  for (int32_t n : {10, 11, 5000}) {
    byte = '?';
    SeekRecord(f, n);
    EXPECT_EQ(InOutRes, 0) << n;
    ReadRecord(f, &byte);
    EXPECT_EQ(TakeIoStatus(), kReadPastEnd) << n;
    EXPECT_EQ(byte, '?');
  }
  // The record number is taken modulo 2^32 as a byte position.
  SeekRecord(f, INT32_MIN);
  EXPECT_EQ(InOutRes, 0);
  EXPECT_EQ(Position(), int64_t{1} << 31);
  ReadRecord(f, &byte);
  EXPECT_EQ(TakeIoStatus(), kReadPastEnd);
}

TEST_F(RecordFileTest, FourOneByteReadsWithTwoBytesLeft) {
  OpenRecordFile(f, dir.Write("x", "abcdef"), 1);
  uint8_t se[4] = {'-', '-', '-', '-'};
  SeekRecord(f, 4);
  ReadRecord(f, &se[0]), ReadRecord(f, &se[1]), ReadRecord(f, &se[2]), ReadRecord(f, &se[3]);
  EXPECT_EQ(TakeIoStatus(), kReadPastEnd);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(se), 4), "ef--");
}

TEST_F(RecordFileTest, AShortRecordKeepsTheBuffersTailAndLeaves100Pending) {
  const std::string path = dir.Write("ten", "0123456789");
  OpenRecordFile(f, path, 14);
  char buffer[14];
  std::memset(buffer, '#', sizeof buffer);
  SeekRecord(f, 0);
  ReadRecord(f, buffer);
  EXPECT_EQ(std::string(buffer, 14), "0123456789####");
  EXPECT_EQ(Position(), 10);
  EXPECT_EQ(TakeIoStatus(), kReadPastEnd);
}

TEST_F(RecordFileTest, SizesInWholeRecordsAndInBytesKeepThePosition) {
  const struct {
    size_t bytes;
    int32_t records;
  } cases[] = {{0, 0}, {13, 0}, {14, 1}, {27, 1}, {28, 2}, {100, 7}};
  for (const auto& c : cases) {
    OpenRecordFile(f, dir.Write("sized", std::string(c.bytes, 'z')), 14);
    SeekRecord(f, 1);
    const int64_t before = Position();
    EXPECT_EQ(RecordFileSize(f), c.records) << c.bytes;
    EXPECT_EQ(RecordFileByteSize(f), static_cast<int64_t>(c.bytes));
    EXPECT_EQ(Position(), before);
    EXPECT_EQ(InOutRes, 0);
    CloseRecordFile(f);
  }
}

TEST_F(RecordFileTest, ASizeBeyondTheSigned32BitCountStopsWith215) {
  const std::string path = dir.Path("sparse");
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, int64_t{3} << 30), 0);
  close(fd);
  OpenRecordFile(f, path, 1);
  EXPECT_EQ(RecordFileByteSize(f), int64_t{3} << 30);
  // In 14-byte records the count still fits.
  RecordFile big;
  OpenRecordFile(big, path, 14);
  EXPECT_EQ(RecordFileSize(big), static_cast<int32_t>((int64_t{3} << 30) / 14));
  CloseRecordFile(big);
  const ChildResult r = RunInChild([this] { RecordFileSize(f); });
  EXPECT_EQ(r.status, 215);
  EXPECT_EQ(r.out.rfind("Runtime error 215 at ", 0), 0u) << r.out;
}

// Byte i of the pattern files below: no run of the pattern repeats within a
// block, so a byte read from the wrong place shows.
uint8_t PatternByte(uint64_t i) { return static_cast<uint8_t>((i * 7 + i / 251) % 256); }

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(PatternByte(i));
  return bytes;
}

TEST_F(RecordFileTest, ReadsAcrossBlocksForwardAndBackGiveTheFilesBytes) {
  const size_t size = 3 * kBlockSize + 100;
  OpenRecordFile(f, dir.Write("pattern", Pattern(size)), 14);
  // Record numbers whose 14 bytes lie in one block, straddle a block's end,
  // lie far beyond the block just read, and back again.
  for (int32_t n : {0, 1, 4681, 4682, 9362, 14043, 3, 14044, 9363, 2}) {
    char record[14];
    SeekRecord(f, n);
    ReadRecord(f, record);
    ASSERT_EQ(InOutRes, 0) << n;
    for (size_t i = 0; i < 14; ++i) {
      EXPECT_EQ(static_cast<uint8_t>(record[i]), PatternByte(uint64_t(n) * 14 + i))
          << n << " " << i;
    }
    EXPECT_EQ(Position(), int64_t(n + 1) * 14);
    // What the block shows from the next record on is what the next read gives.
    const HeldBytes held = BufferedRecords(f, n + 1);
    for (size_t i = 0; i < std::min<size_t>(held.Count, 64); ++i) {
      EXPECT_EQ(held.Bytes[i], PatternByte(uint64_t(n + 1) * 14 + i)) << n;
    }
  }
  // The last record is cut short by the end of the file: the bytes there are
  // stored, the rest of the buffer stays.
  char record[14];
  std::memset(record, '#', sizeof record);
  SeekRecord(f, static_cast<int32_t>(size / 14));
  ReadRecord(f, record);
  EXPECT_EQ(TakeIoStatus(), kReadPastEnd);
  EXPECT_EQ(static_cast<uint8_t>(record[0]), PatternByte(size / 14 * 14));
  EXPECT_EQ(std::string(record + size % 14, 14 - size % 14), std::string(14 - size % 14, '#'));
  EXPECT_EQ(Position(), static_cast<int64_t>(size));
  CloseRecordFile(f);
  EXPECT_EQ(BufferedRecords(f, 0).Count, 0u);
}

TEST_F(RecordFileTest, ReadsOfSeveralBytesGiveWhatOneByteReadsGive) {
  // Each place read in both files in the same order, so that their blocks
  // hold the same: within a block, across its end, far from it, back, and
  // at and past the end of the file.
  const size_t size = 2 * kBlockSize + 10;
  const std::string path = dir.Write("pattern", Pattern(size));
  OpenRecordFile(f, path, 1);
  RecordFile g;
  OpenRecordFile(g, path, 1);
  const int32_t block = static_cast<int32_t>(kBlockSize);
  for (int32_t n : {0, 5, block - 4, block - 2, block, 2 * block + 3, 7, 2 * block + 8,
                    2 * block + 10, 2 * block + 12}) {
    uint8_t at_once[4] = {'-', '-', '-', '-'};
    uint8_t one_by_one[4] = {'-', '-', '-', '-'};
    SeekRecord(f, n);
    ReadRecords(f, at_once, sizeof at_once);
    const int16_t status = TakeIoStatus();
    SeekRecord(g, n);
    for (uint8_t& byte : one_by_one) ReadRecord(g, &byte);
    EXPECT_EQ(status, TakeIoStatus()) << n;
    EXPECT_EQ(std::memcmp(at_once, one_by_one, 4), 0) << n;
    EXPECT_EQ(f.Position, g.Position) << n;
  }
  CloseRecordFile(g);
  // On a closed file, as one-byte reads do: 103, nothing read.
  uint8_t bytes[2] = {'-', '-'};
  ReadRecords(g, bytes, 2);
  EXPECT_EQ(TakeIoStatus(), kFileNotOpen);
  EXPECT_EQ(bytes[0], '-');
}

// Reads announced to the layer above as waits.
int announced_reads = 0;

// Reads the whole file one byte at a time; true when every byte is the
// pattern's.
bool ReadsThePattern(RecordFile& file, size_t size) {
  SeekRecord(file, 0);
  for (size_t i = 0; i < size; ++i) {
    uint8_t byte = 0;
    ReadRecord(file, &byte);
    if (InOutRes != 0 || byte != PatternByte(i)) return false;
  }
  return true;
}

TEST_F(RecordFileTest, OnlyReadsThatMayWaitForTheFileAreAnnounced) {
  const size_t size = 3 * kBlockSize + 100;
  const std::string path = dir.Write("pattern", Pattern(size));
  announced_reads = 0;
  BeforeFileWait = [] { ++announced_reads; };
  // Whether this file system gives what the page cache holds without a wait.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char probe[1];
  struct iovec piece = {probe, sizeof probe};
  const bool without_wait = preadv2(fd, &piece, 1, 0, RWF_NOWAIT) == 1;
  // The file just written is in the page cache: read without a wait there.
  OpenRecordFile(f, path, 1);
  EXPECT_TRUE(ReadsThePattern(f, size));
  if (without_wait) {
    EXPECT_EQ(announced_reads, 0);
  } else {
    EXPECT_GE(announced_reads, 4);
  }
  CloseRecordFile(f);
  // Dropped from the page cache, where the system lets a program drop it: the
  // reads that go to the disk are announced, and give the same bytes.
  fsync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  unsigned char resident = 1;
  mincore(mapped, 1, &resident);
  munmap(mapped, size);
  close(fd);
  BeforeFileWait = nullptr;
  if ((resident & 1) != 0) GTEST_SKIP() << "the file system keeps the file in memory";
  announced_reads = 0;
  BeforeFileWait = [] { ++announced_reads; };
  OpenRecordFile(f, path, 1);
  EXPECT_TRUE(ReadsThePattern(f, size));
  EXPECT_GE(announced_reads, 1);
  BeforeFileWait = nullptr;
}

TEST_F(RecordFileTest, RecordsTooLargeForTheBlockAreReadWhole) {
  OpenRecordFile(f, dir.Write("big", Pattern(50000)), 30000);
  std::string record(30000, '#');
  SeekRecord(f, 1);
  ReadRecord(f, record.data());
  EXPECT_EQ(TakeIoStatus(), kReadPastEnd);
  EXPECT_EQ(record, Pattern(50000).substr(30000) + std::string(10000, '#'));
  EXPECT_EQ(Position(), 50000);
  SeekRecord(f, 0);
  ReadRecord(f, record.data());
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(record, Pattern(30000));
}

TEST_F(RecordFileTest, FarApartBytesOfABigSparseFile) {
  const std::string path = dir.Path("sparse");
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  const int64_t far = (int64_t{1} << 31) - 10;
  ASSERT_EQ(pwrite(fd, "A", 1, 0), 1);
  ASSERT_EQ(pwrite(fd, "BCD", 3, far), 3);
  close(fd);
  OpenRecordFile(f, path, 1);
  uint8_t se[4] = {0, 0, 0, 0};
  SeekRecord(f, static_cast<int32_t>(far - 1));
  for (uint8_t& byte : se) ReadRecord(f, &byte);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(se), 4), std::string("\0BCD", 4));
  EXPECT_EQ(TakeIoStatus(), 0);
  // One byte further the file ends.
  ReadRecord(f, &se[0]);
  EXPECT_EQ(TakeIoStatus(), kReadPastEnd);
  SeekRecord(f, 0);
  ReadRecord(f, &se[0]);
  EXPECT_EQ(se[0], 'A');
  EXPECT_EQ(RecordFileSize(f), far + 3);
  EXPECT_EQ(InOutRes, 0);
}

TEST_F(RecordFileTest, AFileChangedWhileOpenHasSizesItHadAndReadsNothingElse) {
  const std::string path = dir.Write("changing", Pattern(1000));
  OpenRecordFile(f, path, 1);
  uint8_t byte = 0;
  ReadRecord(f, &byte);
  ASSERT_EQ(truncate(path.c_str(), 10), 0);
  EXPECT_EQ(RecordFileSize(f), 10);
  // A byte from the block read before the cut is seen as it was then.
  SeekRecord(f, 500);
  ReadRecord(f, &byte);
  EXPECT_EQ(byte, PatternByte(500));
  ASSERT_EQ(truncate(path.c_str(), 3 * kBlockSize), 0);
  EXPECT_EQ(RecordFileSize(f), static_cast<int32_t>(3 * kBlockSize));
  // Beyond that block the file is read again: the zeros it grew by.
  SeekRecord(f, 2 * kBlockSize);
  ReadRecord(f, &byte);
  EXPECT_EQ(byte, 0);
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  SeekRecord(f, 2 * kBlockSize + 5);
  ReadRecord(f, &byte);
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(RecordFileSize(f), 0);
  SeekRecord(f, 3 * kBlockSize);
  ReadRecord(f, &byte);
  EXPECT_EQ(TakeIoStatus(), kReadPastEnd);
}

TEST_F(RecordFileTest, AFileCutBetweenReadsEndsWhereItWasCut) {
  // A read past the cut gives nothing short of the size the open saw: the
  // size taken again says the file ends there, in one-byte records read
  // through the block and in a record read whole.
  const struct {
    uint16_t size;
    int32_t record;
    size_t bytes;
  } cases[] = {{1, static_cast<int32_t>(2 * kBlockSize), 0}, {30000, 1, 10000}};
  for (const auto& c : cases) {
    const std::string path = dir.Write("cut", Pattern(3 * kBlockSize));
    OpenRecordFile(f, path, c.size);
    std::string record(c.size, '#');
    ReadRecord(f, record.data());
    ASSERT_EQ(TakeIoStatus(), 0);
    ASSERT_EQ(truncate(path.c_str(), 40000), 0);
    record.assign(c.size, '#');
    SeekRecord(f, c.record);
    ReadRecord(f, record.data());
    EXPECT_EQ(TakeIoStatus(), kReadPastEnd) << c.size;
    EXPECT_EQ(record, Pattern(40000).substr(30000, c.bytes) + std::string(c.size - c.bytes, '#'))
        << c.size;
    CloseRecordFile(f);
  }
}

TEST_F(RecordFileTest, TheWholeNameIsOpened) {
  // A long name and its first 79 characters name different files.
  const std::string long_name = dir.Path(std::string(120, 'a'));
  const std::string cut_name = long_name.substr(0, 79);
  std::ofstream(long_name) << "long";
  std::ofstream(cut_name) << "cut at 79";
  OpenRecordFile(f, long_name, 1);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(RecordFileSize(f), 4);
}

}  // namespace
