#!/usr/bin/env bash
# The kit at work in one command: builds it, makes a small BBS in a scratch
# directory, mails the survey answers of the last week to the sysop with
# velmot and lists the sysop's mailbox with korval.
#
# The sample survey table was filled out around 15 March 2026, so both
# programs run with that date (faketime) and the demo always shows mail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
gen=()
if [ ! -f build/CMakeCache.txt ] && command -v ninja >/dev/null; then gen=(-G Ninja); fi
cmake -S . -B build "${gen[@]}" >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

demo_date="2026-03-15 10:00:00"
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-demo-XXXXXX")
build/bin/make_sample_bbs samples/bbs.txt "$work"
cp samples/SURVEY.DBF samples/SURVEY.MSK "$work"
cd "$work"

echo "== A sample BBS in $work, today being $demo_date"
echo "== velmot 7 MARA_LIND SURVEY.MSK SURVEY.DBF"
echo "   (mails the surveys dated within 7 days of today to the sysop, Mara Lind)"
faketime "$demo_date" "$root/build/bin/velmot" 7 MARA_LIND SURVEY.MSK SURVEY.DBF
echo
echo "== korval R Mara Lind   (the sysop's mailbox)"
faketime "$demo_date" "$root/build/bin/korval" R Mara Lind
echo
echo "== The files are left in $work"
