#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a bounded time
# on a copy of its seed corpus, several at once. Fails on any finding: a
# crash, a sanitizer report, a hang, a leak or a run out of memory, where a
# single request for more than 256 MB counts as one (no input is longer than
# 64 KiB, so only a size taken on trust from the input asks for that much).
# The inputs of findings are kept in build-fuzz/run/ as <target>-crash-...,
# and so on.
#
#   bash scripts/fuzz.sh [SECONDS-PER-TARGET] [TARGET...]   (default 30, all)
#
# FUZZ_JOBS sets how many targets run at once (default: the processors, at
# most 8).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
bash scripts/setup.sh

generator=()
if [ ! -f build-fuzz/CMakeCache.txt ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIT_FUZZ=ON -DKIT_WERROR=ON >/dev/null
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
cmake --build build-fuzz --target fuzz_all -j "$jobs"
jobs=${FUZZ_JOBS:-$jobs}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# Absolute paths: every target works in a scratch directory of its own.
run=$PWD/build-fuzz/run
rm -rf "$run"
mkdir -p "$run"
scratch=$(mktemp -d /tmp/kitfuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

start() {
  local t=$1
  mkdir -p "$run/corpus/$t"
  cp fuzz/corpus/"$t"/* "$run/corpus/$t/"
  # No terminal: korval's pager and keyboard checks stay off.
  "$PWD"/build-fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 -max_len=65536 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$run/$t-" "$run/corpus/$t" \
    </dev/null >"$run/$t.log" 2>&1
}

pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  start "$t" &
  pids+=("$!")
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/$t.log" | tail -1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$run/$t.log" | tail -1)
  findings=$(find "$run" -maxdepth 1 -name "$t-*" | wc -l)
  printf '%-14s executions %-10s findings %s   peak %s MB\n' "$t" "${execs:-?}" "$findings" "${rss:-?}"
  if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    echo "--- $t (exit $rc), the end of $run/$t.log:"
    tail -40 "$run/$t.log"
  fi
done
exit "$failed"
