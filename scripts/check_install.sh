#!/usr/bin/env bash
# Installs the codecs into a temporary prefix and builds examples/consumer against them, once with
# static libraries (found through the CMake package) and once with shared ones (also compiled by
# hand through the pkg-config file, by g++ and by clang++, with -Wall -Wextra -Wpedantic -Werror);
# the consumer must decode what it carries and exit 0 each time. The installed headers must hold
# no internal class, and the shared libraries must export no genesis:: name that the installed
# headers do not declare as an entry point (GENESIS_API).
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

  if [ "$kind" = static ]; then
    if grep -nE 'class (InputReader|MsbBitStream|OutputWriter|BitWriter)|__builtin' "$prefix/include/genesis/"*.h; then
      echo "The installed headers hold internals."
      exit 1
    fi
    echo "installed headers: $(ls "$prefix/include/genesis" | tr '\n' ' ')(no internals)"
  else
    # Every exported genesis:: function must be one the headers mark as an entry point.
    declared=$(grep -hoE 'GENESIS_API [^(]*\b[a-z_0-9]+\(' "$prefix/include/genesis/"*.h |
      grep -oE '[a-z_0-9]+\($' | tr -d '(' | sort -u)
    exported=$(nm -D --defined-only -C "$prefix"/lib/libgenesis_*.so | cut -d' ' -f3- |
      grep -oE '^genesis::[A-Za-z_0-9:]+' | sed 's/^genesis:://' | sort -u)
    stray=$(comm -23 <(echo "$exported") <(echo "$declared"))
    if [ -n "$stray" ]; then
      echo "The shared libraries export names no installed header declares:"
      echo "$stray"
      exit 1
    fi
    echo "exported: $(echo "$exported" | tr '\n' ' ')"
  fi
  cmake -S examples/consumer -B "$work/consumer-$kind" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/consumer-$kind" >/dev/null
  echo "consumer, $kind libraries through find_package(GenesisCodecs 2.0):"
  LD_LIBRARY_PATH="$prefix/lib" "$work/consumer-$kind/consumer"
done

export PKG_CONFIG_PATH="$work/prefix-shared/lib/pkgconfig"
echo "pkg-config genesis-codecs: version $(pkg-config --modversion genesis-codecs)"
# shellcheck disable=SC2046
for compiler in g++ clang++; do
  # shellcheck disable=SC2046
  $compiler -Wall -Wextra -Wpedantic -Werror -o "$work/consumer-pc" examples/consumer/main.cpp \
    $(pkg-config --cflags --libs genesis-codecs)
  echo "consumer, compiled by $compiler with pkg-config's flags and -Wall -Wextra -Wpedantic -Werror:"
  LD_LIBRARY_PATH="$work/prefix-shared/lib" "$work/consumer-pc"
done
