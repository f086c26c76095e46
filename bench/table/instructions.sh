#!/usr/bin/env bash
# Instructions a record of the table engine's scan: table_bench's scan
# (--only scan, one repetition) under callgrind, counting only what SKIP
# does (the read of the next record, the conversion of every field into the
# user record, the bookkeeping), divided by the records it scanned: the
# repetition scans the table twice (its user record at a page's start, then
# across a page), through the same instructions. The scans run with
# --one-thread: a long scan's reading threads, which also load the records
# of the block ahead until the scan gets there, would take a share of the
# load that depends on how callgrind (one thread at a time) happens to run
# them; so every block is read and every record loaded on the scan's own
# thread, and the count is that of the whole load. Goal: at most 450 a
# record. Builds nothing.
#
#   bench/table/instructions.sh [BUILD_DIR [N]]      (defaults: build, 100000)
set -euo pipefail
build="${1:-build}"
records="${2:-100000}"
bench="$build/bin/table_bench"
if [ ! -x "$bench" ]; then
  echo "no $bench: build the table_bench target first" >&2
  exit 1
fi
if ! command -v valgrind > /dev/null; then
  echo "valgrind is not installed (apt-get install valgrind)" >&2
  exit 1
fi
scratch="$(mktemp -d "${TMPDIR:-/tmp}/table_instructions.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
valgrind --tool=callgrind --toggle-collect='toolkit::table::SKIP*' \
  --callgrind-out-file="$scratch/cg.out" "$bench" "$records" --reps 1 --only scan --one-thread \
  > "$scratch/bench.out" 2> "$scratch/cg.log"
total="$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$scratch/cg.log")"
if [ -z "$total" ]; then
  echo "no instruction count in callgrind's output" >&2
  exit 1
fi
scans=2
awk -v t="$total" -v n="$records" -v scans="$scans" 'BEGIN {
  t = t / scans
  r = t / n
  printf "scan: %d records, %d instructions in SKIP, %.0f a record   goal <= 450: %s\n", n, t, r,
         (r <= 450 ? "met" : "NOT met")
}'
