#!/bin/sh
# Times sox on the work of bench/audio_bench.cpp: decoding 10 minutes of 24-bit stereo
# at 48 kHz to 16-bit, and resampling 10 minutes of 48 kHz stereo to 44.1 kHz at the
# quick (-q) and medium (-m) qualities. Files go to ${ORVANE_AUDIO_BENCH:-/tmp/audio-bench}.
set -e
dir=${ORVANE_AUDIO_BENCH:-/tmp/audio-bench}
mkdir -p "$dir"
sox -n -r 48000 -c 2 -b 24 "$dir/s24.wav" synth 600 sine 440 sine 660 vol 0.5
sox -n -r 48000 -c 2 -b 16 "$dir/s16.wav" synth 600 sine 440 sine 660 vol 0.5
bytes=$(stat -c %s "$dir/s24.wav")
t() { start=$(date +%s.%N); "$@"; end=$(date +%s.%N); echo "$end - $start" | bc; }
s=$(t sox "$dir/s24.wav" -t raw -e signed -b 16 "$dir/out.raw")
echo "sox decode 24-bit to 16-bit: $s s, $(echo "$bytes / $s / 1048576" | bc) MB/s"
s=$(t sox "$dir/s16.wav" "$dir/q.wav" rate -q 44100)
echo "sox rate -q 44100: $s s, $(echo "600 / $s" | bc) x real time"
s=$(t sox "$dir/s16.wav" "$dir/m.wav" rate -m 44100)
echo "sox rate -m 44100: $s s, $(echo "600 / $s" | bc) x real time"
rm -f "$dir/out.raw" "$dir/q.wav" "$dir/m.wav"
