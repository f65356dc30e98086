// Decode throughput of every decoder, in bytes of output per second, on synthetic mixes and on the
// corpus (GENESIS_CORPUS, encoded by the suite's own encoders); each beside the decoder as it stood
// before its fast path (NAMEReference), LZ4 decoding the same output (NAMELZ4), and a memcpy of the
// same output size. And the Enigma encoder.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "corpus.h"
#include "frame/areas.h"
#include "genesis/crackers.h"
#include "genesis/enigma.h"
#include "genesis/kozinski.h"
#include "genesis/nemesis.h"
#include "images.h"
#include "reference/reference.h"
#include "support/crackers_module.h"
#include "support/kozinski_stream.h"

using genesis::frame::CRACKERS_OUTPUT_SIZE;
using genesis::frame::ENIGMA_OUTPUT_SIZE;
using genesis::frame::KOZINSKI_OUTPUT_SIZE;

using namespace genesis;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Beside each decoder's figure, in the same run: a memcpy of the same output size, in bytes per
// second (the counter memcpy_per_second), and the decoder's share of it.
void memcpy_beside(benchmark::State& state, std::size_t size) {
  Bytes from(size, 0x5A), to(size);
  const int repeats = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["memcpy_per_second"] =
      benchmark::Counter(repeats * static_cast<double>(size) / seconds);
}

// Which decoder a benchmark runs: the library's; the reference (the decoder as it stood before its
// fast path, kept for the tests); or LZ4 on the same output, compressed by LZ4's high-compression
// encoder at its best level, for scale.
enum class Decoder { library, reference, lz4 };

// Runs `decode` (which decodes into the area and returns the bytes it produced) as the benchmark,
// in bytes of output per second, with a memcpy of the same output size beside it. For LZ4, the
// output `decode` makes is compressed once and LZ4's decoder is measured on it instead.
template <Decoder which, typename Decode>
void measure_decoder(benchmark::State& state, std::size_t area_size, Decode decode) {
  Bytes area(area_size);
  Bytes lz4;
  if constexpr (which == Decoder::lz4) {
    const int size = static_cast<int>(decode(area));
    lz4.resize(static_cast<std::size_t>(LZ4_compressBound(size)));
    lz4.resize(static_cast<std::size_t>(LZ4_compress_HC(
        reinterpret_cast<const char*>(area.data()), reinterpret_cast<char*>(lz4.data()), size,
        static_cast<int>(lz4.size()), LZ4HC_CLEVEL_MAX)));
    state.counters["lz4_ratio"] =
        static_cast<double>(lz4.size()) / static_cast<double>(size > 0 ? size : 1);
  }
  std::int64_t produced = 0;
  std::size_t last = 0;
  for (auto _ : state) {
    if constexpr (which == Decoder::lz4) {
      last = static_cast<std::size_t>(LZ4_decompress_safe(
          reinterpret_cast<const char*>(lz4.data()), reinterpret_cast<char*>(area.data()),
          static_cast<int>(lz4.size()), static_cast<int>(area.size())));
    } else {
      last = static_cast<std::size_t>(decode(area));
    }
    produced += static_cast<std::int64_t>(last);
    benchmark::DoNotOptimize(area.data());
  }
  state.SetBytesProcessed(produced);
  memcpy_beside(state, last);
}

// Benchmark data made once per run and kept: a benchmark function is called several times.
const Bytes& cached(std::int64_t key, Bytes (*make)(std::int64_t)) {
  static std::map<std::pair<Bytes (*)(std::int64_t), std::int64_t>, Bytes> made;
  const auto found = made.find({make, key});
  if (found != made.end()) return found->second;
  return made.emplace(std::pair{make, key}, make(key)).first->second;
}

// `size` bytes of the corpus files of `kinds` as `encode` writes them; empty without a corpus.
template <typename Encode>
Bytes encoded_corpus(const std::vector<std::string>& kinds, std::size_t size, Encode encode) {
  const Bytes data = corpus_data(kinds, size);
  Bytes stream;
  if (!data.empty()) encode(data, stream);
  return stream;
}

// The benchmark data: range 0 picks the mixed stream above (0), few-colour art compressed
// greedily (1), or 1 MiB of the corpus art compressed by KOZPACK's encoder (2).
Bytes kozinski_image(std::int64_t data) {
  if (data == 0) return kozinski_stream();
  if (data == 1) return compress_kozinski(few_colour_tiles(16384, 9));
  return encoded_corpus(CORPUS_ART, KOZINSKI_OUTPUT_SIZE,
                        [](const Bytes& art, Bytes& stream) { encode_kozinski(art, stream); });
}

