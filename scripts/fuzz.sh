#!/usr/bin/env bash
# Runs each libFuzzer target of a build-fuzz folder for SECONDS on top of its seed corpus
# (fuzz/corpus/NAME, in the repository). What the fuzzer learns meanwhile stays in
# BUILD/corpus/NAME for the next run. An input that crashes is copied into the seed
# corpus as fuzz/corpus/NAME/crash-HASH, where, once the fault is mended and the file
# committed, every build replays it as a test (ctest -R fuzz_corpus).
#
#   scripts/fuzz.sh BUILD SECONDS [NAME...]      (default: every target)
set -uo pipefail

build=${1:?usage: fuzz.sh BUILD SECONDS [NAME...]}
seconds=${2:?usage: fuzz.sh BUILD SECONDS [NAME...]}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)

targets=("$@")
if ((${#targets[@]} == 0)); then
  for seeds in "$root"/fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")")
  done
fi

# Leaks count as faults too.
# Reports name functions through llvm-symbolizer, or binutils' addr2line without it.
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || command -v addr2line || true)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1${symbolizer:+:external_symbolizer_path=$symbolizer}}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/sanitizer/lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=offscreen

failed=()
summary=()
for name in "${targets[@]}"; do
  binary=$build/fuzz/fuzz_$name
  seeds=$root/fuzz/corpus/$name
  work=$build/corpus/$name
  artifacts=$build/artifacts/$name
  mkdir -p "$work" "$artifacts"
  log=$build/artifacts/$name.log
  echo "fuzz: $name for ${seconds}s"
  # -timeout: one input taking this long is a fault (a loop that never ends).
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  summary+=("$name: ${runs:-?} executions")
  if ((status != 0)); then
    failed+=("$name")
    tail -n 60 "$log"
    for crash in "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*; do
      [[ -f $crash ]] || continue
      cp "$crash" "$seeds/$(basename "$crash")"
      echo "fuzz: $name failed on $(basename "$crash"); kept as fuzz/corpus/$name/$(basename "$crash")"
    done
  fi
done

printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "fuzz: faults in ${failed[*]} (logs in $build/artifacts)"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, no fault"
