#!/usr/bin/env bash
# Runs the built table-engine benchmark and then two other readers of .DBF
# tables on the very table the benchmark scanned. Builds nothing.
#
#   bench/table/run.sh [BUILD_DIR [N]]      (defaults: build, 1000000)
#
# table_bench prints, for a generated table of N records, the median time
# of a full scan (USE, GoTop, SKIP(1) to the end, every field read), of
# REPLACE of every tenth record, of marking every tenth record and of PACK,
# each with its ratio to the raw limit measured in the same run (the file
# read with 1 MiB read() calls; for the writes, the same bytes read and
# written with 1 MiB calls). This script then times, on the same table:
#   dbfread  Debian's python3-dbfread iterating every record, every field
#            touched (/usr/bin/python3, start-up included)
#   dbfdump  shapelib's dbfdump of every record to /dev/null
# each the best of PEER_RUNS runs (default 3), and prints the ratio of the
# engine's scan to it (below 1: the engine is faster). A peer that is not
# installed is skipped with a note.
set -euo pipefail
build="${1:-build}"
records="${2:-1000000}"
runs="${PEER_RUNS:-3}"
bench="$build/bin/table_bench"
if [ ! -x "$bench" ]; then
  echo "no $bench: build the table_bench target first" >&2
  exit 1
fi
scratch="$(mktemp -d "${TMPDIR:-/tmp}/table_bench_peers.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
table="$scratch/PEER.DBF"

"$bench" "$records" --keep "$table" | tee "$scratch/bench.out"
scan_ms="$(awk '$1 == "scan" { print $2; exit }' "$scratch/bench.out")"
if [ -z "$scan_ms" ]; then
  echo "no scan figure in the benchmark's output" >&2
  exit 1
fi

# Best wall time of `runs` runs of the command, in ms.
best_ms() {
  local best="" t0 t1 ms i
  for ((i = 0; i < runs; i++)); do
    t0="$EPOCHREALTIME"
    "$@" > /dev/null
    t1="$EPOCHREALTIME"
    ms="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }')"
    if [ -z "$best" ] || awk -v m="$ms" -v b="$best" 'BEGIN { exit !(m < b) }'; then best="$ms"; fi
  done
  echo "$best"
}

peer_line() {
  awk -v name="$1" -v ms="$2" -v scan="$scan_ms" -v runs="$runs" \
    'BEGIN { printf "%-8s %10.1f ms   scan / %s = %.3f   (best of %d)\n", name, ms, name, scan / ms, runs }'
}

if /usr/bin/python3 -c 'import dbfread' 2> /dev/null; then
  ms="$(best_ms /usr/bin/python3 -c '
import sys, dbfread
n = 0
k = 0
for record in dbfread.DBF(sys.argv[1], load=False):
    n += 1
    for value in record.values():
        if value is not None:
            k += 1
print(n, k)
' "$table")"
  peer_line dbfread "$ms"
else
  echo "dbfread  skipped: /usr/bin/python3 has no dbfread module (apt-get install python3-dbfread)"
fi

if command -v dbfdump > /dev/null; then
  ms="$(best_ms dbfdump "$table")"
  peer_line dbfdump "$ms"
else
  echo "dbfdump  skipped: not installed (apt-get install shapelib)"
fi
