#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then builds the benchmarks optimised and runs each once, briefly, so they stay working.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

jobs="$(nproc)"
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=ON -DZELVO_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build build/test -j "$jobs"
(cd build/test && ctest -j8 --output-on-failure --timeout 300)

# ThreadSanitizer, when asked for (ZELVO_TSAN=1): a build of its own, every test under it.
if [ "${ZELVO_TSAN:-0}" = "1" ]; then
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=thread -DZELVO_BUILD_BENCH=OFF "${launcher[@]}"
  cmake --build build/tsan -j "$jobs"
  (cd build/tsan && TSAN_OPTIONS="suppressions=$root/tests/tsan.supp halt_on_error=1" ctest -j8 --output-on-failure --timeout 600)
fi

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_SANITIZE=OFF -DZELVO_BUILD_TESTS=OFF -DZELVO_BUILD_BENCH=ON "${launcher[@]}"
cmake --build build/bench -j "$jobs"
# Briefly: the whole-export benchmark on 10 frames instead of 300.
for b in build/bench/bench/*_bench; do
  [ -x "$b" ] || continue
  ZELVO_EXPORT_BENCH_FRAMES=10 "$b" --benchmark_min_time=0.01 >/dev/null
done
echo "benchmarks ran"
