#!/usr/bin/env bash
# Yardsticks for doc_views_bench's pgn_list_load on the same generated PGN file:
# grep counting the games' Event tags, and pgn-extract reading every game with its
# moves (/usr/games/pgn-extract, Debian package pgn-extract). Run doc_views_bench
# first: it writes the file.
# Usage: bench/doc_views_yardstick.sh [FILE]   (default $TMPDIR/orvane_doc_views_1m.pgn)
set -euo pipefail
file="${1:-${TMPDIR:-/tmp}/orvane_doc_views_1m.pgn}"
[ -f "$file" ] || { echo "no $file: run doc_views_bench first" >&2; exit 1; }
extract=$(command -v pgn-extract || echo /usr/games/pgn-extract)
echo "$(wc -c < "$file") bytes"
t0=$(date +%s.%N)
games=$(grep -c '^\[Event ' "$file")
t1=$(date +%s.%N)
echo "grep -c: $games games in $(echo "($t1 - $t0) * 1000" | bc) ms"
if [ -x "$extract" ]; then
  # Wall time and processor time (user + system, which a busy machine does not inflate).
  TIMEFORMAT='%R %U %S'
  read -r real user sys < <({ time "$extract" -s -7 -C -N -V "$file" -o /dev/null 2>/dev/null; } 2>&1)
  echo "pgn-extract -s -7 -C -N -V: $(echo "$real * 1000 / 1" | bc) ms, $(echo "($user + $sys) * 1000 / 1" | bc) ms of processor time"
else
  echo "pgn-extract not installed"
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
