// What each of the Nemesis encoder's choices saves on the corpus: every art file (a whole number
// of tiles) of the corpus named by GENESIS_CORPUS is encoded with all choices, then with each
// turned off in turn, and the totals are printed.
//   GENESIS_CORPUS=/tmp/corpus build-bench/bench/nemesis_choices [all]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nemesis/nemesis_internal.h"

using namespace genesis;

int main(int argc, char** argv) {
  const char* folder = std::getenv("GENESIS_CORPUS");
  if (folder == nullptr) {
    std::printf("Set GENESIS_CORPUS to a folder made by make_corpus.py.\n");
    return 1;
  }
  struct Variant {
    const char* name;
    NemesisChoices choices;
    std::size_t total = 0;
    double seconds = 0;
  };
  auto without = [](bool NemesisChoices::*choice) {
    NemesisChoices choices;
    choices.*choice = false;
    return choices;
  };
  std::vector<Variant> variants = {
      {"all choices", {}},
      {"without XOR mode", without(&NemesisChoices::try_xor_mode)},
      {"without re-cut runs", without(&NemesisChoices::recut_runs)},
      {"with fixed lengths by rank", without(&NemesisChoices::optimal_lengths)},
      {"without escapes", without(&NemesisChoices::escapes)},
      {"with one round", without(&NemesisChoices::alternate)},
      {"without the search over lengths", without(&NemesisChoices::search_lengths)},
      {"without the second start", without(&NemesisChoices::second_start)}};
  // "nemesis_choices all" measures all choices alone.
  if (argc > 1 && std::string(argv[1]) == "all") variants.resize(1);
  std::ifstream manifest(std::string(folder) + "/manifest.tsv");
  std::string line;
  std::set<std::string> seen;
  std::size_t files = 0;
  std::size_t bytes = 0;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string file, kind;
    std::getline(fields, file, '\t');
    std::getline(fields, kind, '\t');
    if (kind != "art" && kind != "sprite" && kind != "font") continue;
    std::ifstream in(std::string(folder) + "/" + file, std::ios::binary);
    const std::vector<std::uint8_t> tiles((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // Whole tiles, up to 1 MiB; a file the manifest lists twice counts once.
    if (tiles.size() % 32 != 0 || tiles.size() > (1u << 20) || !seen.insert(file).second) continue;
    ++files;
    bytes += tiles.size();
    for (Variant& variant : variants) {
      std::vector<std::uint8_t> archive;
      const auto start = std::chrono::steady_clock::now();
      encode_nemesis_with(tiles, variant.choices, archive);
      variant.seconds +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      variant.total += archive.size();
    }
  }
  std::printf(
      "%zu art files, %zu bytes\n\n| Encoder | Total | Ratio | Against all choices | Time |\n|---|---|---|---|---|\n",
      files, bytes);
  for (const Variant& variant : variants) {
    std::printf(
        "| %s | %zu | %.3f | %+.2f%% | %.2f s |\n", variant.name, variant.total,
        static_cast<double>(variant.total) / static_cast<double>(bytes),
        100.0 * (static_cast<double>(variant.total) / static_cast<double>(variants[0].total) - 1.0),
        variant.seconds);
  }
  return 0;
}
