// Stepping through telemetry: ZVMF_Next over a set of payloads of about 14 MB, shaped as a
// camera writes them (one device per payload, streams of a name, a scale, a time stamp and a
// block of samples), against a plain pass summing the same bytes as 32-bit words, in the same
// run. Counters: ns_per_item, and next_to_wordsum_ratio (the walk's time over the pass's).
// Targets: at most 60 ns per item, at most 15 ×.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "OmniraKit/zvmf/ZVMFParser.h"
#include "bench/BenchmarkTiming.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// An item: key, type, structure size, repeat, then its data padded to whole words.
void putItem(Bytes& out, std::string_view key, char type, uint8_t structSize, uint16_t repeat, const Bytes& data) {
  out.insert(out.end(), key.begin(), key.begin() + 4);
  out.push_back(static_cast<uint8_t>(type));
  out.push_back(structSize);
  out.push_back(static_cast<uint8_t>(repeat >> 8));
  out.push_back(static_cast<uint8_t>(repeat));
  out.insert(out.end(), data.begin(), data.end());
  while (out.size() % 4) out.push_back(0);
}

void putNest(Bytes& out, std::string_view key, const Bytes& children) {
  putItem(out, key, 0, 4, static_cast<uint16_t>(children.size() / 4), children);
}

Bytes payload(uint32_t index) {
  Bytes streams;
  for (uint32_t s = 0; s < 40; ++s) {
    Bytes stream;
    putItem(stream, "STNM", 'c', 8, 1, Bytes{'s', 'e', 'n', 's', 'o', 'r', ' ', static_cast<uint8_t>('A' + s % 26)});
    putItem(stream, "SCAL", 's', 2, 1, Bytes{0, 10});
    Bytes stamp;
    put32(stamp, index * 1000 + s);
    putItem(stream, "TSMP", 'L', 4, 1, stamp);
    Bytes samples;
    for (int i = 0; i < 60; ++i) samples.push_back(static_cast<uint8_t>(i * 7 + s));
    putItem(stream, "ACCL", 's', 6, 10, samples);
    putNest(streams, "STRM", stream);
  }
  Bytes children;
  Bytes id;
  put32(id, 0x1001);
  putItem(children, "DVID", 'L', 4, 1, id);
  putItem(children, "DVNM", 'c', 6, 1, Bytes{'C', 'a', 'm', 'e', 'r', 'a'});
  children.insert(children.end(), streams.begin(), streams.end());
  Bytes out;
  putNest(out, "DEVC", children);
  return out;
}

// Each payload in its own word-aligned block, as the reader hands them over.
struct PayloadSet {
  std::vector<std::unique_ptr<uint32_t[]>> blocks;
  std::vector<int32_t> sizes;
  size_t bytes = 0;
};

const PayloadSet& payloadSet() {
  static const PayloadSet set = [] {
    PayloadSet s;
    for (uint32_t i = 0; s.bytes < 14u * 1000 * 1000; ++i) {
      const Bytes p = payload(i);
      auto block = std::make_unique<uint32_t[]>(p.size() / 4);
      std::memcpy(block.get(), p.data(), p.size());
      s.blocks.push_back(std::move(block));
      s.sizes.push_back(static_cast<int32_t>(p.size()));
      s.bytes += p.size();
    }
    return s;
  }();
  return set;
}

uint64_t walk(const PayloadSet& set) {
  uint64_t items = 0;
  ZVMF_PARSER_STATE state;
  for (size_t i = 0; i < set.blocks.size(); ++i) {
    std::memset(&state, 0, sizeof state);
    if (ZVMF_Init(&state, set.blocks[i].get(), set.sizes[i]) != ZVMF_RESULT_OK) continue;
    while (ZVMF_Next(&state, ZVMF_DESCEND) == ZVMF_RESULT_OK) ++items;
  }
  return items;
}

uint32_t sumWords(const PayloadSet& set) {
  uint32_t sum = 0;
  for (size_t i = 0; i < set.blocks.size(); ++i) {
    const uint32_t* __restrict w = set.blocks[i].get();
    const size_t n = static_cast<size_t>(set.sizes[i]) / 4;
    for (size_t k = 0; k < n; ++k) sum += w[k];
  }
  return sum;
}

void BM_ZVMFNext(benchmark::State& state) {
  const PayloadSet& set = payloadSet();
  uint64_t items = walk(set);
  if (items == 0) {
    state.SkipWithError("the payloads did not parse");
    return;
  }
  double fastest = 1e30;
  for (auto _ : state) {
    fastest = std::min(fastest, benchtiming::fastestSeconds([&] { benchmark::DoNotOptimize(items = walk(set)); }, 1));
  }
  const double reference = benchtiming::fastestSeconds([&] { benchmark::DoNotOptimize(sumWords(set)); });
  state.counters["items"] = static_cast<double>(items);
  state.counters["payload_mb"] = static_cast<double>(set.bytes) / 1e6;
  state.counters["ns_per_item"] = fastest * 1e9 / static_cast<double>(items);
  state.counters["wordsum_ms"] = reference * 1e3;
  state.counters["next_to_wordsum_ratio"] = fastest / reference;
}
BENCHMARK(BM_ZVMFNext)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
