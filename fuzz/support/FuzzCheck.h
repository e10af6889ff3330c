#pragma once
// FUZZ_CHECK(condition): a promise of the code under fuzzing. When it does not hold the process
// stops with the condition's text, so that libFuzzer (or the replay main) keeps the input.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                        \
  do {                                                                                               \
    if (!(condition)) {                                                                              \
      std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition);        \
      std::abort();                                                                                  \
    }                                                                                                \
  } while (0)
