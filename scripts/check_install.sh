#!/usr/bin/env bash
# Installs the codecs into a temporary prefix and builds examples/consumer against them, once with
# static libraries (found through the CMake package) and once with shared ones (also compiled by
# hand through the pkg-config file); the consumer must decode what it carries and exit 0 each time.
#   scripts/check_install.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for kind in static shared; do
  shared=OFF
  [ "$kind" = shared ] && shared=ON
  prefix="$work/prefix-$kind"
  cmake -S . -B "$work/build-$kind" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=$shared \
    -DGENESIS_TESTS=OFF >/dev/null
  cmake --build "$work/build-$kind" -j2 >/dev/null
  cmake --install "$work/build-$kind" --prefix "$prefix" >/dev/null

  cmake -S examples/consumer -B "$work/consumer-$kind" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/consumer-$kind" >/dev/null
  echo "consumer, $kind libraries through find_package(GenesisCodecs 1.0):"
  LD_LIBRARY_PATH="$prefix/lib" "$work/consumer-$kind/consumer"
done

export PKG_CONFIG_PATH="$work/prefix-shared/lib/pkgconfig"
echo "pkg-config genesis-codecs: version $(pkg-config --modversion genesis-codecs)"
# shellcheck disable=SC2046
g++ -o "$work/consumer-pc" examples/consumer/main.cpp $(pkg-config --cflags --libs genesis-codecs)
echo "consumer, compiled with pkg-config's flags:"
LD_LIBRARY_PATH="$work/prefix-shared/lib" "$work/consumer-pc"
