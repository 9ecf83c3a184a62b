// SPDX-License-Identifier: MIT
// What an entry's sequences become before they are sent: the padding each
// request asks for, in pad bytes for the line's speed, and the check that
// leaves out a capability which would format a string from a number.
#include "screen/terminal_caps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A line at baud bits a second, with the entry's pb, xon and npc.
TerminalCaps Line(long baud, long leastBaud = 0, bool xon = false, bool noPadChar = false) {
  TerminalCaps caps = {};
  caps.PadBaud = baud;
  caps.PadLeastBaud = leastBaud;
  caps.Xon = xon;
  caps.NoPadChar = noPadChar;
  caps.PadChar = '.';
  return caps;
}

TEST(Padding, EachRequestSendsThePadBytesOfItsTimeAtTheLinesSpeed) {
  struct Case {
    const char* what;
    TerminalCaps caps;
    const char* sequence;
    int lines;
    size_t pads;  // between the "a" before the request and the "b" after it
  } cases[] = {
      // Nine bits a byte: 115,200 bits a second carry 12.8 bytes a millisecond.
      {"whole ms", Line(115200), "a$<5>b", 1, 64},
      {"a tenth kept", Line(115200), "a$<1.5>b", 1, 19},
      {"below a millisecond", Line(115200), "a$<0.5>b", 1, 6},
      {"no whole part", Line(115200), "a$<.5>b", 1, 6},
      {"a second decimal ignored", Line(115200), "a$<1.59>b", 1, 19},
      {"slow line", Line(9600), "a$<1.5>b", 1, 1},
      {"slower line", Line(300), "a$<50>b", 1, 1},
      {"per line, one line", Line(115200), "a$<5*>b", 1, 64},
      {"per line, three lines", Line(115200), "a$<5*>b", 3, 192},
      {"mandatory", Line(115200), "a$<2/>b", 1, 25},
      {"mandatory per line", Line(9600), "a$<3*/>b", 2, 6},
      // pb: none below that speed, the usual amount from it on.
      {"below pb", Line(4800, 9600), "a$<5>b", 1, 0},
      {"at pb", Line(9600, 9600), "a$<5>b", 1, 5},
      {"mandatory below pb", Line(4800, 9600), "a$<5/>b", 1, 0},
      // xon: the terminal's flow control does the waiting, unless the entry
      // says the padding is mandatory.
      {"xon", Line(9600, 0, true), "a$<5>b", 1, 0},
      {"xon, per line", Line(9600, 0, true), "a$<5*>b", 4, 0},
      {"xon, mandatory", Line(9600, 0, true), "a$<5/>b", 1, 5},
      // npc: no pad character, so no pad bytes, whatever the request.
      {"npc", Line(115200, 0, false, true), "a$<5>b", 1, 0},
      {"npc, mandatory", Line(115200, 0, false, true), "a$<5/>b", 1, 0},
      {"speed unknown", Line(0), "a$<5>b", 1, 0},
      {"a time too long for a number", Line(9600), "a$<99999999999999999999>b", 1, 10666},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendSequence(c.caps, out, c.sequence, c.lines);
    EXPECT_EQ(out, "a" + std::string(c.pads, '.') + "b") << c.what;
  }
}

TEST(Padding, WhatIsNoRequestIsSentAsItsText) {
  for (const char* text : {"a$<>b", "a$<x>b", "a$<5", "a$5b", "a$", "$<"}) {
    std::string out;
    AppendSequence(Line(115200), out, text);
    EXPECT_EQ(out, text);
  }
}

TEST(CraftedEntries, ACapabilityThatFormatsAStringIsRefused) {
  struct Case {
    const char* sequence;
    bool numbersOnly;
  } cases[] = {
      {"%s", false},
      {"\x1b[%p1%sm", false},
      {"%10s", false},
      {"%-5.2s", false},
      {"%:-3s", false},
      {"%.3s", false},
      {"%l", false},
      {"%p1%d", true},
      {"\x1b[%i%p1%d;%p2%dH", true},
      {"%p1%03x", true},
      {"%:-3d", true},
      // Constants that hold the letter s are no string's format.
      {"%'s'%c", true},
      {"%{115}%c", true},
      {"%%s", true},
      // A format cut off at the end formats nothing.
      {"\x1b[%", true},
      {"%p1%10", true},
      {"%p1%-", true},
  };
  for (const Case& c : cases) EXPECT_EQ(NumbersOnly(c.sequence), c.numbersOnly) << c.sequence;
}

}  // namespace
