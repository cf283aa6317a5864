#!/bin/sh
# Makes the sound fixtures of the audio tests with Debian's sox, and the references
# sox decodes from them (raw signed 16-bit, little-endian, no dither). Run from this
# folder; the files are committed, so the tests need no sox.
set -e
sox -n -r 48000 -c 2 -b 24 tone_s24.wav synth 0.05 sine 1000 sine 217 vol 0.9
sox -n -r 22050 -c 1 -b 8 tone_u8.wav synth 0.05 sine 300
sox -n -r 32000 -c 2 -e float -b 32 tone_f32.wav synth 0.05 sine 500 sine 1500 vol 0.8
sox -n -r 8000 -c 1 -e ima-adpcm tone_ima_mono.wav synth 0.3 sine 440 vol 0.8
sox -n -r 8000 -c 2 -e ima-adpcm tone_ima_stereo.wav synth 0.3 sine 440 sine 700 vol 0.8
for f in tone_s24 tone_u8 tone_f32 tone_ima_mono tone_ima_stereo; do
    sox -D $f.wav -t raw -e signed -b 16 $f.s16
done
# A "LIST" chunk of odd size (with its pad byte) before the format and data chunks.
python3 - <<'PY'
import struct
data = struct.pack('<6h', 1000, -1000, 2000, -2000, 32767, -32768)
fmt = struct.pack('<HHIIHH', 1, 1, 8000, 16000, 2, 16)
body = b'WAVE' + b'LIST' + struct.pack('<I', 5) + b'INFO\x00' + b'\x00'
body += b'fmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(data)) + data
open('odd_list.wav', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY
# The compressed fixture and its decoded reference come from orvane-check itself: they
# pin the decoder's output, the same on both builds.
# orvane-check qvx-encode tone_u8.wav tone_u8.qvx --frame 128 --bits 6 --flags 55
# orvane-check wav-decode tone_u8.qvx tone_u8_qvx.f32 --format f32
