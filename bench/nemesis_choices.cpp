// What each of the Nemesis encoder's choices saves on the corpus: every art file (a whole number
// of tiles) of the corpus named by GENESIS_CORPUS is encoded with all choices, then with each
// turned off in turn, and the totals are printed.
//   GENESIS_CORPUS=/tmp/corpus build-bench/bench/nemesis_choices
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "nemesis/nemesis_internal.h"

using namespace genesis;

int main() {
  const char* folder = std::getenv("GENESIS_CORPUS");
  if (folder == nullptr) {
    std::printf("Set GENESIS_CORPUS to a folder made by make_corpus.py.\n");
    return 1;
  }
  struct Variant {
    const char* name;
    NemesisChoices choices;
    std::size_t total = 0;
  };
  std::vector<Variant> variants = {{"all choices", {}},
                                   {"without XOR mode", {false, true, true, true, true}},
                                   {"without re-cut runs", {true, false, true, true, true}},
                                   {"with fixed lengths by rank", {true, true, false, true, true}},
                                   {"without escapes", {true, true, true, false, true}},
                                   {"with one round", {true, true, true, true, false}}};
  std::ifstream manifest(std::string(folder) + "/manifest.tsv");
  std::string line;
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
    if (tiles.size() % 32 != 0) continue;
    ++files;
    bytes += tiles.size();
    for (Variant& variant : variants) {
      std::vector<std::uint8_t> archive;
      encode_nemesis_with(tiles, variant.choices, archive);
      variant.total += archive.size();
    }
  }
  std::printf(
      "%zu art files, %zu bytes\n\n| Encoder | Total | Ratio | Against all choices |\n|---|---|---|---|\n",
      files, bytes);
  for (const Variant& variant : variants) {
    std::printf(
        "| %s | %zu | %.3f | %+.2f%% |\n", variant.name, variant.total,
        static_cast<double>(variant.total) / static_cast<double>(bytes),
        100.0 *
            (static_cast<double>(variant.total) / static_cast<double>(variants[0].total) - 1.0));
  }
  return 0;
}
