// SPDX-License-Identifier: MIT
// The floor a start is held against: a static C program that does nothing.
int main(void) { return 0; }
