#!/usr/bin/env bash
# Pasting a 100,000-line EPD text into orvane: the time from cm_paste until the EPD
# list has indexed every record, and the longest frame of the main window meanwhile
# (the ORVANE_SCRIPT driver's "dump frames"); then the same text pasted again over the
# full list (the old rows are dropped first) and indexed again. Runs the program
# headless (the null window backend) unless DISPLAY is set.
# Lines printed: the paste's own frames, the frames until the list is loaded, the
# frames of the second paste and the frames until it is loaded again.
# Usage: bench/epd_paste_bench.sh BUILD_BIN_DIR [lines]   (default 100000 lines)
set -euo pipefail
bin="$(cd "${1:?usage: epd_paste_bench.sh BUILD_BIN_DIR [lines]}" && pwd)"
lines="${2:-100000}"
dir="$(mktemp -d /tmp/orvane_epd_paste.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
cp "$bin/orvane" "$bin/gui_data.zip" "$bin/bundle_config.dat" "$dir/"
# Positions of a few kinds with an id each: about 70 bytes a line.
awk -v n="$lines" 'BEGIN {
  split("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3|r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -|8/8/8/4k3/8/8/4K3/8 w - -|r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", f, "|")
  for (i = 0; i < n; i++) printf "%s bm e4; id \"pos %d\";\n", f[i % 4 + 1], i
}' > "$dir/big.epd"
# The list's status groups digits by three with blanks ("100 000").
grouped=$(echo "$lines" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\| \)/\1 \2\3/; ta')
cat > "$dir/script.txt" <<SCRIPT
wait_frames 5
clipboard_file big.epd
wait_frames 5
dump frames
cmd cm_paste
wait_frames 1
dump frames
wait_label "loading: 100% ($grouped)" 300
dump frames
cmd cm_paste
wait_frames 1
dump frames
wait_label "loading: 100% ($grouped)" 300
dump frames
quit
SCRIPT
(cd "$dir" && ORVANE_SCRIPT="$dir/script.txt" ./orvane) || echo "orvane ended with exit code $?"
echo "$(wc -l < "$dir/big.epd") lines, $(wc -c < "$dir/big.epd") bytes"
grep -E "script: (frames|[0-9]+: error)" "$dir/log/app.log" | tail -4
