// SPDX-License-Identifier: MIT
// The name resolver of the statically linked test programs: one that
// refuses. GoogleTest's only use of it is streaming results to a socket
// (--gtest_stream_result_to), which the tests never ask for; the C
// library's own resolver, in a static program, would need the shared
// libraries of the very C library it was linked with at run time, and
// linking it draws the linker's warning that says so.
#include <netdb.h>

// Resolves nothing: every name is a failure the caller reports.
extern "C" int getaddrinfo(const char*, const char*, const addrinfo*, addrinfo** result) {
  *result = nullptr;
  return EAI_FAIL;
}

// Frees nothing: no list is ever made.
extern "C" void freeaddrinfo(addrinfo*) {}
