#!/usr/bin/env bash
# Runs the built message-base benchmark and prints its ratios. Builds
# nothing: pass the build directory (default: build).
set -euo pipefail
build="${1:-build}"
bench="$build/bin/mail_bench"
if [ ! -x "$bench" ]; then
  echo "no $bench: build the mail_bench target first" >&2
  exit 1
fi
"$bench" "${2:-10000}"
