// Encoding speed on real data: the corpus of art and maps (corpus.h), cut to the size the benchmark
// takes (64 KiB or 1 MiB). Without a corpus the benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corpus.h"
#include "genesis/crackers.h"
#include "genesis/enigma.h"
#include "genesis/kozinski.h"
#include "genesis/nemesis.h"

using namespace genesis;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs `encode` (which appends the stream for the data to a vector) as the benchmark on `size`
// bytes of the corpus files of `kinds`, in bytes of input a second, with the ratio beside it.
template <typename Encode>
void measure_encoder(benchmark::State& state, const std::vector<std::string>& kinds,
                     std::size_t size, Encode encode) {
  const Bytes data = corpus_data(kinds, size);
  if (data.empty()) {
    state.SkipWithError(NO_CORPUS);
    return;
  }
  std::size_t stream_size = 0;
  for (auto _ : state) {
    Bytes stream;
    encode(data, stream);
    stream_size = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
  state.counters["ratio"] = static_cast<double>(stream_size) / static_cast<double>(data.size());
}

// state.range(0): 0 art (tiles, sprites, fonts), 1 maps (plane maps, layouts); state.range(1): the
// size in bytes.
void BM_KozinskiEncode(benchmark::State& state) {
  measure_encoder(state, state.range(0) == 0 ? CORPUS_ART : CORPUS_MAPS,
                  static_cast<std::size_t>(state.range(1)),
                  [](const Bytes& data, Bytes& stream) { encode_kozinski(data, stream); });
}
BENCHMARK(BM_KozinskiEncode)
    ->ArgsProduct({{0, 1}, {64 << 10, 1 << 20}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The moduled form of 65535 bytes (16 modules), art (0) and maps (1).
void BM_KozinskiModuledEncode(benchmark::State& state) {
  measure_encoder(state, state.range(0) == 0 ? CORPUS_ART : CORPUS_MAPS, KOZINSKI_MODULED_MOST,
                  [](const Bytes& data, Bytes& stream) { encode_kozinski_moduled(data, stream); });
}
BENCHMARK(BM_KozinskiModuledEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Art only, 64 KiB (2048 tiles) and the largest archive, 32767 tiles.
void BM_NemesisEncode(benchmark::State& state) {
  measure_encoder(state, CORPUS_ART, static_cast<std::size_t>(state.range(0)),
                  [](const Bytes& data, Bytes& archive) { encode_nemesis(data, archive); });
}
BENCHMARK(BM_NemesisEncode)
    ->Arg(64 << 10)
    ->Arg(32 * NEMESIS_MAX_TILES)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Art, 64 KiB as one module.
void BM_CrackersEncode(benchmark::State& state) {
  measure_encoder(state, CORPUS_ART, static_cast<std::size_t>(state.range(0)),
                  [](const Bytes& data, Bytes& module) { encode_crackers(data, module); });
}
BENCHMARK(BM_CrackersEncode)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Maps, 64 KiB and 1 MiB of words, with the search for the smallest stream.
void BM_EnigmaEncodeSmallest(benchmark::State& state) {
  measure_encoder(state, CORPUS_MAPS, static_cast<std::size_t>(state.range(0)),
                  [](const Bytes& data, Bytes& stream) { encode_enigma(data, stream); });
}
BENCHMARK(BM_EnigmaEncodeSmallest)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
