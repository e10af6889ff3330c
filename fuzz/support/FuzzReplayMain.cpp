// The main of a fuzz target outside the fuzz build: runs LLVMFuzzerTestOneInput over every seed
// file of the folders (or files) named on the command line, then over fixed variations of each
// seed (every prefix of a short seed, bit flips, boundary bytes, insertions and deletions), so
// that the ordinary sanitizer build exercises the parser briefly on each run of the tests.
// Deterministic: the variations come from a fixed seed. Fails when it finds no seed at all.
// When an input stops the process (a failed check, a crash, a sanitizer report) its bytes are
// printed in hex, to be kept as a new seed once the fault is fixed.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace {

namespace fs = std::filesystem;
using Input = std::vector<uint8_t>;

constexpr size_t kMaximumPrefixes = 256;
constexpr int kVariationsPerSeed = 128;

std::vector<fs::path> seedFiles(int argc, char** argv) {
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path path(argv[i]);
    if (fs::is_directory(path)) {
      for (const auto& entry : fs::recursive_directory_iterator(path)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else if (fs::is_regular_file(path)) {
      files.push_back(path);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

Input readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Input(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// xorshift64: the same variations on every run.
struct Random {
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

Input vary(const Input& seed, Random& random) {
  Input input = seed;
  static constexpr uint8_t kBoundaries[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
  switch (random.below(5)) {
    case 0:
      if (!input.empty()) input[random.below(input.size())] ^= static_cast<uint8_t>(1u << random.below(8));
      break;
    case 1:
      if (!input.empty()) input[random.below(input.size())] = kBoundaries[random.below(sizeof kBoundaries)];
      break;
    case 2:
      input.insert(input.begin() + static_cast<std::ptrdiff_t>(random.below(input.size() + 1)),
                   static_cast<uint8_t>(random.next()));
      break;
    case 3:
      if (!input.empty()) input.erase(input.begin() + static_cast<std::ptrdiff_t>(random.below(input.size())));
      break;
    default: {
      // A piece of the seed repeated elsewhere in it.
      if (input.empty()) break;
      const size_t from = random.below(input.size());
      const size_t count = 1 + random.below(std::min<size_t>(16, input.size() - from));
      const Input piece(input.begin() + static_cast<std::ptrdiff_t>(from),
                        input.begin() + static_cast<std::ptrdiff_t>(from + count));
      input.insert(input.begin() + static_cast<std::ptrdiff_t>(random.below(input.size() + 1)), piece.begin(),
                   piece.end());
      break;
    }
  }
  return input;
}

const Input* current = nullptr;

// Called as the process dies: only write(2), which is safe in a signal handler.
void printCurrentInput() {
  if (!current) return;
  static const char kHex[] = "0123456789abcdef";
  static const char kHead[] = "\nfailing input (hex): ";
  (void)!::write(STDERR_FILENO, kHead, sizeof kHead - 1);
  for (uint8_t byte : *current) {
    const char pair[2] = {kHex[byte >> 4], kHex[byte & 0x0F]};
    (void)!::write(STDERR_FILENO, pair, 2);
  }
  (void)!::write(STDERR_FILENO, "\n", 1);
}

void onFatalSignal(int signal) {
  printCurrentInput();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void run(const Input& input) {
  current = &input;
  LLVMFuzzerTestOneInput(input.data(), input.size());
  current = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(signal, onFatalSignal);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(printCurrentInput);
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  const auto files = seedFiles(argc, argv);
  if (files.empty()) {
    std::fprintf(stderr, "no seed inputs found\n");
    return 1;
  }
  size_t runs = 0;
  Random random{0x9E3779B97F4A7C15ull};
  for (const auto& file : files) {
    const Input seed = readFile(file);
    run(seed);
    ++runs;
    // Every prefix of a short seed (a reply cut short anywhere); of a long one, evenly spaced.
    const size_t step = std::max<size_t>(1, seed.size() / kMaximumPrefixes);
    for (size_t length = 0; length < seed.size(); length += step) {
      run(Input(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(length)));
      ++runs;
    }
    Input current = seed;
    for (int i = 0; i < kVariationsPerSeed; ++i) {
      // Mostly one change to the seed, sometimes a change on top of the last variation.
      current = vary(random.below(4) == 0 ? current : seed, random);
      run(current);
      ++runs;
    }
  }
  std::printf("%zu seeds, %zu runs\n", files.size(), runs);
  return 0;
}