template <Decoder which>
void kozinski_decode(benchmark::State& state) {
  const Bytes& image = cached(state.range(0), kozinski_image);
  if (image.empty()) return state.SkipWithError(NO_CORPUS);
  measure_decoder<which>(state, KOZINSKI_OUTPUT_SIZE, [&](Bytes& area) {
    return which == Decoder::reference ? reference::decode_kozinski(image, 0, area).decoded_length
                                       : decode_kozinski(image, 0, area).decoded_length;
  });
}
void BM_KozinskiDecode(benchmark::State& state) { kozinski_decode<Decoder::library>(state); }
void BM_KozinskiDecodeReference(benchmark::State& state) {
  kozinski_decode<Decoder::reference>(state);
}
void BM_KozinskiDecodeLZ4(benchmark::State& state) { kozinski_decode<Decoder::lz4>(state); }
BENCHMARK(BM_KozinskiDecode)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_KozinskiDecodeReference)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_KozinskiDecodeLZ4)->Arg(0)->Arg(1)->Arg(2);

// The moduled form: the first 65535 bytes the data above decodes to, as KOZPACK -m writes them
// (modules of 4096 bytes, each a stream of its own). Beside it, the plain decoder on the same
// module streams one by one (...Streams: what the moduled decoder adds is the difference), and on
// the same bytes as one plain stream (...Plain: a window over all 64 KiB compresses better).
Bytes kozinski_moduled_data(std::int64_t data) {
  const Bytes& image = cached(data, kozinski_image);
  Bytes decoded(KOZINSKI_OUTPUT_SIZE);
  decoded.resize(static_cast<std::size_t>(decode_kozinski(image, 0, decoded).decoded_length));
  decoded.resize(std::min<std::size_t>(decoded.size(), KOZINSKI_MODULED_MOST));
  return decoded;
}
enum class ModuledWay { moduled, streams, plain };
template <ModuledWay way>
void kozinski_moduled_decode(benchmark::State& state) {
  const Bytes data = kozinski_moduled_data(state.range(0));
  if (data.empty()) return state.SkipWithError(NO_CORPUS);
  Bytes archive;
  if (way == ModuledWay::plain) {
    encode_kozinski(data, archive);
  } else {
    encode_kozinski_moduled(data, archive);
  }
  const auto modules = static_cast<std::int32_t>((data.size() + 4095) / 4096);
  measure_decoder<Decoder::library>(state, KOZINSKI_MODULED_MOST, [&](Bytes& area) {
    if (way == ModuledWay::moduled) return decode_kozinski_moduled(archive, 0, area).decoded_length;
    if (way == ModuledWay::plain) return decode_kozinski(archive, 0, area).decoded_length;
    std::int32_t position = 2;
    std::int32_t decoded = 0;
    for (std::int32_t m = 0; m < modules; ++m) {
      const std::size_t share =
          std::min<std::size_t>(4096, data.size() - 4096 * static_cast<std::size_t>(m));
      const KozinskiResult one = decode_kozinski(
          archive, position, std::span(area).subspan(4096 * static_cast<std::size_t>(m), share));
      decoded += one.decoded_length;
      position += (one.end_position - position + 15) / 16 * 16;
    }
    return decoded;
  });
}
void BM_KozinskiModuledDecode(benchmark::State& state) {
  kozinski_moduled_decode<ModuledWay::moduled>(state);
}
void BM_KozinskiModuledDecodeStreams(benchmark::State& state) {
  kozinski_moduled_decode<ModuledWay::streams>(state);
}
void BM_KozinskiModuledDecodePlain(benchmark::State& state) {
  kozinski_moduled_decode<ModuledWay::plain>(state);
}
BENCHMARK(BM_KozinskiModuledDecode)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_KozinskiModuledDecodeStreams)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_KozinskiModuledDecodePlain)->Arg(0)->Arg(1)->Arg(2);

// Range 0: the mixed module above (0), few-colour art compressed greedily (1), or 64 KiB of the
// corpus art as one module by CRACKPACK's encoder (2).
Bytes crackers_image(std::int64_t data) {
  if (data == 0) return crackers_module_stream();
  if (data == 1) return compress_crackers_module(0, 0, few_colour_tiles(16384, 9));
  return encoded_corpus(CORPUS_ART, 64 << 10,
                        [](const Bytes& art, Bytes& module) { encode_crackers(art, module); });
}

template <Decoder which>
void crackers_decode(benchmark::State& state) {
  const Bytes& image = cached(state.range(0), crackers_image);
  if (image.empty()) return state.SkipWithError(NO_CORPUS);
  measure_decoder<which>(state, CRACKERS_OUTPUT_SIZE, [&](Bytes& area) {
    return which == Decoder::reference ? reference::decode_crackers(image, 0, area).decoded_length
                                       : decode_crackers(image, 0, area).decoded_length;
  });
}
void BM_CrackersDecode(benchmark::State& state) { crackers_decode<Decoder::library>(state); }
void BM_CrackersDecodeReference(benchmark::State& state) {
  crackers_decode<Decoder::reference>(state);
}
void BM_CrackersDecodeLZ4(benchmark::State& state) { crackers_decode<Decoder::lz4>(state); }
BENCHMARK(BM_CrackersDecode)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_CrackersDecodeReference)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_CrackersDecodeLZ4)->Arg(0)->Arg(1)->Arg(2);

