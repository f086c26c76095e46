#!/usr/bin/env bash
# Runs the built index benchmark (Index_On, FIND and appends against SQLite
# on the same keys, all in one process). Builds nothing.
#
#   bench/index/run.sh [BUILD_DIR [N]]      (defaults: build, 1000000)
set -euo pipefail
build="${1:-build}"
records="${2:-1000000}"
bench="$build/bin/index_bench"
if [ ! -x "$bench" ]; then
  echo "no $bench: install libsqlite3-dev and build the index_bench target first" >&2
  exit 1
fi
"$bench" "$records"
