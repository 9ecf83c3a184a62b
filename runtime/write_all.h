// Writing a whole buffer to a descriptor.
#pragma once

#include <string_view>

// Writes all of data to fd, carrying on after interrupted and partial writes
// (and waiting when fd is non-blocking); stops at the first real failure.
void WriteAll(int fd, std::string_view data);
