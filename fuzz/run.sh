#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) and runs each for
# a bounded time, side by side. Any crash, sanitizer report, leak or timeout
# fails the stage; the reproducer and the report stay in the log.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

out=build/fuzz/runs
rm -rf "$out"; mkdir -p "$out"
pids=()
names=()
for exe in build/fuzz/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=${exe##*/fuzz_}
  corpus_seed=fuzz/corpus/$name
  work=$out/$name
  mkdir -p "$work/corpus"
  [ -d "$corpus_seed" ] && cp -r "$corpus_seed"/. "$work/corpus/" 2>/dev/null || true
  dict=()
  [ -f "fuzz/dict/$name.dict" ] && dict=(-dict="fuzz/dict/$name.dict")
  ( cd "$work" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
      "$OLDPWD/$exe" corpus "${dict[@]/#-dict=/-dict=$OLDPWD/}" -max_total_time="$SECONDS_EACH" \
      -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 >log.txt 2>&1 ) &
  pids+=($!)
  names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    execs=$(grep -E 'stat::number_of_executed_units' "$out/$name/log.txt" | awk '{print $2}' | tail -1)
    cov=$(grep -Eo 'cov: [0-9]+' "$out/$name/log.txt" | tail -1)
    echo "fuzz $name: clean, ${execs:-?} runs, ${cov:-cov: ?}"
  else
    echo "fuzz $name: FAILED"
    tail -n 80 "$out/$name/log.txt"
    ls "$out/$name"/crash-* "$out/$name"/leak-* "$out/$name"/timeout-* 2>/dev/null | while read -r f; do
      echo "reproducer $f:"; od -A x -t x1z "$f" | head -40; done
    status=1
  fi
done
exit $status
