#!/bin/bash
# Long runs of real engines through the engine host, for time losses and host overhead.
#
#   bench/host_timing_runs.sh BUILD OUT RUN CONCURRENCY GAMES
#
#   RUN sf-fast   stockfish against itself (Threads 1, Hash 16) at 0.2 s + 2 ms through
#                 orvane-check match (--swap, openings of 8 plies); counts losses on time
#       sf-slow   the same at 2 s + 20 ms
#       velkor    Velkor against stockfish at 1 s + 0.01 s, margin 50 ms, as a round robin
#                 through orvane-check tournament --cores CONCURRENCY, both engines behind
#                 bench/time_relay.py; bench/host_timing.py then classifies each loss on
#                 time (the host's fault only when the engine, seen at its end of the pipe,
#                 answered within its go's allowance plus the margin) and gives the host's
#                 overhead per move (one relay reading bestmove to the other reading go)
#   RELAY=1 puts the stockfish runs behind the relays too (the relays add a little to
#   every engine's time as the host sees it). Prefix with taskset to keep cores free.
#   Output: OUT/RUN/ with the PGN, the driver's output, the relay logs, the processor
#   stalls seen during the run (stalls.txt) and summary.txt.
set -u
if [ $# -ne 5 ]; then
    sed -n '2,18p' "$0"
    exit 2
fi
BUILD=$(cd "$1" && pwd)
OUT=$2
RUN=$3
CONCURRENCY=$4
GAMES=$5
HERE=$(cd "$(dirname "$0")" && pwd)
CHECK="$BUILD/bin/orvane-check"
STOCKFISH=/usr/games/stockfish
VELKOR="$BUILD/bin/velkor-avx2"
grep -q avx2 /proc/cpuinfo || VELKOR="$BUILD/bin/velkor-sse42"

DIR="$OUT/$RUN"
rm -rf "$DIR"
mkdir -p "$DIR/relays"
DIR=$(cd "$DIR" && pwd)

# 24 common openings of 8 plies, each played twice with colours swapped.
while read -r line; do
    printf '[Event "?"]\n[Result "*"]\n\n%s\n\n' "$line"
done > "$DIR/openings.pgn" <<'EOF'
1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 *
1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. c3 Nf6 *
1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 *
1. e4 c5 2. Nf3 Nc6 3. d4 cxd4 4. Nxd4 g6 *
1. e4 c5 2. Nc3 Nc6 3. g3 g6 4. Bg2 Bg7 *
1. e4 e6 2. d4 d5 3. Nc3 Nf6 4. Bg5 Be7 *
1. e4 e6 2. d4 d5 3. e5 c5 4. c3 Nc6 *
1. e4 c6 2. d4 d5 3. Nc3 dxe4 4. Nxe4 Bf5 *
1. e4 c6 2. d4 d5 3. e5 Bf5 4. Nf3 e6 *
1. e4 d6 2. d4 Nf6 3. Nc3 g6 4. Be2 Bg7 *
1. e4 d5 2. exd5 Qxd5 3. Nc3 Qa5 4. d4 Nf6 *
1. e4 e5 2. Nf3 Nf6 3. Nxe5 d6 4. Nf3 Nxe4 *
1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 *
1. d4 d5 2. c4 c6 3. Nf3 Nf6 4. Nc3 dxc4 *
1. d4 d5 2. c4 dxc4 3. Nf3 Nf6 4. e3 e6 *
1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 4. e3 O-O *
1. d4 Nf6 2. c4 g6 3. Nc3 Bg7 4. e4 d6 *
1. d4 Nf6 2. c4 g6 3. Nc3 d5 4. cxd5 Nxd5 *
1. d4 Nf6 2. c4 e6 3. Nf3 b6 4. g3 Ba6 *
1. d4 Nf6 2. c4 c5 3. d5 e6 4. Nc3 exd5 *
1. d4 f5 2. g3 Nf6 3. Bg2 g6 4. Nf3 Bg7 *
1. c4 e5 2. Nc3 Nf6 3. g3 d5 4. cxd5 Nxd5 *
1. c4 c5 2. Nf3 Nf6 3. Nc3 Nc6 4. g3 g6 *
1. Nf3 d5 2. g3 Nf6 3. Bg2 c6 4. O-O Bg4 *
EOF

relay() { echo "$(command -v python3) $HERE/time_relay.py $DIR/relays $1"; }

# Processor stalls during the run (see processor_stalls.py): a stall on a busy
# virtual machine costs the engine on move its time, whatever runs it.
python3 "$HERE/processor_stalls.py" --out "$DIR/stalls.txt" &
stalls_pid=$!

start=$(date +%s.%N)
case "$RUN" in
sf-fast | sf-slow)
    tc=0.2+0.002
    [ "$RUN" = sf-slow ] && tc=2+0.02
    engine=$STOCKFISH
    [ "${RELAY:-0}" = 1 ] && engine=$(relay $STOCKFISH)
    "$CHECK" match --white "$engine" --white-name Stockfish --white-option Threads=1 --white-option Hash=16 \
        --black "$engine" --black-name Stockfish --black-option Threads=1 --black-option Hash=16 \
        --tc "$tc" --margin 50 --games "$GAMES" --swap --concurrency "$CONCURRENCY" \
        --openings "$DIR/openings.pgn" --plies 8 --pgn "$DIR/games.pgn" > "$DIR/output.txt" 2> "$DIR/stderr.txt"
    status=$?
    ;;
