#!/usr/bin/env bash
# Runs the built benchmark of BROWSE with an index open. Builds nothing.
#
#   bench/browse_index/run.sh [BUILD_DIR [N]]      (defaults: build, 1000000)
#
# browse_index_bench prints, for each scripted key sequence (F6 of random
# keys, 1,000 x PgDn, End, Home, the first and then 100 edits of the key
# field), the time per key
# on a table of N records with an index open in key order and, in the same
# run, the time per key of the same keys on the table without an index (F6
# has no counterpart there: F5 to the same records stands in for it), the
# ratio of the two, and the slowest key with the index against the budget
# of 1 ms a key.
set -euo pipefail
build="${1:-build}"
records="${2:-1000000}"
bench="$build/bin/browse_index_bench"
if [ ! -x "$bench" ]; then
  echo "no $bench: build the browse_index_bench target first" >&2
  exit 1
fi
"$bench" "$records" --reps "${REPS:-5}"
