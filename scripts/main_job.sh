#!/usr/bin/env bash
# The main job: runs every program on the sample image, printing each report and leaving the
# output files in the folder given. PROGRAMS, the build's list of programs (comma-separated), is
# checked at the end: a program of the build that the job did not run fails it.
#   main_job.sh TOOLS_DIR SAMPLE_IMAGE OUTPUT_DIR [PROGRAMS]
set -euo pipefail
tools=$(cd "$1" && pwd)
sample=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
out=$3
programs=${4:-}
ran=" "
rm -rf "$out"
mkdir -p "$out"
cd "$out"
cp "$sample" sample.bin
cp "$(dirname "$sample")/sample.pal" sample.pal
for title in title.eni title.nem title.pal; do cp "$(dirname "$sample")/$title" "$title"; done

# Each command is printed as it can be pasted into a shell in this folder: the program by its path
# from here, names with spaces or other special characters quoted.
program_path=$(realpath --relative-to=. "$tools")
quoted() {
  local words=() word
  for word in "$@"; do
    if [[ "$word" =~ ^[A-Za-z0-9_./:=@%+,-]+$ ]]; then
      words+=("$word")
    elif [[ "$word" != *"'"* ]]; then
      words+=("'$word'")
    else
      words+=("$(printf '%q' "$word")")
    fi
  done
  echo "${words[*]}"
}
run() {
  ran+="$1 "
  echo "\$ $(quoted "$program_path/$1" "${@:2}")"
  "$tools/$1" "${@:2}"
  echo
  echo
}
# A check that two files are the same, printed like the programs.
same() {
  echo "\$ $(quoted cmp "$1" "$2")"
  cmp "$1" "$2"
  echo
}
echo "\$ $(quoted cd "$(pwd)")"
echo

# Kozinski: the level layout at 0x200.
run TAMBRIX sample.bin level.bin 200

# Nemesis: a ring sprite at 0x1000, and a background in XOR mode at 0x1800 with padding.
run GORVELT sample.bin ring.bin 1000
run GORVELT sample.bin background.bin 0x1800 -p

# Nemesis encoding: the ring sprite just decoded, compressed again, and decoded back.
run NEMPACK ring.bin ring.nem
run GORVELT ring.nem ring-again.bin 0
same ring.bin ring-again.bin

# Enigma: a plane map at 0x2000, and a special stage at 0x2800 in its 16 KB form.
run QUIRNOL sample.bin plane.bin 2000
run QUIRNOL sample.bin stage.bin 2800 -p

# Enigma encoding: the plane map and the special stage just decoded, compressed again.
run VOLSKAR plane.bin plane.eni
run VOLSKAR stage.bin stage.eni -p

# Kozinski encoding: the level layout just decoded, compressed again as small as the format
# allows, and decoded back.
run KOZPACK level.bin level.koz
run TAMBRIX level.koz level-again.bin 0
same level.bin level-again.bin

# The same level in the moduled form (modules of 4096 bytes, each the smallest stream), and back
# through KOZMOD.
run KOZPACK level.bin level.kzm -m
run KOZMOD level.kzm level-moduled.bin 0
same level.bin level-moduled.bin

# The same with the search for the smallest stream, and back through QUIRNOL.
run ENIPACK plane.bin plane.enp
run QUIRNOL plane.enp plane-again.bin 0
same plane.bin plane-again.bin
run ENIPACK stage.bin stage.enp -p

# Crackers: an archive of three modules at 0x3000, one file per module named after art.bin.
run PILMARO sample.bin art.bin 3000

# Crackers encoding: the three modules just decoded, put back into an archive and taken apart
# again, file for file.
run CRACKPACK art-again.bin "art - 0x0000.bin" 0 "art - 0x0400.bin" 400 "art - 0xA000.bin" A000
run PILMARO art-again.bin art-again.bin 0
for location in 0000 0400 A000; do same "art - 0x$location.bin" "art-again - 0x$location.bin"; done

# Nemesis scan: every archive of the image, into the folder sample/ (the image holds the decoder's
# code, so there is no question to answer).
run BRATHUSK sample.bin </dev/null

# Pictures of every art file decoded above, in the sample's palette: the ring sprite (a block of
# 4 x 4 tiles), the background and the font the scan found, and the three Crackers modules; and the
# ring back from its picture, byte for byte.
run TILEPNG ring.bin ring.png -w 4 -c sample.pal
run TILEPNG sample/00001800.smd background.png -c sample.pal
run TILEPNG sample/00003800.smd font.png -c sample.pal
for location in 0000 0400 A000; do run TILEPNG "art - 0x$location.bin" "art-$location.png" -c sample.pal; done
run TILEPNG ring.png ring-from-png.bin -w 4 -c sample.pal
same ring.bin ring-from-png.bin

# The title screen, as a game holds it: its plane map (Enigma) and tiles (Nemesis), decoded and drawn
# as a picture in its palette; the picture cut back into the same tiles and map.
run QUIRNOL title.eni title-map.bin 0
run GORVELT title.nem title-tiles.bin 0
run MAPPNG title-map.bin title.png -w 40 -a title-tiles.bin -c title.pal
run MAPPNG title.png title-map-again.bin -t title-tiles-again.bin -c title.pal
same title-map.bin title-map-again.bin
same title-tiles.bin title-tiles-again.bin

# And back into the game: the ring, through its picture, put back into a copy of the sample image in
# place of its archive at 0x1000 (the header's checksum fixed), and decoded from there again.
run ROMPUT sample.bin ring-from-png.bin 1000 nemesis -o sample-edited.bin
run GORVELT sample-edited.bin ring-edited.bin 1000
same ring.bin ring-edited.bin

echo "Output files are in $(pwd)"

for program in ${programs//,/ }; do
  if [[ "$ran" != *" $program "* ]]; then
    echo "The main job does not run $program."
    exit 1
  fi
done
