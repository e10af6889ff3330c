#pragma once
// Run-time choice of the instruction set for the per-pixel loops that gain from wider vectors: a
// function marked QMRCC_AVX2_CLONES is compiled three times, for AVX-512 (x86-64-v4), for AVX2
// and for the baseline, and the loader picks the best the processor runs. The library is built
// without contracting multiply-adds (-ffp-contract=off) and nothing calls fma, so every clone
// computes the same values. ThreadSanitizer's run-time cannot resolve the clones' ifunc before it
// is itself set up, so that build keeps the baseline only.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QMRCC_AVX2_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define QMRCC_AVX2_CLONES
#endif
