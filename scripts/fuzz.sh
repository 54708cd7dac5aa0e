#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each of them: first every
# regression case (inputs that once found a fault), then a campaign of
# SECONDS seconds from the seed corpus. Two targets run at a time.
#
#   scripts/fuzz.sh                 20 s a target, every target (the test command's run)
#   scripts/fuzz.sh 600             ten minutes a target
#   scripts/fuzz.sh 60 fuzz_p100    one target for a minute
#
# A finding fails the run: the target's output is shown with the reproducing
# input in hex and the command that replays it. Inputs a campaign found
# interesting stay in <build>/fuzz-work/<target>/ for the next run; the
# committed seeds are never written to.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
build=${ORVA_FUZZ_BUILD:-build-fuzz}
jobs=${ORVA_FUZZ_JOBS:-2}

if ! command -v clang++ > /dev/null; then
  echo "fuzz.sh: clang++ is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DORVA_FUZZ=ON -DORVA_BUILD_TESTS=OFF -DORVA_BUILD_BENCH=OFF > "$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  cmake --build "$build" --parallel "$(nproc)" --target orva_fuzzers
  mapfile -t targets < <(ls "$build/fuzz-targets")
else
  cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

logs="$build/fuzz-logs"
mkdir -p "$logs"

# Runs one target; its output goes to its log, its verdict to the exit code.
run_target() {
  local name=$1
  local exe corpus regressions
  { read -r exe; read -r corpus; read -r regressions; } < "$build/fuzz-targets/$name"
  local log="$logs/$name.log" work="$build/fuzz-work/$name" artifacts="$build/fuzz-artifacts/$name"
  mkdir -p "$work" "$artifacts"
  : > "$log"
  rm -f "$logs/$name.input"
  local options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts/")
  # A regression case that fails is itself the reproducing input.
  local case
  if [ -d "$regressions" ]; then
    for case in "$regressions"/*; do
      [ -f "$case" ] || continue
      "$exe" "${options[@]}" "$case" >> "$log" 2>&1 || { echo "$case" > "$logs/$name.input"; return 1; }
    done
  fi
  local seeds=()
  [ -d "$corpus" ] && seeds=("$corpus")
  "$exe" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work" "${seeds[@]}" >> "$log" 2>&1
}

# What a failed target left behind, readable in a CI log.
report_failure() {
  local name=$1
  echo "---- $name failed; the end of its output:"
  tail -n 60 "$logs/$name.log"
  local artifact inputs=("$build/fuzz-artifacts/$name"/*)
  [ -f "$logs/$name.input" ] && inputs=("$(cat "$logs/$name.input")")
  for artifact in "${inputs[@]}"; do
    [ -f "$artifact" ] || continue
    echo "---- reproducing input $artifact ($(stat -c %s "$artifact") bytes), in hex:"
    head -c 4096 "$artifact" | od -An -v -tx1 | tr -d ' \n' | fold -w 128
    echo
    echo "---- replay: $(head -n 1 "$build/fuzz-targets/$name") $artifact"
  done
}

for name in "${targets[@]}"; do
  if [ ! -f "$build/fuzz-targets/$name" ]; then
    echo "fuzz.sh: no target $name" >&2
    exit 1
  fi
done

rm -rf "$build/fuzz-artifacts"
export build logs seconds
export -f run_target
printf '%s\n' "${targets[@]}" \
  | xargs -P "$jobs" -I{} bash -c 'if run_target "$1"; then echo 0; else echo 1; fi > "$logs/$1.rc"' _ {}

failed=()
for name in "${targets[@]}"; do
  if [ "$(cat "$logs/$name.rc")" = 0 ]; then
    runs=$(grep -ho 'stat::number_of_executed_units: *[0-9]*' "$logs/$name.log" | grep -o '[0-9]*$' | tail -n 1)
    echo "fuzz: $name passed (${runs:-?} runs)"
  else
    failed+=("$name")
    report_failure "$name"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} of ${#targets[@]} targets found a fault: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds} s each without a finding"