// 32767 tiles (1 MiB): few-colour art or noisy tiles (range 0: 0 or 1), in XOR mode or not
// (range 1); or (range 0: 2) 32767 tiles of the corpus art in the mode NEMPACK's encoder chose.
Bytes nemesis_image(std::int64_t data) {
  if (data == 2) {
    return encoded_corpus(CORPUS_ART, 32 * NEMESIS_MAX_TILES,
                          [](const Bytes& art, Bytes& archive) { encode_nemesis(art, archive); });
  }
  Bytes tiles = few_colour_tiles(32767, 5);
  if (data % 2 == 1) {
    std::mt19937 random(6);
    for (std::uint8_t& byte : tiles) byte = static_cast<std::uint8_t>(random());
  }
  return compress_nemesis(tiles, data >= 4);
}

template <Decoder which>
void nemesis_decode(benchmark::State& state) {
  const Bytes& archive = cached(state.range(0) + 4 * state.range(1), nemesis_image);
  if (archive.empty()) return state.SkipWithError(NO_CORPUS);
  NemesisDictionary dictionary;
  measure_decoder<which>(state, 32 * NEMESIS_MAX_TILES, [&](Bytes& area) {
    NemesisState nemesis;
    nemesis.dictionary = &dictionary;
    start_archive(nemesis, archive, 0);
    nemesis.output = area;
    build_dictionary(nemesis);
    if (which == Decoder::reference) {
      reference::decode_tiles(nemesis);
    } else {
      decode_tiles(nemesis);
    }
    return nemesis.write_pos;
  });
  const std::int64_t data = state.range(0);
  state.SetLabel(data == 2 ? "corpus art"
                           : std::string(data == 1 ? "noisy" : "few colours") +
                                 (state.range(1) != 0 ? ", XOR" : ""));
}
void BM_NemesisDecode(benchmark::State& state) { nemesis_decode<Decoder::library>(state); }
void BM_NemesisDecodeReference(benchmark::State& state) {
  nemesis_decode<Decoder::reference>(state);
}
void BM_NemesisDecodeLZ4(benchmark::State& state) { nemesis_decode<Decoder::lz4>(state); }
BENCHMARK(BM_NemesisDecode)->ArgsProduct({{0, 1}, {0, 1}})->Args({2, 0});
BENCHMARK(BM_NemesisDecodeReference)->ArgsProduct({{0, 1}, {0, 1}})->Args({2, 0});
BENCHMARK(BM_NemesisDecodeLZ4)->ArgsProduct({{0, 1}, {0, 1}})->Args({2, 0});

Bytes enigma_stream_of(const Bytes& words) {
  Bytes stream;
  encode_enigma_greedy(words, stream);
  return stream;
}

// The plane maps above by VOLSKAR's encoder (0), or 1 MiB of the corpus maps and layouts by
// ENIPACK's (1).
Bytes enigma_image(std::int64_t data) {
  if (data == 0) return enigma_stream_of(plane_maps());
  return encoded_corpus(CORPUS_MAPS, ENIGMA_OUTPUT_SIZE,
                        [](const Bytes& maps, Bytes& stream) { encode_enigma(maps, stream); });
}

template <Decoder which>
void enigma_decode_on(benchmark::State& state, std::int64_t data) {
  const Bytes& image = cached(data, enigma_image);
  if (image.empty()) return state.SkipWithError(NO_CORPUS);
  measure_decoder<which>(state, ENIGMA_OUTPUT_SIZE, [&](Bytes& area) {
    return which == Decoder::reference ? reference::decode_enigma(image, 0, area).decoded_length
                                       : decode_enigma(image, 0, area).decoded_length;
  });
}
void BM_EnigmaDecode(benchmark::State& state) { enigma_decode_on<Decoder::library>(state, 0); }
void BM_EnigmaDecodeReference(benchmark::State& state) {
  enigma_decode_on<Decoder::reference>(state, 0);
}
void BM_EnigmaDecodeLZ4(benchmark::State& state) { enigma_decode_on<Decoder::lz4>(state, 0); }
void BM_EnigmaDecodeCorpus(benchmark::State& state) {
  enigma_decode_on<Decoder::library>(state, 1);
}
void BM_EnigmaDecodeCorpusReference(benchmark::State& state) {
  enigma_decode_on<Decoder::reference>(state, 1);
}
void BM_EnigmaDecodeCorpusLZ4(benchmark::State& state) { enigma_decode_on<Decoder::lz4>(state, 1); }
BENCHMARK(BM_EnigmaDecode);
BENCHMARK(BM_EnigmaDecodeReference);
BENCHMARK(BM_EnigmaDecodeLZ4);
BENCHMARK(BM_EnigmaDecodeCorpus);
BENCHMARK(BM_EnigmaDecodeCorpusReference);
BENCHMARK(BM_EnigmaDecodeCorpusLZ4);

// The whole encoding of 1 MiB of plane maps: header bits, value analysis, packets.
void BM_EnigmaEncode(benchmark::State& state) {
  const Bytes words = plane_maps();
  for (auto _ : state) {
    const Bytes stream = enigma_stream_of(words);
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(words.size()));
}
BENCHMARK(BM_EnigmaEncode)->Unit(benchmark::kMillisecond);

}  // namespace
