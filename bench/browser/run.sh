#!/usr/bin/env bash
# Runs the built BROWSE benchmark. Builds nothing.
#
#   bench/browser/run.sh [BUILD_DIR [N]]      (defaults: build, 1000000)
#
# browser_bench prints, for each scripted key sequence (1,000 x PgDn, End,
# Home, 1,000 x Down, panning across 40 columns, GoTo of random records, an
# edit), the time per key and the records read per key on a table of 1,000
# records and on one of N, the ratio of the two (and GoTo per GoTo, whose
# record numbers have more digits on N), and the slowest key on N
# against the raw limit of a screenful (23 records read with one pread each)
# and against the budget of 1 ms a key.
set -euo pipefail
build="${1:-build}"
records="${2:-1000000}"
bench="$build/bin/browser_bench"
if [ ! -x "$bench" ]; then
  echo "no $bench: build the browser_bench target first" >&2
  exit 1
fi
"$bench" "$records" --reps "${REPS:-5}"
