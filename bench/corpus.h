// Real data for the benchmarks: the corpus of art and maps that ../shared/corpus/make_corpus.py
// writes, named by the environment variable GENESIS_CORPUS. The files of a kind are joined in the
// manifest's order and cut to the size a benchmark takes. Without a corpus, none.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

inline const std::vector<std::string> CORPUS_ART = {"art", "sprite", "font"};
inline const std::vector<std::string> CORPUS_MAPS = {"map", "layout"};
inline constexpr const char* NO_CORPUS =
    "no corpus: set GENESIS_CORPUS to a folder made by make_corpus.py";

// The corpus files of the given kinds, joined, cut to `size` bytes; empty without a corpus.
inline std::vector<std::uint8_t> corpus_data(const std::vector<std::string>& kinds,
                                             std::size_t size) {
  const char* folder = std::getenv("GENESIS_CORPUS");
  if (folder == nullptr) return {};
  std::ifstream manifest(std::string(folder) + "/manifest.tsv");
  std::vector<std::uint8_t> data;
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
