#pragma once
// Wider vectors for the renderer's CPU kernels where the processor has them, chosen at load time
// (left out where the sanitizers or clang's fuzz build cannot take clones).

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define ZV_SHADER_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ZV_SHADER_CLONES
#endif

// For floating-point loops whose results must match the plain code bit for bit: no clone with
// fused multiply-add, which rounds differently.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define ZV_SHADER_CLONES_EXACT __attribute__((target_clones("avx2", "default")))
#else
#define ZV_SHADER_CLONES_EXACT
#endif
