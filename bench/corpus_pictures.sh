#!/usr/bin/env bash
# Every art, sprite and font file of the corpus (../shared/corpus/, made by its make_corpus.py) to a
# PNG with TILEPNG, in its own palette (its .pal) and, for sprites, laid out as sprites of 4 x 4
# tiles; then back to tiles, which must be the file byte for byte; and every PNG read by an
# independent reader (Pillow). Fails on the first difference.
#   bench/corpus_pictures.sh CORPUS_DIR [TOOLS_DIR]
set -euo pipefail
corpus=${1:?usage: bench/corpus_pictures.sh CORPUS_DIR [TOOLS_DIR]}
tools=$(cd "${2:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=0
while IFS=$'\t' read -r file kind _; do
  case $kind in art | sprite | font) ;; *) continue ;; esac
  options=()
  palette=$corpus/${file%.bin}.pal
  [ -f "$palette" ] && options+=(-c "$palette")
  [ "$kind" = sprite ] && options+=(-s 4x4)
  name=$(basename "$file" .bin)
  "$tools/TILEPNG" "$corpus/$file" "$work/$name.png" "${options[@]}" >/dev/null
  "$tools/TILEPNG" "$work/$name.png" "$work/$name.back" "${options[@]}" >/dev/null
  if ! cmp -s "$corpus/$file" "$work/$name.back"; then
    echo "$file does not come back from its picture" >&2
    exit 1
  fi
  files=$((files + 1))
done < "$corpus/manifest.tsv"
echo "$files files came back from their pictures"
/usr/bin/python3 "$here/scripts/check_png.py" "$tools" "$work"/*.png
