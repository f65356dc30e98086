// Encoding speed on real data: the corpus of art and maps that ../shared/corpus/make_corpus.py
// writes, named by the environment variable GENESIS_CORPUS. The files of a kind are joined in the
// manifest's order and cut to the size the benchmark takes (64 KiB or 1 MiB). Without a corpus the
// benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "genesis/crackers.h"
#include "genesis/kozinski.h"
#include "genesis/nemesis.h"

using namespace genesis;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The corpus files of the given kinds, joined, cut to `size` bytes; empty without a corpus.
Bytes corpus_data(const std::vector<std::string>& kinds, std::size_t size) {
  const char* folder = std::getenv("GENESIS_CORPUS");
  if (folder == nullptr) return {};
  std::ifstream manifest(std::string(folder) + "/manifest.tsv");
  Bytes data;
  std::string line;
  while (data.size() < size && std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string file, kind;
    std::getline(fields, file, '\t');
    std::getline(fields, kind, '\t');
    bool wanted = false;
    for (const std::string& k : kinds) wanted = wanted || k == kind;
    if (!wanted) continue;
    std::ifstream in(std::string(folder) + "/" + file, std::ios::binary);
    data.insert(data.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (data.size() < size) return {};
  data.resize(size);
  return data;
}

// state.range(0): 0 art (tiles, sprites, fonts), 1 maps (plane maps, layouts); state.range(1): the
// size in bytes.
void BM_KozinskiEncode(benchmark::State& state) {
  static const std::map<std::int64_t, std::vector<std::string>> kinds = {
      {0, {"art", "sprite", "font"}}, {1, {"map", "layout"}}};
  const Bytes data =
      corpus_data(kinds.at(state.range(0)), static_cast<std::size_t>(state.range(1)));
  if (data.empty()) {
    state.SkipWithError("no corpus: set GENESIS_CORPUS to a folder made by make_corpus.py");
    return;
  }
  std::size_t stream_size = 0;
  for (auto _ : state) {
    Bytes stream;
    encode_kozinski(data, stream);
    stream_size = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
  state.counters["ratio"] = static_cast<double>(stream_size) / static_cast<double>(data.size());
}
BENCHMARK(BM_KozinskiEncode)
    ->ArgsProduct({{0, 1}, {64 << 10, 1 << 20}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Art only, 64 KiB (2048 tiles) and the largest archive, 32767 tiles.
void BM_NemesisEncode(benchmark::State& state) {
  const Bytes data =
      corpus_data({"art", "sprite", "font"}, static_cast<std::size_t>(state.range(0)));
  if (data.empty()) {
    state.SkipWithError("no corpus: set GENESIS_CORPUS to a folder made by make_corpus.py");
    return;
  }
  std::size_t archive_size = 0;
  for (auto _ : state) {
    Bytes archive;
    encode_nemesis(data, archive);
    archive_size = archive.size();
    benchmark::DoNotOptimize(archive.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.counters["ratio"] = static_cast<double>(archive_size) / static_cast<double>(data.size());
}
BENCHMARK(BM_NemesisEncode)
    ->Arg(64 << 10)
    ->Arg(32 * NEMESIS_MAX_TILES)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Art, 64 KiB as one module.
void BM_CrackersEncode(benchmark::State& state) {
  const Bytes data =
      corpus_data({"art", "sprite", "font"}, static_cast<std::size_t>(state.range(0)));
  if (data.empty()) {
    state.SkipWithError("no corpus: set GENESIS_CORPUS to a folder made by make_corpus.py");
    return;
  }
  std::size_t module_size = 0;
  for (auto _ : state) {
    Bytes module;
    encode_crackers_module(data, 0, module);
    module_size = module.size();
    benchmark::DoNotOptimize(module.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.counters["ratio"] = static_cast<double>(module_size) / static_cast<double>(data.size());
}
BENCHMARK(BM_CrackersEncode)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
