#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined-behaviour sanitizers), runs
# every seed and regression input of tests/fuzz/corpus/ once, then fuzzes each target for as
# long as asked.
#
#   tools/fuzz.sh [seconds per target] [target...]     default: 60 s each, every target
#
# Inputs the fuzzer finds go to build/fuzz/corpus/<target>/, findings (the input that failed)
# to build/fuzz/findings/<target>/. Exits non-zero if any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(dispatch_fuzzer number_reader_fuzzer wav_file_fuzzer)

# The project's packages, then clang and its libFuzzer runtime; dpkg first, so that a
# machine that has everything installs nothing.
tools/install-deps.sh
missing=()
for package in clang libclang-rt-14-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -o DPkg::Lock::Timeout=600 -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz

out=build/fuzz
total=0
failed=()
for target in "${targets[@]}"; do
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1)
  # A datagram is anything UDP carries: up to 65,507 bytes.
  [ "$target" = dispatch_fuzzer ] && options+=(-max_len=65507)
  mkdir -p "$out/corpus/$target" "$out/findings/$target" "$out/logs"
  log="$out/logs/$target.log"
  echo "== $target: ${seconds} s"
  status=0
  "$out/tests/fuzz/$target" "${options[@]}" -artifact_prefix="$out/findings/$target/" \
    "$out/corpus/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  runs=$(awk '/stat::number_of_executed_units:/ {print $2}' "$log" | tail -n 1)
  total=$((total + ${runs:-0}))
  echo "   executions: ${runs:-0}, exit status: $status"
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    tail -n 40 "$log"
  fi
done

echo "Total executions: $total"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]} (inputs in $out/findings/)"
  exit 1
fi
