// platform::Value's JSON reading and key lookup against nlohmann-json's in the same run (counter
// "ratio": our time over theirs), on the documents a camera sends: a 300-key settings reply, a
// 2,000-entry media list, and the largest settings reply a BLE peer can make (64 KB of zlib
// inflating to 28,000 keys; counter "parse_ms").
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/BenchmarkTiming.h"
#include "platform/foundation/Value.h"

namespace {

std::string settingsDocument(int keys) {
  std::string text = "{";
  for (int i = 0; i < keys; ++i) {
    if (i) text += ",";
    text += "\"" + std::to_string(i + 2) + "\":";
    text += i % 7 == 0 ? "\"" + std::to_string(i * 13) + "\"" : std::to_string((i * 37) % 101);
  }
  return text + "}";
}

std::string mediaListDocument(int files) {
  std::string text = R"({"id":"1554375628411872255","media":[{"d":"100ZELVO","fs":[)";
  for (int i = 0; i < files; ++i) {
    if (i) text += ",";
    const std::string n = std::to_string(10000 + i);
    text += R"({"n":"ZV0)" + n + R"(.MP4","cre":")" + std::to_string(1700000000 + i * 60) + R"(","mod":")" +
            std::to_string(1700000030 + i * 60) + R"(","glrv":")" + std::to_string(800000 + i) + R"(","ls":"-1","s":")" +
            std::to_string(123456789 + i * 1000) + R"("})";
  }
  return text + "]}]}";
}

using benchtiming::fastestSeconds;

// Times our parse per iteration and nlohmann-json's parse of the same text after the loop.
void measureParse(benchmark::State& state, const std::string& text) {
  double ours = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto value = platform::Value::fromJSON(text);
    benchmark::DoNotOptimize(value);
    ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const double theirs = fastestSeconds(
      [&] {
        auto json = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(json);
      },
      10);
  state.counters["parse_ms"] = ours * 1e3;
  state.counters["nlohmann_ms"] = theirs * 1e3;
  state.counters["ratio"] = ours / theirs;
}

void BM_ParseSettings300(benchmark::State& state) { measureParse(state, settingsDocument(300)); }
BENCHMARK(BM_ParseSettings300)->Unit(benchmark::kMicrosecond);

void BM_ParseMediaList2000(benchmark::State& state) { measureParse(state, mediaListDocument(2000)); }
BENCHMARK(BM_ParseMediaList2000)->Unit(benchmark::kMicrosecond);

void BM_ParseSettings28000(benchmark::State& state) { measureParse(state, settingsDocument(28000)); }
BENCHMARK(BM_ParseSettings28000)->Unit(benchmark::kMillisecond);

// Every key of the 300-key settings reply looked up once.
void BM_LookupSettings300(benchmark::State& state) {
  const std::string text = settingsDocument(300);
  const platform::Value value = *platform::Value::fromJSON(text);
  const nlohmann::json json = nlohmann::json::parse(text);
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back(std::to_string(i + 2));
  double ours = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& key : keys) benchmark::DoNotOptimize(value.find(key));
    ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const double theirs = fastestSeconds(
      [&] {
        for (const std::string& key : keys) benchmark::DoNotOptimize(json.find(key));
      },
      50);
  state.counters["lookup_us"] = ours * 1e6;
  state.counters["nlohmann_us"] = theirs * 1e6;
  state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_LookupSettings300)->Unit(benchmark::kMicrosecond);

}  // namespace
