#!/usr/bin/env bash
# An outside Java client against the installed jar and library alone: BUILD SCRATCH RECORDING.
# Installs BUILD into SCRATCH/prefix, compiles OutsideClient against the installed jar, registers
# the installed virtual camera in a private OpenNI registry and tracks RECORDING with the
# installed forest configuration. Also runs the installed kestrune-host on it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
scratch=$2
recording=$3
rm -rf "$scratch"
mkdir -p "$scratch/classes" "$scratch/openni/var/lib/ni"
prefix=$scratch/prefix
fail() { echo "java-client: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" || { cat "$scratch/install.log" >&2; fail "install failed"; }
jar=$prefix/share/java/kestrune.jar
javac --release 17 -Xlint:all -Werror -cp "$jar" -d "$scratch/classes" "$here/OutsideClient.java"
printf '<Modules>\n\t<Module path="%s" />\n</Modules>\n' "$prefix/lib/kestrune/libkestrune-virtualcam.so" \
    > "$scratch/openni/var/lib/ni/modules.xml"
echo '<Licenses />' > "$scratch/openni/var/lib/ni/licenses.xml"
export OPEN_NI_INSTALL_PATH=$scratch/openni KESTRUNE_DEPTH_SOURCE=$recording
unset LD_LIBRARY_PATH

java -Djava.library.path="$prefix/lib" -cp "$jar:$scratch/classes" OutsideClient "$prefix/share/kestrune/forest.cfg" \
    > "$scratch/client.out" 2> "$scratch/client.err" || { cat "$scratch/client.out" "$scratch/client.err" >&2; fail "client failed"; }
grep -q '^heads [1-9]' "$scratch/client.out" || { cat "$scratch/client.out" >&2; fail "client saw no head"; }
grep -q "Load Tree (BIN) $prefix/share/kestrune/models/tree000.data" "$scratch/client.out" ||
    fail "client did not read the installed forest"

"$prefix/bin/kestrune-host" --config "$prefix/share/kestrune/forest.cfg" --seconds 4 --rate 5 \
    > "$scratch/host.out" 2> "$scratch/host.err" || { cat "$scratch/host.err" >&2; fail "installed kestrune-host failed"; }
grep -q '"heads":\[\[' "$scratch/host.out" || { cat "$scratch/host.out" >&2; fail "installed kestrune-host saw no head"; }
echo "java-client: the installed jar and library track"
