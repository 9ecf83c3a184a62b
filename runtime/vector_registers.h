// SPDX-License-Identifier: MIT
// Whether the compiler's vector types of 16 bytes live in registers on the
// target: SSE2, NEON, AltiVec, the s390x vector facility. Elsewhere the
// compiler would split them into bytes, and a vector passed by value would
// change the ABI, so code that uses them has a word-at-a-time path besides.
#pragma once

#if defined(__GNUC__) && \
    (defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__) || defined(__VX__))
#define TRKPROBE_VECTOR_REGISTERS 1
#else
#define TRKPROBE_VECTOR_REGISTERS 0
#endif
