#!/usr/bin/env bash
# Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/
# from the sample board and tables, using the programs of a normal build.
#   bash fuzz/make_seeds.sh [BUILD-DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build}")/bin
out=fuzz/corpus
sep=$'\n@@@@part@@@@\n'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seed() {  # seed TARGET NAME PART...: the parts joined by the separator
  local target=$1 name=$2; shift 2
  mkdir -p "$out/$target"
  local first=1
  : >"$out/$target/$name"
  for part in "$@"; do
    [ $first -eq 1 ] || printf '%s' "$sep" >>"$out/$target/$name"
    cat "$part" >>"$out/$target/$name"
    first=0
  done
}
text() { printf '%s' "$2" >"$work/$1"; echo "$work/$1"; }

# A board with mail: two messages on subboard A (one a long line of runs and
# blanks), one in a mailbox, one reply line.
bbs=$work/bbs
mkdir -p "$bbs"
"$bin/make_sample_bbs" samples/bbs.txt "$bbs" >/dev/null
(cd "$bbs" &&
  printf 'Hello all.\n\n    Indented line.\nRuns: aaaaaaaaaa-----------==========\n' |
    faketime '2026-03-15 10:30:00' "$bin/korval" S A -f Tomas Brandt -s Welcome >/dev/null 2>&1 &&
  printf 'Second message\n' |
    faketime '2026-03-16 11:00:00' "$bin/korval" S A -s Again >/dev/null 2>&1 &&
  printf 'For the sysop only.\n\xb0\xb1\xb2 box \xc9\xcd\xbb\n' |
    faketime '2026-03-16 12:00:00' "$bin/korval" S Mara Lind -f Ilse Vogt -s Private >/dev/null 2>&1)
files=("$bbs/CONFIG.BBS" "$bbs/SYSTEM.BBS" "$bbs/USER.BBS" "$bbs/INDEX.BBS" "$bbs/MESSAGE.BBS")
empty=$(text empty "")

seed bbs_files board "${files[@]}" "$(text names $'MARA LIND\nPAVEL KRUG\nNOBODY\nTOMAS BRANDTX')"
seed korval_read subboard "${files[@]}" "$(text a A)"
seed bbscheck board "$bbs/MESSAGE.BBS" "$bbs/INDEX.BBS" "$bbs/USER.BBS"
seed korval_read mailbox "${files[@]}" "$(text mara 'Mara Lind')"
seed korval_send subboard "${files[@]}" "$(text b B)" "$(text tomas 'Tomas Brandt')" \
  "$(text msg $'A new message.\n\n        spaced     out\nxxxxxxxxxxxxxxxxxxxxxxxx\n')"
seed korval_send mailbox "${files[@]}" "$(text oskar 'Oskar Weil')" "$(text nele 'Nele Sand')" \
  "$(text msg2 $'Line one\nLine two without end')"
# An empty board: no message yet.
mkdir -p "$work/fresh"
"$bin/make_sample_bbs" samples/bbs.txt "$work/fresh" >/dev/null
seed korval_send fresh "$work/fresh/CONFIG.BBS" "$work/fresh/SYSTEM.BBS" "$work/fresh/USER.BBS" \
  "$work/fresh/INDEX.BBS" "$work/fresh/MESSAGE.BBS" "$(text a A)" "$empty" "$(text hi $'Hi\n')"

# Tables: the first byte of a dbf_table input chooses settings and changes.
for choice in 00 0f; do
  printf "\\x$choice" >"$work/choice"
  cat "$work/choice" samples/SURVEY.DBF >"$work/table"
  seed dbf_table "survey_$choice" "$work/table"
done
python3 fuzz/later_table_seeds.py "$out/dbf_table"
seed survey_table survey samples/SURVEY.DBF

# Indexes built by tabidx over the sample table, keyed by its first fields
# (the key index_file makes). The first byte of the table part chooses the
# settings and the changes.
cp samples/SURVEY.DBF "$work/S.DBF"
"$bin/tabidx" build "$work/S.DBF" "$work/NAME.IND" NAME >/dev/null
"$bin/tabidx" build "$work/S.DBF" "$work/BOTH.IND" NAME DATE >/dev/null
index_seed() {  # index_seed NAME CHOICE INDEX KEYS
  printf "\\x$2" >"$work/choice"
  cat "$work/choice" samples/SURVEY.DBF >"$work/itable"
  seed index_file "$1" "$work/itable" "$3" "$(text keys "$4")"
}
index_seed name 00 "$work/NAME.IND" $'TOMAS\nOSKAR WEIL\nA\nZZZ'
index_seed name_hidden_changed 0d "$work/NAME.IND" $'NELE\nILSE'
index_seed both_two_orders_rebuilt 5e "$work/BOTH.IND" $'TOMAS BRANDT             20260316\nP'

seed mask_merge survey samples/SURVEY.MSK "$(text f1 'TOMAS BRANDT        ')" "$(text f2 20260220)" \
  "$(text f3 'General   ')" "$(text f4 ' 9')" "$(text f5 T)" "$(text f6 'A fine board.')"
seed mask_merge markers "$(text m $'%N%D%1%01%001 %1a %x\n% %%ab %12\n')" "$(text n NAME)" \
  "$(text d 19891009)" "$(text v 'VALUE')"

seed line_codec plain "$(text l1 'Hello, world.')"
seed line_codec blanks "$(text l2 '  a b c   d      e')"
seed line_codec runs "$(text l3 'aaaaaaaaaaaaa-------------bbbb')"
seed line_codec high "$(text l4 $'\xb0\xb0\xb0\xb0 \xc9\xcd\xbb x')"

for d in '3/15/89' '12-31' '2 29 88' '1/1/00' '13/1/88'; do
  printf '\x10\x00\x00\x00%s' "$d" >"$work/date"
  seed mail_date "$(echo "$d" | tr '/ ' '-_')" "$work/date"
done

seed mail_options send "$(text o1 $'S\nAbe\nTollo\n-f\nRita\nVanek\n-s\nHello\n-n\ntext.txt')"
seed mail_options read "$(text o2 $'R\nA\n-l\n7\n-m')"
seed mail_options window "$(text o3 $'r\nb\n-b\n3/1/26\n-e\n3/31/26\n-n\nmarch.txt\n-p\nC:\\BBS\n/wForwarded')"
# Memo files of the three kinds: the kind byte, the block (little-endian),
# the file.
memo_seed() {  # memo_seed NAME KIND BLOCK PYTHON-EXPRESSION-OF-THE-FILE
  mkdir -p "$out/memo_file"
  python3 -c "import struct,sys; sys.stdout.buffer.write(bytes([$2]) + struct.pack('<I', $3) + ($4))" \
    >"$out/memo_file/$1"
}
memo_seed dbt3 0 1 "bytes(512) + b'text of a memo\r\nline two' + b'\x1a\x1a' + bytes(100)"
memo_seed dbt4 1 1 "bytes(16) + b'\x03' + bytes(3) + struct.pack('<H', 512) + bytes(490) + b'\xff\xff\x08\x00' + struct.pack('<I', 13) + b'hello'"
memo_seed fpt 2 8 "struct.pack('>I', 9) + bytes(2) + struct.pack('>H', 64) + bytes(504) + struct.pack('>II', 1, 7) + b'foxtext'"
memo_seed fpt_picture 2 8 "struct.pack('>I', 9) + bytes(2) + struct.pack('>H', 64) + bytes(504) + struct.pack('>II', 0, 3) + b'pic'"

ls "$out" | while read -r t; do echo "$t: $(ls "$out/$t" | wc -l) seeds"; done
