#!/usr/bin/env bash
# Registers the virtual depth camera of build directory BUILD with OpenNI: BUILD's module is
# checked in a private OpenNI installation, copied to a stable path and registered there with
# niReg, replacing any older registration. OpenNI keeps the registration until `niReg -u`.
# Needs root (uses sudo otherwise). A sanitizer build is never registered.
set -euo pipefail

usage() { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
[[ $# -eq 1 ]] || usage
build=$(cd "$1" && pwd) || usage

module="$build/lib/libkestrune-virtualcam.so"
check="$build/bin/kestrune-virtualcam-check"
install_dir=/usr/local/lib/kestrune
installed="$install_dir/libkestrune-virtualcam.so"
modules_file=/var/lib/ni/modules.xml

fail() { echo "register-virtualcam: $*" >&2; exit 1; }

[[ -f $module ]] || fail "$module is not built"
[[ -x $check ]] || fail "$check is not built"
command -v niReg > /dev/null || fail "niReg not found (Debian package openni-utils)"
if readelf -d "$module" | grep -E 'NEEDED.*lib(a|ub|t)san' > /dev/null; then
    fail "$module is a sanitizer build; only a normal build is registered"
fi

if [[ $(id -u) -ne 0 ]]; then
    exec sudo "$0" "$build"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/niReg.log" "$scratch/list.log" "$scratch/check.log"

# The copy to be installed must load as an OpenNI module on its own: a registered file
# without the module entry points would break xnInit for every OpenNI program.
mkdir -p "$install_dir" "$scratch/var/lib/ni"
staged="$install_dir/.libkestrune-virtualcam.so.new"
install -m 0644 "$module" "$staged"
echo '<Modules></Modules>' > "$scratch/var/lib/ni/modules.xml"
# niReg accepts any file, and OpenNI skips one it cannot open: the module must be listed
# with its depth node, and OpenNI must start with it.
if ! OPEN_NI_INSTALL_PATH="$scratch" niReg "$staged" > "$scratch/niReg.log" 2>&1 ||
   ! OPEN_NI_INSTALL_PATH="$scratch" niReg -l > "$scratch/list.log" 2>&1 ||
   ! grep -q 'Depth: Kestrune/VirtualDepthCamera' "$scratch/list.log" ||
   ! env -u KESTRUNE_DEPTH_SOURCE OPEN_NI_INSTALL_PATH="$scratch" "$check" --frames 0 2> "$scratch/check.log"; then
    cat "$scratch/niReg.log" "$scratch/list.log" "$scratch/check.log" >&2
    rm -f "$staged"
    fail "$module does not load as an OpenNI module; nothing registered"
fi
mv -f "$staged" "$installed"  # a rename: running programs keep the copy they loaded

# Older registrations of the module elsewhere go; niReg cannot unregister a file that is gone.
if [[ -f $modules_file ]]; then
    { grep -o 'path="[^"]*libkestrune-virtualcam[^"]*"' "$modules_file" || true; } | sed 's/^path="//; s/"$//' |
    while read -r old; do
        [[ $old == "$installed" ]] && continue
        if [[ -f $old ]] && niReg -u "$old" > /dev/null 2>&1; then
            continue
        fi
        sed "\\|path=\"$old\"|d" "$modules_file" > "$scratch/modules.xml"
        cat "$scratch/modules.xml" > "$modules_file"
    done
fi

niReg "$installed" > "$scratch/niReg.log" 2>&1 || { cat "$scratch/niReg.log" >&2; fail "niReg $installed failed"; }
if ! env -u KESTRUNE_DEPTH_SOURCE "$check" --frames 0 2> "$scratch/check.log"; then
    cat "$scratch/check.log" >&2
    niReg -u "$installed" > /dev/null 2>&1 || true
    fail "OpenNI does not start with $installed registered; registration undone"
fi
echo "register-virtualcam: registered $installed with OpenNI"
