// Encoding speed on real data: the corpus of art and maps that ../shared/corpus/make_corpus.py
// writes, named by the environment variable GENESIS_CORPUS. The files of a kind are joined in the
// manifest's order and cut to the size the benchmark takes (64 KiB or 1 MiB). Without a corpus the
// benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "genesis/crackers.h"
#include "genesis/enigma.h"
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

const std::vector<std::string> ART = {"art", "sprite", "font"};
const std::vector<std::string> MAPS = {"map", "layout"};

// Runs `encode` (which appends the stream for the data to a vector) as the benchmark on `size`
// bytes of the corpus files of `kinds`, in bytes of input a second, with the ratio beside it.
template <typename Encode>
void measure_encoder(benchmark::State& state, const std::vector<std::string>& kinds,
                     std::size_t size, Encode encode) {
  const Bytes data = corpus_data(kinds, size);
  if (data.empty()) {
    state.SkipWithError("no corpus: set GENESIS_CORPUS to a folder made by make_corpus.py");
    return;
  }
  std::size_t stream_size = 0;
  for (auto _ : state) {
    Bytes stream;
    encode(data, stream);
    stream_size = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["ratio"] = static_cast<double>(stream_size) / static_cast<double>(data.size());
}

// state.range(0): 0 art (tiles, sprites, fonts), 1 maps (plane maps, layouts); state.range(1): the
// size in bytes.
void BM_KozinskiEncode(benchmark::State& state) {
  measure_encoder(state, state.range(0) == 0 ? ART : MAPS, static_cast<std::size_t>(state.range(1)),
                  [](const Bytes& data, Bytes& stream) { encode_kozinski(data, stream); });
}
BENCHMARK(BM_KozinskiEncode)
    ->ArgsProduct({{0, 1}, {64 << 10, 1 << 20}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Art only, 64 KiB (2048 tiles) and the largest archive, 32767 tiles.
void BM_NemesisEncode(benchmark::State& state) {
  measure_encoder(state, ART, static_cast<std::size_t>(state.range(0)),
                  [](const Bytes& data, Bytes& archive) { encode_nemesis(data, archive); });
}
BENCHMARK(BM_NemesisEncode)
    ->Arg(64 << 10)
    ->Arg(32 * NEMESIS_MAX_TILES)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Art, 64 KiB as one module.
void BM_CrackersEncode(benchmark::State& state) {
  measure_encoder(
      state, ART, static_cast<std::size_t>(state.range(0)),
      [](const Bytes& data, Bytes& module) { encode_crackers_module(data, 0, module); });
}
BENCHMARK(BM_CrackersEncode)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Maps, 64 KiB and 1 MiB of words, with the search for the smallest stream.
void BM_EnigmaEncodeSmallest(benchmark::State& state) {
  measure_encoder(state, MAPS, static_cast<std::size_t>(state.range(0)),
                  [](const Bytes& data, Bytes& stream) { enigma_encode_smallest(data, stream); });
}
BENCHMARK(BM_EnigmaEncodeSmallest)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
