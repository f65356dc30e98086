#!/usr/bin/env bash
# Decoding speed of the WebAssembly module in node against the native library, on the same
# archives: the corpus's art (1 MiB of it, whole tiles) as Kozinski, its moduled form (the first
# 64 KiB), Nemesis and one Crackers module, and its maps (1 MiB) as Enigma. Needs the benchmark
# build (build-bench), the web preset (build-web) and the programs (build/bin).
#   bench/web_speed.sh CORPUS_DIR
set -euo pipefail
corpus=${1:?usage: bench/web_speed.sh CORPUS_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools=build/bin
while IFS=$'\t' read -r file kind size _; do
  case $kind in
    art|sprite|font) [ $((size % 32)) -eq 0 ] && cat "$corpus/$file" >> "$work/art.bin" ;;
    map|layout) cat "$corpus/$file" >> "$work/maps.bin" ;;
  esac
done < "$corpus/manifest.tsv"
head -c 1048544 "$work/art.bin" > "$work/art1m.bin"
head -c 1048576 "$work/maps.bin" > "$work/maps1m.bin"
head -c 65535 "$work/art.bin" > "$work/art64k.bin"
"$tools/KOZPACK" "$work/art1m.bin" "$work/kozinski" >/dev/null
"$tools/KOZPACK" "$work/art64k.bin" "$work/kozinski-moduled" -m >/dev/null
"$tools/NEMPACK" "$work/art1m.bin" "$work/nemesis" >/dev/null
head -c 65536 "$work/art.bin" > "$work/module.bin"
"$tools/CRACKPACK" "$work/crackers" "$work/module.bin" 0 >/dev/null
"$tools/ENIPACK" "$work/maps1m.bin" "$work/enigma" >/dev/null
echo "| Format | Decoded bytes | Native MB/s | WebAssembly in node MB/s | Share |"
echo "|---|---|---|---|---|"
for format in kozinski kozinski-moduled enigma nemesis crackers; do
  native=$(build-bench/bench/decode_speed "$format" "$work/$format")
  web=$(node web/bench/decode_speed.mjs "$format" "$work/$format")
  IFS=$'\t' read -r _ bytes native_speed <<< "$native"
  IFS=$'\t' read -r _ _ web_speed <<< "$web"
  echo "| $format | $bytes | $native_speed | $web_speed | $(( 100 * web_speed / native_speed )) % |"
done
