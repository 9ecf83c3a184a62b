#include "runtime/break_key.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t break_flag = 0;

void OnInterrupt(int) { break_flag = 1; }

}  // namespace

void InstallBreakHandler() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes carry on; the break is acted on at the next check.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

bool BreakPending() { return break_flag != 0; }

void TakeBreak() { break_flag = 0; }

void RecordBreak() { break_flag = 1; }
