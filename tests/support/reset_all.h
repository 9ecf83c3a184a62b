// SPDX-License-Identifier: MIT
// Every layer of the program as at the start of a process, for harnesses
// that run the checker more than once in one process.
#pragma once

// Each module's own reset, from the run-time layer up: no status, handler,
// pending I/O, failed write, signal mark or file hook; Output unbound; the
// screen a blank model that nothing watches; no header read.
void ResetAll();
