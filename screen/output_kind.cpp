// SPDX-License-Identifier: MIT
#include "screen/output_kind.h"

#include <string>

#include "runtime/write_all.h"
#include "screen/glyph.h"
#include "screen/plain.h"
#include "screen/terminal.h"
#include "screen/terminal_modes.h"
#include "screen/writer.h"

namespace {

// Until the model is shown, the terminal gets text at its cursor as it
// comes; then it goes into the model.
void TerminalText(std::string_view text) {
  if (TerminalShowsModel()) {
    WriteText(text);
  } else {
    TerminalPassText(text);
  }
}

// Before the model is shown, the text goes to the terminal's cursor as
// glyphs, which pass through as they are.
void TerminalOutside(std::string_view text) {
  if (TerminalShowsModel()) {
    WriteOutsideText(text);
  } else {
    std::string shown;
    AppendGlyphText(shown, text);
    TerminalPassText(shown);
  }
}

void TerminalLineEnd() {
  if (TerminalShowsModel()) {
    WriteLineEnd();
  } else {
    TerminalPassLineEnd();
  }
}

// In the background the terminal is the foreground job's.
void TerminalBeforeAct() {
  if (!TerminalInBackground()) TerminalFlush();
}

void TerminalEndForSignal(bool isBreak) {
  GiveBackForEnding(isBreak ? "^C" : nullptr, isBreak ? 2 : 0, WriteDeadlineMs());
}

void PlainEndForSignal(bool isBreak) {
  PlainWriteHeldForEnding(isBreak && !TerminalInBackground() ? "^C\n" : nullptr);
  GiveBackForEnding(nullptr, 0, WriteDeadlineMs());
}

void Nothing() {}

const OutputKind kTerminal = {
    {TerminalText, TerminalOutside, TerminalLineEnd, TerminalStatementEnd, TerminalFlush},
    {TerminalTakeOver, TerminalWindowScrolled, TerminalBeep, TerminalDrawn},
    TerminalCheckpoint,
    TerminalCatchUp,
    TerminalBeforeAct,
    TerminalEndForSignal,
    TerminalTidyUp,
};

const OutputKind kPlain = {
    {PlainText, PlainText, PlainLineEnd, PlainStatementEnd, PlainClose},
    {nullptr, nullptr, nullptr, nullptr},
    PlainWriteDue,
    PlainCatchUp,
    Nothing,
    PlainEndForSignal,
    GiveBackTerminalModes,
};

const OutputKind* bound = &kPlain;

}  // namespace

void ChooseOutputKind(bool onTerminal) { bound = onTerminal ? &kTerminal : &kPlain; }

const OutputKind& BoundOutputKind() { return *bound; }
