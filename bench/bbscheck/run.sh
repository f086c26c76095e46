#!/usr/bin/env bash
# Runs the built message-base check benchmark and prints its table. Builds
# nothing: pass the build directory (default: build).
set -euo pipefail
build="${1:-build}"
bench="$build/bin/bbscheck_bench"
if [ ! -x "$bench" ]; then
  echo "no $bench: build the bbscheck_bench target first" >&2
  exit 1
fi
"$bench" "${2:-9}"
