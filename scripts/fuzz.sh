#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 (ASan + UBSan) in build-fuzz and runs every
# target at once for the given number of seconds (default 60), each on a working copy of
# its seed corpus in fuzz/corpus/. Findings land in build-fuzz/findings/<target>/; the
# script fails when there is any. Copy a finding into fuzz/crashes/<target>/ to keep it
# as a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
dir=${FUZZ_BUILD_DIR:-build-fuzz}
targets=(config_file camera_json poses_jsonl depth_png tree_file estimator oni_file)

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKESTRUNE_SANITIZE=address -DKESTRUNE_FUZZ=ON >/dev/null
# Targets whose code is not in the tree yet are left out.
available=$(cmake --build "$dir" --target help)
built=()
for t in "${targets[@]}"; do
  if grep -qx "\.\.\. fuzz_$t" <<<"$available"; then built+=("$t"); fi
done
cmake --build "$dir" -j "${FUZZ_BUILD_JOBS:-4}" --target "${built[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-alloc_dealloc_mismatch=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for t in "${built[@]}"; do
  mkdir -p "$dir/corpus/$t" "$dir/findings/$t" "$dir/logs"
  cp -n fuzz/corpus/"$t"/* "$dir/corpus/$t/" 2>/dev/null || true
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  "$dir/bin/fuzz_$t" "$dir/corpus/$t" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${FUZZ_MAX_LEN:-65536}" -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$t/" >"$dir/logs/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!built[@]}"; do
  wait "${pids[$i]}" || true
  t=${built[$i]}
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/logs/$t.log" | grep -o '[0-9]*$' || echo 0)
  findings=$(find "$dir/findings/$t" -type f | wc -l)
  printf '%-12s %10s executions %3d findings\n' "$t" "${execs:-0}" "$findings"
  [ "$findings" -eq 0 ] || status=1
done
[ "$status" -eq 0 ] || echo "findings in $dir/findings/ (logs in $dir/logs/)" >&2
exit "$status"
