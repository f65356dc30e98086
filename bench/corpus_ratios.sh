#!/usr/bin/env bash
# Compression ratios on the corpus of real art and maps (../shared/corpus/, made by its
# make_corpus.py). Every file is compressed by KOZPACK and, when it is art (a whole number of
# tiles), by NEMPACK and by CRACKPACK (one module), and when it is a map or a layout, by VOLSKAR and
# ENIPACK; every file of 1 to 65535 bytes also by KOZPACK -m (decoded back by KOZMOD); each archive is decoded back by TAMBRIX, GORVELT, PILMARO or QUIRNOL and compared with
# the original (any difference fails the run; so does an ENIPACK stream larger than VOLSKAR's). gzip -9 of the same
# file is counted beside them for a sense of scale. Prints, per kind of data, the files, their
# total bytes, each encoder's total and ratio, gzip's, and for art the share of files NEMPACK wrote
# in XOR mode and how often CRACKPACK chose each shift selector k.
#   bench/corpus_ratios.sh CORPUS_DIR [TOOLS_DIR]
set -euo pipefail
corpus=${1:?usage: bench/corpus_ratios.sh CORPUS_DIR [TOOLS_DIR]}
tools=${2:-build/bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Compresses $1 with program $2 into $work/packed, decodes it with $3 (at offset 0), and checks
# that the bytes come back.
round_trip() {
  "$tools/$2" "$1" "$work/packed" >/dev/null
  "$tools/$3" "$work/packed" "$work/back" 0 >/dev/null
  if ! cmp -s "$1" "$work/back"; then
    echo "$1 does not come back from $2 and $3" >&2
    exit 1
  fi
}

moduled_files=0 moduled_bytes=0 moduled_plain=0 moduled=0
declare -A files bytes kozinski nemesis nemesis_files xor_files crackers shifts volskar enipack gzipped
while IFS=$'\t' read -r file kind size _; do
  [ "$file" = file ] && continue
  path=$corpus/$file
  files[$kind]=$(( ${files[$kind]:-0} + 1 ))
  bytes[$kind]=$(( ${bytes[$kind]:-0} + size ))
  gzipped[$kind]=$(( ${gzipped[$kind]:-0} + $(gzip -9 -c "$path" | wc -c) ))
  round_trip "$path" KOZPACK TAMBRIX
  plain=$(stat -c %s "$work/packed")
  kozinski[$kind]=$(( ${kozinski[$kind]:-0} + plain ))
  # The moduled form, for every file it can hold, beside the plain stream of the same file.
  if [ "$size" -ge 1 ] && [ "$size" -le 65535 ]; then
    "$tools/KOZPACK" "$path" "$work/packed" -m >/dev/null
    "$tools/KOZMOD" "$work/packed" "$work/back" 0 >/dev/null
    if ! cmp -s "$path" "$work/back"; then
      echo "$path does not come back from KOZPACK -m and KOZMOD" >&2
      exit 1
    fi
    moduled_files=$(( moduled_files + 1 ))
    moduled_bytes=$(( moduled_bytes + size ))
    moduled_plain=$(( moduled_plain + plain ))
    moduled=$(( moduled + $(stat -c %s "$work/packed") ))
  fi
  case $kind in
    art | sprite | font)
      if [ $(( size % 32 )) -eq 0 ]; then
        round_trip "$path" NEMPACK GORVELT
        nemesis[$kind]=$(( ${nemesis[$kind]:-0} + $(stat -c %s "$work/packed") ))
        nemesis_files[$kind]=$(( ${nemesis_files[$kind]:-0} + 1 ))
        [ "$(od -An -tu1 -N1 "$work/packed" | tr -d ' ')" -ge 128 ] && xor_files[$kind]=$(( ${xor_files[$kind]:-0} + 1 ))
        # One module; PILMARO completes its file with zeros to 32 bytes, which art already is.
        k=$("$tools/CRACKPACK" "$work/packed" "$path" 0 -m | sed -n 's/^Shift selector:\t*//p')
        "$tools/PILMARO" "$work/packed" "$work/back" 0 -m >/dev/null
        if ! cmp -s "$path" "$work/back"; then
          echo "$path does not come back from CRACKPACK and PILMARO" >&2
          exit 1
        fi
        crackers[$kind]=$(( ${crackers[$kind]:-0} + $(stat -c %s "$work/packed") ))
        shifts[$kind,$k]=$(( ${shifts[$kind,$k]:-0} + 1 ))
      fi
      ;;
    map | layout)
      round_trip "$path" VOLSKAR QUIRNOL
      greedy=$(stat -c %s "$work/packed")
      round_trip "$path" ENIPACK QUIRNOL
      searched=$(stat -c %s "$work/packed")
      if [ "$searched" -gt "$greedy" ]; then
        echo "$path: ENIPACK's stream is larger than VOLSKAR's" >&2
        exit 1
      fi
      volskar[$kind]=$(( ${volskar[$kind]:-0} + greedy ))
      enipack[$kind]=$(( ${enipack[$kind]:-0} + searched ))
      ;;
  esac
done < "$corpus/manifest.tsv"

printf '| Kind | Files | Bytes | KOZPACK | Ratio | NEMPACK | Ratio | XOR mode | CRACKPACK | Ratio | k = 0/1/2/3 | VOLSKAR | Ratio | ENIPACK | Ratio | gzip -9 | Ratio |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for kind in art sprite font map layout; do
  [ -n "${files[$kind]:-}" ] || continue
  awk -v kind="$kind" -v n="${files[$kind]}" -v b="${bytes[$kind]}" -v k="${kozinski[$kind]}" \
    -v m="${nemesis[$kind]:-}" -v mn="${nemesis_files[$kind]:-0}" -v x="${xor_files[$kind]:-0}" \
    -v c="${crackers[$kind]:-}" \
    -v ks="${shifts[$kind,0]:-0}/${shifts[$kind,1]:-0}/${shifts[$kind,2]:-0}/${shifts[$kind,3]:-0}" \
    -v v="${volskar[$kind]:-}" -v e="${enipack[$kind]:-}" \
    -v g="${gzipped[$kind]}" 'BEGIN {
      nem = m == "" ? "| - | - | - " : sprintf("| %d | %.3f | %d of %d ", m, m / b, x, mn)
      cra = c == "" ? "| - | - | - " : sprintf("| %d | %.3f | %s ", c, c / b, ks)
      eni = v == "" ? "| - | - | - | - " : sprintf("| %d | %.3f | %d | %.3f ", v, v / b, e, e / b)
      printf "| %s | %d | %d | %d | %.3f %s%s%s| %d | %.3f |\n", kind, n, b, k, k / b, nem, cra, eni, g, g / b
    }'
done
awk -v n="$moduled_files" -v b="$moduled_bytes" -v p="$moduled_plain" -v m="$moduled" 'BEGIN {
  printf "\nModuled form (KOZPACK -m, every file of 1 to 65535 bytes): %d files, %d bytes; plain KOZPACK %d (%.3f), moduled %d (%.3f), %.1f%% more\n", n, b, p, p / b, m, m / b, (m - p) * 100 / p
}'
