#!/usr/bin/env bash
# Runs CTest in a sanitizer build. libOpenNI's own allocations trip ASan's mismatch checks.
set -euo pipefail
dir=$1; shift
export ASAN_OPTIONS=${ASAN_OPTIONS:-alloc_dealloc_mismatch=0:new_delete_type_mismatch=0:detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
exec ctest --test-dir "$dir" --output-on-failure "$@"
