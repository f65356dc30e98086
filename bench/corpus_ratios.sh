#!/usr/bin/env bash
# Compression ratios on the corpus of real art and maps (../shared/corpus/, made by its
# make_corpus.py): every file is compressed by an encoding program, decoded back by its decoding
# program and compared with the original (any difference fails the run), and gzip -9 of the same
# file is counted beside it for a sense of scale. Prints, per kind of data, the files, their total
# bytes, the encoder's total and ratio, and gzip's.
#   bench/corpus_ratios.sh CORPUS_DIR [TOOLS_DIR]
set -euo pipefail
corpus=${1:?usage: bench/corpus_ratios.sh CORPUS_DIR [TOOLS_DIR]}
tools=${2:-build/bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A files bytes packed gzipped
while IFS=$'\t' read -r file kind size _; do
  [ "$file" = file ] && continue
  "$tools/KOZPACK" "$corpus/$file" "$work/packed" >/dev/null
  "$tools/TAMBRIX" "$work/packed" "$work/back" 0 >/dev/null
  if ! cmp -s "$corpus/$file" "$work/back"; then
    echo "$file does not come back from KOZPACK and TAMBRIX" >&2
    exit 1
  fi
  files[$kind]=$(( ${files[$kind]:-0} + 1 ))
  bytes[$kind]=$(( ${bytes[$kind]:-0} + size ))
  packed[$kind]=$(( ${packed[$kind]:-0} + $(stat -c %s "$work/packed") ))
  gzipped[$kind]=$(( ${gzipped[$kind]:-0} + $(gzip -9 -c "$corpus/$file" | wc -c) ))
done < "$corpus/manifest.tsv"

printf '| Kind | Files | Bytes | KOZPACK | Ratio | gzip -9 | Ratio |\n|---|---|---|---|---|---|---|\n'
for kind in art sprite font map layout; do
  [ -n "${files[$kind]:-}" ] || continue
  awk -v kind="$kind" -v n="${files[$kind]}" -v b="${bytes[$kind]}" -v p="${packed[$kind]}" \
    -v g="${gzipped[$kind]}" 'BEGIN { printf "| %s | %d | %d | %d | %.3f | %d | %.3f |\n", kind, n, b, p, p / b, g, g / b }'
done
