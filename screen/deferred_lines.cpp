// SPDX-License-Identifier: MIT
#include "screen/deferred_lines.h"

DeferredLines deferred_lines;

void KeepDeferredLines(bool keep) { deferred_lines.Keep = keep; }

void PutDeferredLines(const DeferredLineSink& sink) {
  const size_t count = deferred_lines.ScrollCount;
  deferred_lines.ScrollCount = 0;
  const size_t slots = deferred_lines.Scrolls.size();
  const size_t first = count > slots ? count - slots : 0;
  for (size_t i = first; i < count; ++i) {
    const KeptScroll& scroll = deferred_lines.Scrolls[i % slots];
    if (scroll.Line.Length > 0)
      sink.PutBottomText(scroll.Line.Text, scroll.Line.Length, scroll.Line.Attr);
    sink.ScrollWindow(scroll.FillAttr);
  }
  if (deferred_lines.BottomPending) {
    deferred_lines.BottomPending = false;
    sink.PutBottomText(deferred_lines.Bottom.Text, deferred_lines.Bottom.Length,
                       deferred_lines.Bottom.Attr);
  }
}

void ResetDeferredLines() { deferred_lines = DeferredLines{}; }
