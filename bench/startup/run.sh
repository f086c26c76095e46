#!/usr/bin/env bash
# Start-up of every program of the kit against /bin/true, in one run: the
# instructions of a `PROGRAM --version` run (callgrind, the whole run and the
# part outside main: loading, relocation, constructors, exit) and its wall
# time (startup_bench). --version ends the program before it opens any
# file, so the run is the program's start-up and one line of output. Goal:
# at most 1.3 times /bin/true in both. Builds nothing.
#
#   bench/startup/run.sh [BUILD_DIR [ROUNDS [RUNS]]]    (defaults: build, 15, 200)
set -euo pipefail
build="${1:-build}"
rounds="${2:-15}"
runs="${3:-200}"
bench="$build/bin/startup_bench"
anchor=/bin/true
programs=(korval velmot tabulon tabidx make_sample_bbs)
if [ ! -x "$bench" ]; then
  echo "no $bench: build the startup_bench target first" >&2
  exit 1
fi
for p in "${programs[@]}"; do
  if [ ! -x "$build/bin/$p" ]; then
    echo "no $build/bin/$p: build the programs first" >&2
    exit 1
  fi
done
scratch="$(mktemp -d "${TMPDIR:-/tmp}/startup_bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

status=0
if command -v valgrind > /dev/null && command -v callgrind_annotate > /dev/null; then
  # Instructions of the whole run, and of main with what it calls.
  count() {
    local out="$scratch/cg.out"
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" < /dev/null > /dev/null 2> "$scratch/cg.log"
    local total main
    total="$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$scratch/cg.log")"
    main="$(callgrind_annotate --inclusive=yes --threshold=100 "$out" 2> /dev/null |
      awk '!found && $0 ~ /:main \[/ { gsub(",", "", $1); print $1; found = 1 }')"
    echo "$total ${main:-0}"
  }
  read -r anchor_total _ < <(count "$anchor")
  printf 'instructions of one run (callgrind)\n'
  printf '%-22s %11s %11s %11s %7s %7s  goal <= 1.3\n' program total "in main" outside anchor ratio
  printf '%-22s %11d\n' "$anchor" "$anchor_total"
  for p in "${programs[@]}"; do
    read -r total main < <(count "$build/bin/$p" --version)
    outside=$((total - main))
    verdict="$(awk -v t="$total" -v a="$anchor_total" 'BEGIN { r = t / a; printf "%7.2f  %s", r, (r <= 1.3 ? "met" : "NOT met") }')"
    case "$verdict" in *NOT*) status=3 ;; esac
    printf '%-22s %11d %11d %11d %7d %s\n' "$p --version" "$total" "$main" "$outside" "$anchor_total" "$verdict"
  done
  echo
else
  echo "instructions skipped: valgrind is not installed (apt-get install valgrind)"
  echo
fi

args=("$rounds" "$runs" "$anchor")
for p in "${programs[@]}"; do args+=(-- "$build/bin/$p" --version); done
"$bench" "${args[@]}" || status=$?
exit "$status"