velkor)
    mkdir -p "$DIR/config"
    py=$(command -v python3)
    cat > "$DIR/config/engines.json" <<EOF
[{"name":"Velkor","protocol":"uci","command":"$py","arguments":["$HERE/time_relay.py","$DIR/relays","$VELKOR"],
  "options":[{"name":"Hash","value":16},{"name":"Threads","value":1}]},
 {"name":"Stockfish","protocol":"uci","command":"$py","arguments":["$HERE/time_relay.py","$DIR/relays","$STOCKFISH"],
  "options":[{"name":"Hash","value":16},{"name":"Threads","value":1}]}]
EOF
    "$CHECK" deflate --format gzip --level 1 "$DIR/config/engines.json" "$DIR/config/engines.json.gz" > /dev/null
    echo '{"active_set":0,"time_control":[{"time_control":[{"moves":0,"base":1,"increment":0.01}],"margin_ms":50}]}' \
        > "$DIR/config/time_control.json"
    echo "{\"active_set\":0,\"books\":[{\"filename\":\"$DIR/openings.pgn\",\"max_plies\":8}]}" > "$DIR/config/book.json"
    echo '{"engine_load_timeout_sec":30}' > "$DIR/config/general.json"
    echo "{\"event\":\"host timing\",\"file\":\"$DIR/t\",\"type\":\"round_robin\",\"cycles\":$GAMES,\"tc_set\":[0,0],\"book_set\":0,\"participants\":[\"Velkor\",\"Stockfish\"]}" \
        > "$DIR/settings.json"
    (cd "$DIR" && "$CHECK" tournament --config "$DIR/config" --cores "$CONCURRENCY" "$DIR/settings.json" \
        > "$DIR/output.txt" 2> "$DIR/stderr.txt")
    status=$?
    cp "$DIR/t.pgn" "$DIR/games.pgn" 2> /dev/null
    ;;
*)
    echo "unknown run $RUN"
    exit 2
    ;;
esac
end=$(date +%s.%N)
kill "$stalls_pid"
wait "$stalls_pid" 2> /dev/null

{
    echo "run $RUN, concurrency $CONCURRENCY, games asked $GAMES, exit $status"
    printf 'wall time %.0f s; load at the end: %s\n' "$(echo "$end - $start" | bc)" "$(uptime | sed 's/.*load/load/')"
    echo "games in the PGN: $(grep -c '^\[Event ' "$DIR/games.pgn" 2> /dev/null || echo 0)"
    echo "results: $(grep -h '^\[Result ' "$DIR/games.pgn" | sort | uniq -c | tr -s ' \n' ' ')"
    echo "losses on time: $(grep -c 'Termination ".* forfeits on time"' "$DIR/games.pgn")"
    grep -h '^\[Termination ' "$DIR/games.pgn" | sort | uniq -c | sort -rn
    echo "processor stalls over 30 ms (times in $DIR/stalls.txt): $(tail -1 "$DIR/stalls.txt")"
    [ -s "$DIR/stderr.txt" ] && { echo "stderr (first lines):"; head -5 "$DIR/stderr.txt"; }
    if ls "$DIR/relays" | grep -q relay-; then
        python3 "$HERE/host_timing.py" "$DIR/relays" --pgn "$DIR/games.pgn" --margin 50
    fi
} | tee "$DIR/summary.txt"
