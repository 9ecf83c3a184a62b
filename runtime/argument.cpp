// SPDX-License-Identifier: MIT
#include "runtime/argument.h"

namespace {

int arg_count = 0;
char** arg_values = nullptr;

}  // namespace

void SetCommandLine(int argc, char** argv) {
  arg_count = argc;
  // Only the pointer is kept, so the array must outlive every CommandArgument call.
  arg_values = argv;
}

std::string CommandArgument(int n) {
  // Index 0, the program name, also gives empty.
  if (n < 1 || n >= arg_count || arg_values == nullptr || arg_values[n] == nullptr) return {};
  return arg_values[n];
}
