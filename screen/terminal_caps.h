// SPDX-License-Identifier: MIT
// The terminal's capabilities as the renderer uses them: the sequences of
// its terminfo entry, its flags and numbers, and what each sequence costs
// in bytes. Loaded once when the terminal is opened; a literal set serves as
// well, so that what the renderer sends can be worked out without a terminal.
#pragma once

#include <cstddef>
#include <string>

#include "screen/sequence_price.h"

// A cost no sequence reaches: the option is not available.
constexpr size_t kNever = static_cast<size_t>(1) << 30;

// The capabilities; a sequence is null where the terminal has none.
struct TerminalCaps {
  const char* cup;
  const char* sgr0;
  const char* setaf;
  const char* setab;
  const char* bold;
  const char* blink;
  const char* csr;
  const char* ind;
  const char* bel;
  const char* cr;
  const char* cuf;
  const char* cuf1;
  const char* cub1;
  const char* cud1;
  const char* cuu1;
  const char* hpa;
  const char* vpa;
  const char* el;
  const char* ech;
  const char* sc;
  const char* rc;
  const char* clear;
  // Inserting a character (a blank, or in insert mode the character
  // written): how a terminal with am and without xenl has its last cell
  // drawn without scrolling.
  const char* ich1;
  const char* ich;
  const char* smir;
  const char* rmir;
  // The alternate character set: its map from the VT100 line-drawing
  // characters to the bytes the terminal is sent for them, the sequences
  // that enter and leave it, and the one that enables it.
  const char* acsc;
  const char* smacs;
  const char* rmacs;
  const char* enacs;
  int colors;
  bool am;
  bool xenl;
  bool bce;
  // A line feed sent also returns the carriage (the terminal's output
  // processing adds a CR), and then costs two bytes.
  bool LineFeedReturns;
  // Padding the entry asks for ($<ms>) is sent as pad bytes of PadChar, as
  // many as the line carries in that time at PadBaud bits a second (the
  // line's speed, 0 where unknown), nine bits a byte. None is sent below
  // PadLeastBaud (pb; 0 where the entry has none), nor without a pad
  // character (npc), nor with flow control (xon) unless it is mandatory
  // ($<ms/>). Not counted in the costs, which take the entry's text as it is.
  long PadBaud;
  long PadLeastBaud;
  bool Xon;
  bool NoPadChar;
  char PadChar;
  // The terminal takes ASCII only (encoding.h): no byte from 0x80 on is
  // sent, the frames are drawn in the alternate character set or in ASCII.
  bool AsciiOnly;
  // The bytes of the sequences without parameters that moves are priced
  // with (kNever where the terminal lacks one), and the prices of those
  // with parameters; set by PriceTerminalCaps.
  struct {
    size_t cr, cuf1, cub1, cud1, cuu1, el, rc;
    SequencePrice cup, hpa, vpa, cuf;
  } Costs;
  // Set by PriceTerminalCaps for a terminal that takes ASCII only: the byte
  // sent for each frame character (in FrameChars' order: corners upper left,
  // lower left, upper right, lower right, then the horizontal and the
  // vertical line), in the alternate character set when FrameInAcs, in
  // ASCII otherwise; and whether sgr0 also leaves that set.
  char FrameBytes[6];
  bool FrameInAcs;
  bool Sgr0LeavesAcs;
};

// Reads the capabilities from the terminfo entry set up for the terminal on
// fd (setupterm), and the padding for the line's speed; LineFeedReturns and
// AsciiOnly as given. With NO_COLOR set and not empty, the colour sequences
// are left out, so that the terminal keeps its own colours. False without
// cursor addressing.
bool LoadTerminalCaps(TerminalCaps& caps, int fd, bool lineFeedReturns, bool asciiOnly);

// Works out the costs, and the frames' bytes, of a set whose sequences and
// flags are filled in.
void PriceTerminalCaps(TerminalCaps& caps);

// True when every parameter the sequence formats is a number: tiparm takes
// a parameter that a %s or %l reads, with any flags, width and precision
// before the s, as a pointer to a string, which from the numbers passed
// here would be read as an address. A capability that fails it is left
// out, as though the entry lacked it.
bool NumbersOnly(const char* sequence);

// True when a sequence is a bare line feed.
bool IsLineFeed(const char* sequence);

// A sequence with its parameters filled in; empty without the capability.
std::string Expand(const char* cap, int a);
std::string Expand(const char* cap, int a, int b);

// The cost of a sequence with its parameters filled in, or kNever.
size_t ExpandedCost(const TerminalCaps& caps, const char* cap, int a);
size_t ExpandedCost(const TerminalCaps& caps, const char* cap, int a, int b);

// The same cost from the sequence's price, without formatting it where the
// price tells it.
size_t PricedCost(const TerminalCaps& caps, const SequencePrice& price, const char* cap, int a);
size_t PricedCost(const TerminalCaps& caps, const SequencePrice& price, const char* cap, int a,
                  int b);

// Appends a sequence as the terminal is sent it: each padding request
// ($<ms>, with at most one decimal of a millisecond; $<ms*>, for each of
// the `affected` lines the change affects; $<ms/>, mandatory) as the pad
// bytes of its time; a request cut short, or without a time, as its text.
void AppendSequence(const TerminalCaps& caps, std::string& out, const char* sequence,
                    int affected = 1);
void AppendSequence(const TerminalCaps& caps, std::string& out, const std::string& sequence);
