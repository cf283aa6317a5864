#!/usr/bin/env bash
# Perft speed of both engine builds from the start position to depth 6, every leaf
# made and unmade, beside stockfish's "go perft 6" (which counts the last ply in
# bulk) on the same machine.
# Usage: bench/velkor_perft.sh [build folder]   (default: build/linux)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/linux}/bin"
depth=6

for build in velkor-avx2 velkor-sse42; do
  if [ ! -x "$bin/$build" ]; then echo "$bin/$build not built"; exit 1; fi
  line=$(printf 'perft %d\nquit\n' "$depth" | "$bin/$build" | grep "^Perft $depth")
  nodes=$(echo "$line" | sed 's/.*Nodes = \([0-9]*\).*/\1/')
  ms=$(echo "$line" | sed 's/.*time : \([0-9]*\) ms.*/\1/')
  [ "$ms" -gt 0 ] || ms=1
  echo "$build: perft $depth = $nodes nodes in $ms ms, $((nodes / ms / 1000)) M nodes/s"
done

if [ -x /usr/games/stockfish ]; then
  start=$(date +%s%N)
  nodes=$(printf 'go perft %d\nquit\n' "$depth" | /usr/games/stockfish | sed -n 's/^Nodes searched: //p')
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ "$ms" -gt 0 ] || ms=1
  echo "stockfish: go perft $depth = $nodes nodes in $ms ms (with start-up), $((nodes / ms / 1000)) M nodes/s"
else
  echo "stockfish not installed: no comparison"
fi
