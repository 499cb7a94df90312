#!/usr/bin/env bash
# make example: installs build directory BUILD into a scratch prefix, builds examples/ against
# the installed package (CMake, then pkg-config), renders one frame with the installed
# kestrune-synth and checks that the example finds a head in it with the installed forest.
#   scripts/example.sh [BUILD_DIR [SCRATCH_DIR]]   (defaults: build, a new temporary directory)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
if [[ -n ${2:-} ]]; then
    scratch=$2
    rm -rf "$scratch"
    mkdir -p "$scratch"
else
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
fi
scratch=$(cd "$scratch" && pwd)
prefix=$scratch/prefix

fail() { echo "example: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" || { cat "$scratch/install.log" >&2; fail "install failed"; }
cmake -S examples -B "$scratch/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    > "$scratch/configure.log" || { cat "$scratch/configure.log" >&2; fail "configure failed"; }
cmake --build "$scratch/cmake-build" > "$scratch/build.log" || { cat "$scratch/build.log" >&2; fail "build failed"; }
# shellcheck disable=SC2046
c++ -std=c++17 -o "$scratch/pkg-config-example" examples/main.cpp \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs kestrune opencv4) -Wl,-rpath,"$prefix/lib" ||
    fail "build with pkg-config failed"

"$prefix/bin/kestrune-synth" --out "$scratch/frames" --frames 1 --seed 27 --pose 0,0,900,0,0,0 > /dev/null
frame=$scratch/frames/frame_000000.png
for example in "$scratch/cmake-build/kestrune-example" "$scratch/pkg-config-example"; do
    # The installed library only: nothing of the build tree on the library path.
    env -u LD_LIBRARY_PATH "$example" "$prefix/share/kestrune/forest.cfg" "$frame" > "$scratch/out.txt" ||
        fail "$example failed"
    cat "$scratch/out.txt"
    grep -q '^head centre' "$scratch/out.txt" || fail "$example found no head in $frame"
    # grep reads all of ldd's output: -q would stop early, and pipefail would fail on ldd's SIGPIPE.
    ldd "$example" | grep "libkestrune.so.* => $prefix/lib/" > /dev/null || fail "$example does not load the installed library"
done
echo "example: the installed package builds and finds the head"
