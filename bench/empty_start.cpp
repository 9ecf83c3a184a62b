// SPDX-License-Identifier: MIT
// A program that does nothing, built and linked as trkprobe is: the floor
// that the benchmark holds trkprobe's start against.
int main() { return 0; }
