#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer for as long as asked (default 60 seconds), starting from
# its seed corpus in fuzz/<target>/corpus. New inputs go to build/fuzz/corpus/<target> (the seeds
# in the tree stay as they are); a crashing input is written to build/fuzz/artifacts/<target>/.
# Configures and builds build/fuzz with clang the first time.
#   bash scripts/fuzz.sh                 lists the targets
#   bash scripts/fuzz.sh TARGET [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

targets=()
for dir in fuzz/*/; do
  name="$(basename "$dir")"
  [ -f "$dir/$name.cpp" ] && targets+=("$name")
done
if [ $# -lt 1 ]; then
  echo "usage: bash scripts/fuzz.sh TARGET [SECONDS]; targets: ${targets[*]}" >&2
  exit 2
fi
target="$1"
seconds="${2:-60}"
if [ ! -f "fuzz/$target/$target.cpp" ]; then
  echo "no fuzz target '$target'; targets: ${targets[*]}" >&2
  exit 2
fi

FUZZ=1 bash scripts/install-deps.sh

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
if [ ! -f build/fuzz/CMakeCache.txt ]; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DZELVO_FUZZ=ON -DZELVO_BUILD_TESTS=OFF "${launcher[@]}"
fi
cmake --build build/fuzz -j "$(nproc)" --target "${target}_fuzzer"

corpus="build/fuzz/corpus/$target"
artifacts="build/fuzz/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
exec "build/fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" "fuzz/$target/corpus"
