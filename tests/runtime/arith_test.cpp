// SPDX-License-Identifier: MIT
// Checked arithmetic at its limits, number text and the command-line argument.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "runtime/argument.h"
#include "runtime/checked.h"
#include "runtime/number_text.h"
#include "support/run_program.h"

namespace {

struct InRange {
  const char* what;
  std::function<int32_t()> op;
  int32_t expected;
};

TEST(CheckedArithmetic, ResultsInRange) {
  const InRange cases[] = {
      {"127 * 2^24", [] { return CheckedMul(127, 16777216); }, 2130706432},
      {"32767 * 65536 + 65535", [] { return CheckedAdd(CheckedMul(32767, 65536), 65535); },
       INT32_MAX},
      {"0 - 4", [] { return CheckedSub(0, 4); }, -4},
      {"min + 0", [] { return CheckedAdd(INT32_MIN, 0); }, INT32_MIN},
      {"-1 * max", [] { return CheckedMul(-1, INT32_MAX); }, -INT32_MAX},
      {"min - -1", [] { return CheckedSub(INT32_MIN, -1); }, INT32_MIN + 1},
  };
  for (const InRange& c : cases) EXPECT_EQ(c.op(), c.expected) << c.what;
}

TEST(CheckedArithmetic, OverflowStopsWith215AtThePlaceOfTheOperation) {
  const std::function<void()> overflows[] = {
      [] { CheckedMul(128, 16777216); }, [] { CheckedMul(32768, 65536); },
      [] { CheckedAdd(INT32_MAX, 1); },  [] { CheckedSub(INT32_MIN, 1); },
      [] { CheckedMul(-1, INT32_MIN); },
  };
  for (const auto& op : overflows) {
    const ChildResult r = RunInChild(op);
    EXPECT_EQ(r.status, 215);
    EXPECT_EQ(r.out.rfind("Runtime error 215 at ", 0), 0u) << r.out;
  }
}

// The overflows the program below makes when asked to.
constexpr char kOverflowAt[] = "--overflow-at";

TEST(CheckedArithmetic, AnOverflowIsReportedAtTheSamePlaceInEveryRun) {
  // Separate runs of this test program, each loaded afresh (at other
  // addresses): the same operation gives the same report, one on another
  // line another place.
  const auto run = [](const char* which) {
    return RunProgram({"/proc/self/exe", kOverflowAt, which});
  };
  const ChildResult first = run("here");
  const ChildResult again = run("here");
  const ChildResult other = run("there");
  EXPECT_EQ(first.status, 215);
  EXPECT_EQ(first.out.rfind("Runtime error 215 at ", 0), 0u) << first.out;
  EXPECT_EQ(first.out, again.out);
  EXPECT_EQ(other.status, 215);
  EXPECT_NE(first.out, other.out);
}

TEST(FormatNumber, WidthsAndSigns) {
  const struct {
    int32_t value;
    int16_t width;
    const char* text;
  } cases[] = {
      {5, 2, " 5"},
      {255, 3, "255"},
      {2130706432, 8, "2130706432"},
      {0, 0, "0"},
      {-42, 5, "  -42"},
      {INT32_MIN, 0, "-2147483648"},
      {INT32_MIN, 12, " -2147483648"},
      {7, -3, "7"},
      {1234, 8, "    1234"},
      {0, 3, "  0"},
      {-7, 30, "                            -7"},
      {123, 24, "                     123"},
      // Each length of digits, at the edges where a digit is added.
      {9, 0, "9"},
      {10, 0, "10"},
      {99, 0, "99"},
      {100, 0, "100"},
      {999, 0, "999"},
      {1000, 0, "1000"},
      {99999, 0, "99999"},
      {100000, 0, "100000"},
      {999999999, 0, "999999999"},
      {1000000000, 0, "1000000000"},
      {INT32_MAX, 0, "2147483647"},
      {-100, 0, "-100"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.width), c.text) << c.value;
    // Written into room of its own, nothing before it touched.
    std::string room(40, '#');
    const size_t length = PutNumber(room.data() + 1, c.value, c.width);
    EXPECT_EQ(room.substr(0, length + 1), std::string("#") + c.text) << c.value;
    EXPECT_EQ(length, std::string(c.text).size()) << c.value;
  }
}

TEST(CommandArgument, IsTheArgumentAsReceived) {
  char program[] = "trkprobe";
  char first[] = "a name with blanks";
  char second[] = "\"quoted\"";
  char* argv[] = {program, first, second, nullptr};
  SetCommandLine(3, argv);
  EXPECT_EQ(CommandArgument(1), "a name with blanks");
  EXPECT_EQ(CommandArgument(1), "a name with blanks");
  EXPECT_EQ(CommandArgument(2), "\"quoted\"");
  EXPECT_EQ(CommandArgument(3), "");
  EXPECT_EQ(CommandArgument(0), "");
  const std::string long_name(300, 'n');
  std::string copy = long_name;
  char* long_argv[] = {program, copy.data(), nullptr};
  SetCommandLine(2, long_argv);
  EXPECT_EQ(CommandArgument(1), long_name);
  SetCommandLine(1, argv);
  EXPECT_EQ(CommandArgument(1), "");
}

}  // namespace

// With "--overflow-at here" or "--overflow-at there", one of two overflowing
// additions on different lines ends the run; otherwise the tests run.
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kOverflowAt) {
    if (std::string(argv[2]) == "here") CheckedAdd(INT32_MAX, 1);
    if (std::string(argv[2]) == "there") CheckedAdd(INT32_MAX, 1);
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
