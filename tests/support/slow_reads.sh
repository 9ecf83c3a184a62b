#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the command given with every read of a file (those that may wait and
# those the page cache answers) answered 20 ms late, as on a share far away:
# strace's fault injection, with -D, so that the command stays the process
# that was started and signals sent to it reach it. The walk's speed does
# not depend on the bytes, so only a slow file keeps it going for a test
# that acts during one.
exec strace -D -qq -o /dev/null -e trace=pread64,preadv2 \
  -e inject=pread64,preadv2:delay_exit=20000 "$@"
