// SPDX-License-Identifier: MIT
// The lines of a fast list kept as text instead of cells. A fast list
// writes each line at the start of the window's last row and scrolls the
// window at once; of a burst of lines only those still in the window when
// the model is next looked at need cells. So such a line is kept here with
// the scroll after it, and when the model's cells are next looked at or
// changed otherwise, the model has them put in as they would have been one
// by one, those that scrolled out in between skipped.
//
// What holds while anything is kept: the model has not changed its window
// or any cell since the first line was kept (it puts the kept lines in
// before every such change), so every kept line goes to the start of the
// same last row and every kept scroll moves the same window; a kept text is
// narrow (printable ASCII) and shorter than the window's row, so it neither
// wraps nor cuts a wide character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The longest text kept as a line.
constexpr size_t kMostDeferredText = 128;

// A text kept for the start of the last row; Length 0 for none.
struct KeptText {
  char Text[kMostDeferredText];
  size_t Length;
  uint8_t Attr;
};

// A kept scroll: the text written at the last row before it, and the
// attribute of the blank row it left there.
struct KeptScroll {
  KeptText Line;
  uint8_t FillAttr;
};

// Everything kept between calls.
struct DeferredLines {
  // The last kept scrolls in a ring of as many as the window has rows,
  // sized when the first of a burst is kept.
  std::vector<KeptScroll> Scrolls;
  // The scrolls kept since the lines were last put in.
  size_t ScrollCount = 0;
  // Text at the last row's start that no scroll has followed yet.
  bool BottomPending = false;
  KeptText Bottom = {};
  bool Keep = true;
};

// The unit's state. Declared here only so that the calls a fast list makes
// for every line (DeferBottomText, DeferScroll, LinesDeferred) are inlined
// into the model, as they were when they were its own code: nothing but
// this unit's functions touches it.
extern DeferredLines deferred_lines;

// What the model does with the kept lines when they are put in: writes a
// text at the start of the window's last row, or scrolls the window up,
// leaving a blank last row in fillAttr.
struct DeferredLineSink {
  void (*PutBottomText)(const char* text, size_t length, uint8_t attr);
  void (*ScrollWindow)(uint8_t fillAttr);
};

// Whether lines are kept (the default) or the model is to put them in cells
// at once, as a test's reference. Only while none are kept.
void KeepDeferredLines(bool keep);

// Keeps count characters (printable ASCII) written in attr at the start of
// the last row of a window `width` columns wide and `rows` high; false, and
// nothing kept, where they are to go into cells now: lines are not kept,
// the window has one row, a text waits there already, or the text is empty,
// longer than kMostDeferredText or as long as the row.
inline bool DeferBottomText(const char* chars, size_t count, uint8_t attr, int width, int rows) {
  DeferredLines& kept = deferred_lines;
  if (!kept.Keep || rows < 2 || kept.BottomPending || count == 0 || count > kMostDeferredText ||
      static_cast<int64_t>(count) >= width) {
    return false;
  }
  std::memcpy(kept.Bottom.Text, chars, count);
  kept.Bottom.Length = count;
  kept.Bottom.Attr = attr;
  kept.BottomPending = true;
  return true;
}

// Keeps a scroll of a window `rows` high, the blank row left in fillAttr,
// after the text waiting at its last row, if any; false, and nothing kept,
// where lines are not kept or the window has one row.
inline bool DeferScroll(int rows, uint8_t fillAttr) {
  DeferredLines& kept = deferred_lines;
  if (!kept.Keep || rows < 2) return false;
  const auto slots = static_cast<size_t>(rows);
  if (kept.ScrollCount == 0 && kept.Scrolls.size() != slots) kept.Scrolls.resize(slots);
  KeptScroll& scroll = kept.Scrolls[kept.ScrollCount % kept.Scrolls.size()];
  scroll.Line.Length = 0;
  if (kept.BottomPending) {
    kept.BottomPending = false;
    std::memcpy(scroll.Line.Text, kept.Bottom.Text, kept.Bottom.Length);
    scroll.Line.Length = kept.Bottom.Length;
    scroll.Line.Attr = kept.Bottom.Attr;
  }
  scroll.FillAttr = fillAttr;
  ++kept.ScrollCount;
  return true;
}

// True when some text or scroll is kept.
inline bool LinesDeferred() {
  return deferred_lines.ScrollCount != 0 || deferred_lines.BottomPending;
}

// Hands what is kept to sink in the order it came, and forgets it. When
// more scrolls were kept than the window has rows, only the last of them
// are handed over, as many as it has rows, each after its line: the first
// of those scrolls out again by the end, as everything before it would
// have, and those scrolls do the blanking of wide characters cut at the
// window's edges, which the lines, narrow and at the row's start, never
// change.
void PutDeferredLines(const DeferredLineSink& sink);

// Forgets what is kept; lines are kept again.
void ResetDeferredLines();
