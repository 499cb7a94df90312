#!/usr/bin/env bash
# LIBRARY exports the JNI entry points and namespace kestrune only (and the loader's own
# _init, _fini, _edata, _end, __bss_start if present); prints the others and fails.
set -euo pipefail
library=$1
symbols=$(nm -D --defined-only -C "$library" | cut -d' ' -f3-)
others=$(grep -Ev '^(Java_orvel_kestrune_Kestrune_[A-Za-z]+|kestrune::.*|_init|_fini|_edata|_end|__bss_start)$' <<< "$symbols" || true)
if [[ -n $others ]]; then
    echo "exported-symbols: $library exports more than Java_* and kestrune::" >&2
    echo "$others" >&2
    exit 1
fi
for needed in Java_orvel_kestrune_Kestrune_getHeadPose 'kestrune::Estimator::estimate('; do
    grep -qF "$needed" <<< "$symbols" || { echo "exported-symbols: $library does not export $needed" >&2; exit 1; }
done
echo "exported-symbols: $(wc -l <<< "$symbols") symbols, all Java_* or kestrune::"
