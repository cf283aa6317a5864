#!/usr/bin/env python3
"""A plain model of the sound-effect mixer and the player's music streams, written
from their rules and nothing else, to hold the C++ mixer to bit-exact output.

Takes the arguments of `orvane-check mix`:

    mix_model.py OUT --rate R --block B --frames F [--voices V] [--channels C]
                 [--load FILE:FLAGS:LOOPMODE:LOOPSTART]... [--play AT:FILE:VOLUME:PAN:PITCH]...
                 [--music FILE] [--stream FILE:VOLUME:KIND]... [--fade AT:STREAM:TARGET:FRAMES]...
                 [--music-off AT] [--exclude STREAM] [--music-gain G] [--music-file-gain G16]
                 [--effect-gain G] [--ceiling G]

and writes the same 16-bit output, then prints "frames played N". Music files and
stream files must be 16-bit stereo WAVE at the mixing rate (no resampling here). Covers what the player can reach: 16-bit and 4-bit
(IMA ADPCM) samples, mono and stereo, with and without a forward loop; voice ring,
command flush, the 32-voice limit, look-ahead and cross-fade, mono devices. WAVE
input must be 16-bit PCM with one or two channels.
"""
import math
import struct
import sys
import wave

STEP_TABLE = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66,
    73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408,
    449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
    2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
    32767]
MULT = [1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15]
INDEX = [-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8]
PAN = [int(math.sqrt(i / 4095) * 0xffffff + 0.5) for i in range(4096)]


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def to16(v):
    return ((v + 32768) & 0xffff) - 32768


def f32(x):
    return struct.unpack('<f', struct.pack('<f', float(x)))[0]


def round_away(x):
    return int(x + 0.5) if x >= 0 else -int(-x + 0.5)


class Adpcm:
    def __init__(self):
        self.pred, self.index, self.prev = 0, 0, 0

    def decode(self, v):
        self.prev = self.pred
        p = self.pred + ((MULT[v] * STEP_TABLE[self.index]) >> 3)
        self.pred = max(-32768, min(32767, p))
        self.index = max(0, min(88, self.index + INDEX[v]))

    def encode(self, x):
        step = STEP_TABLE[self.index]
        d = x - self.pred
        code = 8 if d < 0 else 0
        a = abs(d)
        if a >= step:
            code += 4
            a -= step
        if a >= step >> 1:
            code += 2
            a -= step >> 1
        if a >= step >> 2:
            code += 1
        self.decode(code)
        return code


class Sample:
    """A loaded sample: per-channel lists of frames (with the guard frame) or nibbles."""

    def __init__(self, path, flags, loop_mode, loop_start):
        with wave.open(path, 'rb') as w:
            assert w.getsampwidth() == 2 and w.getnchannels() in (1, 2)
            self.channels = w.getnchannels()
            self.rate = w.getframerate()
            raw = w.readframes(w.getnframes())
        vals = list(struct.unpack('<%dh' % (len(raw) // 2), raw))
        frames = len(vals) // self.channels
        ch = [vals[c::self.channels][:frames] for c in range(self.channels)]
        loop_end = frames if loop_mode else 0
        loop_start = max(0, min(loop_start, frames)) if loop_mode else 0
        if loop_start >= loop_end or frames == 0:
            loop_mode = 0
        assert loop_mode in (0, 1), 'the model unrolls no ping-pong loops'
        self.loop_mode, self.loop_start = loop_mode, loop_start
        if loop_mode:
            ch = [c[:loop_end] + [c[loop_start]] for c in ch]
            frames = loop_end
        elif frames > 0:
            n = min(frames, 16)
            step = -(0x10000 // n)
            for c in ch:
                gain = 0x10000
                for i in range(n):
                    gain += step
                    if i + 1 >= n:
                        gain = 0
                    c[frames - n + i] = trunc_div(c[frames - n + i] * gain, 65536)
            ch = [c + [0] for c in ch]
        self.frames = frames
        self.loop_end = loop_end if loop_mode else 0
        self.bits = 16
        self.data = ch
        if flags & 2:
            self.bits = 4
            self.nibbles = []
            for c in ch:
                st = Adpcm()
                self.nibbles.append([st.encode(x) for x in c[:frames]])


class Voice:
    def __init__(self):
        self.sample = None
        self.pos = self.frac = 0
        self.step = 1
        self.step_frac = 0
        self.volume = 0
        self.pan = 0
        self.end = 0
        self.dec = [Adpcm(), Adpcm()]
        self.volume_value = 0
        self.pitch = 0x10000
        self.playing = False

    def audible(self):
        return self.playing and self.volume_value > 0


def voice_end(s, v):
    return v.end if v.end else s.frames


def decode_range(s, v, a, b):
    for k in range(a, min(b, s.frames)):
        for c in range(s.channels):
            v.dec[c].decode(s.nibbles[c][k])


def render(n, buf, off, s, v):
    end = voice_end(s, v)
    if v.pos >= end:
        return
    stereo = s.channels == 2
    pan = 0x8000 if stereo else v.pan
    i = min(pan >> 12, 4095)
    left = (v.volume * PAN[4095 - i]) >> 24
    right = (v.volume * PAN[i]) >> 24
    loop = s.loop_mode != 0
    p, f = v.pos, v.frac
    for k in range(n):
        if not loop and p >= end:
            break
        if s.bits == 4:
            l = to16(v.dec[0].prev + (((v.dec[0].pred - v.dec[0].prev) * (f >> 1)) >> 15))
            r = to16(v.dec[1].prev + (((v.dec[1].pred - v.dec[1].prev) * (f >> 1)) >> 15)) if stereo else l
        else:
            d = s.data
            l = to16(d[0][p] + (((d[0][p + 1] - d[0][p]) * (f >> 1)) >> 15))
            r = to16(d[1][p] + (((d[1][p + 1] - d[1][p]) * (f >> 1)) >> 15)) if stereo else l
        gl = (left >> 8) + 1
        gr = gl if stereo else (right >> 8) + 1
        buf[off + 2 * k] += (l * gl) >> 16
        buf[off + 2 * k + 1] += (r * gr) >> 16
        cf = f + v.step_frac
        np_ = p + v.step + (cf >> 16)
        f = cf & 0xffff
        if loop and np_ >= end:
            over = np_ - end
            np_ = s.loop_start + over
            if np_ >= end:
                np_ = s.loop_start + over % (end - s.loop_start)
            if s.bits == 4:
                v.dec = [Adpcm(), Adpcm()]
                decode_range(s, v, 0, np_)
        elif s.bits == 4:
            decode_range(s, v, p, np_)
        p = np_
    v.pos, v.frac = p, f


def advance(n, s, v):
    if n <= 0 or v.pos >= voice_end(s, v):
        return
    old = v.pos
    cf = v.frac + n * v.step_frac
    p = v.pos + n * v.step + (cf >> 16)
    v.frac = cf & 0xffff
    if s.loop_mode:
        if p >= s.loop_end:
            over = p - s.loop_end
            p = s.loop_start + over
            if p >= s.loop_end:
                p = s.loop_start + over % (s.loop_end - s.loop_start)
    else:
        p = min(p, s.frames)
    v.pos = p
    if s.bits == 4:
        if p < old:
            v.dec = [Adpcm(), Adpcm()]
            old = 0
        decode_range(s, v, old, p)


class Mixer:
    def __init__(self, voices):
        self.rate = 44100
        self.period = 551
        self.overlap = [0] * (2 * self.period)
        self.voices = [Voice() for _ in range(voices)]
        self.audible = []
        self.silent = list(self.voices)
        self.commands = []

    def set_rate(self, rate):
        self.rate = rate
        self.period = rate // 204
        self.overlap = [0] * (2 * self.period)

    def move(self, v, was):
        if v.audible() != was:
            (self.audible if was else self.silent).remove(v)
            (self.silent if was else self.audible).append(v)

    def recompute(self, v):
        if v.sample:
            s16 = v.pitch * v.sample.rate // self.rate
            v.step, v.step_frac = s16 >> 16, s16 & 0xffff

    def flush(self):
        for v, op, arg in self.commands:
            was = v.audible()
            if op == 'sample':
                v.sample = arg
                self.recompute(v)
            elif op == 'volume':
                v.volume_value = v.volume = arg
            elif op == 'pan':
                v.pan = arg
            elif op == 'pitch':
                v.pitch = arg
                self.recompute(v)
            elif op == 'play':
                v.pos = v.frac = 0
                v.dec = [Adpcm(), Adpcm()]
                v.playing = True
                self.recompute(v)
            self.move(v, was)
        self.commands = []

    def mix(self, out, n):
        self.flush()
        if n < self.period:
            self.period = n // 2
            self.overlap = [0] * (2 * self.period)
        period = self.period
        order = sorted(self.audible, key=lambda v: (32 << 32) - v.volume_value)
        mixed, excess = order[:32], order[32:]
        buf = [0] * (2 * (n + period))
        for v in mixed:
            s = v.sample
            if not s:
                continue
            render(n, buf, 0, s, v)
            saved = (v.pos, v.frac, [Adpcm() for _ in range(2)])
            for a, b in zip(saved[2], v.dec):
                a.pred, a.index, a.prev = b.pred, b.index, b.prev
            render(period, buf, 2 * n, s, v)
            v.pos, v.frac, v.dec = saved
            if not s.loop_mode and v.pos >= voice_end(s, v) and v.playing:
                v.playing = False
                self.audible.remove(v)
                self.silent.append(v)
        if period > 0:
            d = 65536 // period
            for i in range(2 * period):
                w = 256 - (((i >> 1) * d) >> 8)
                buf[i] += (w * (self.overlap[i] - buf[i])) >> 8
                self.overlap[i] = buf[2 * n + i]
        for i in range(2 * n):
            out[i] += buf[i]
        for v in self.silent:
            if v.playing and v.sample:
                advance(n, v.sample, v)
        for v in excess:
            if v.playing and v.sample:
                advance(n, v.sample, v)
                if not v.sample.loop_mode and v.pos >= v.sample.frames:
                    v.playing = False
                    self.audible.remove(v)
                    self.silent.append(v)


def read_stereo(path, rate):
    with wave.open(path, 'rb') as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 2 and w.getframerate() == rate
        raw = w.readframes(w.getnframes())
    return list(struct.unpack('<%dh' % (len(raw) // 2), raw))


def scale16(sample, gain):
    x = f32(sample * gain)
    r = f32(x - 0.5) if x < 0 else f32(x + 0.5)
    if not r > -32768.0:
        return -32768
    if r >= 32767.0:
        return 32767
    return int(r)


class Stream:
    """A stream fed from a file in blocks of 256 frames, the last padded with silence."""

    def __init__(self, path, rate, volume, kind):
        vals = read_stereo(path, rate)
        pad = (-(len(vals) // 2)) % 256
        self.vals = vals + [0] * (2 * pad)
        self.pos = 0
        self.volume, self.kind = f32(volume), kind
        self.gain, self.target, self.step = 1.0, 1.0, 0.0

    def fade(self, target, frames):
        target = f32(target)
        self.target = target
        if frames <= 0 or target == self.gain:
            self.gain, self.step = target, 0.0
        else:
            self.step = f32(f32(target - self.gain) / frames)

    def read(self, n):
        k = min(n, (len(self.vals) - self.pos) // 2)
        out = self.vals[self.pos:self.pos + 2 * k]
        self.pos += 2 * k
        if self.step != 0.0:
            for i in range(k):
                out[2 * i] = scale16(out[2 * i], self.gain)
                out[2 * i + 1] = scale16(out[2 * i + 1], self.gain)
                if self.step != 0.0:
                    self.gain = f32(self.gain + self.step)
                    if (self.step > 0 and self.gain >= self.target) or (self.step < 0 and self.gain <= self.target):
                        self.gain, self.step = self.target, 0.0
        elif self.gain != 1.0:
            out = [scale16(x, self.gain) for x in out]
        return k, out


def main(argv):
    out_name = argv[0]
    opts = {'--voices': '4', '--channels': '2'}
    loads, plays, stream_args, fades = [], [], [], []
    i = 1
    while i < len(argv):
        if argv[i] == '--stream':
            name, vol, kind = argv[i + 1].rsplit(':', 2)
            stream_args.append((name, float(vol), int(kind)))
        elif argv[i] == '--fade':
            at, index, target, n = argv[i + 1].split(':')
            fades.append((int(at), int(index), float(target), int(n)))
        elif argv[i] == '--play':
            at, name, vol, pan, pitch = argv[i + 1].split(':')
            plays.append((int(at), name, float(vol), float(pan), float(pitch)))
        elif argv[i] == '--load':
            name, flags, mode, start = argv[i + 1].split(':')
            loads.append((name, int(flags), int(mode), int(start)))
        else:
            opts[argv[i]] = argv[i + 1]
        i += 2
    rate, block, frames = int(opts['--rate']), int(opts['--block']), int(opts['--frames'])
    channels = int(opts['--channels'])
    mixer = Mixer(int(opts['--voices']))
    mixer.set_rate(rate)
    cache = {}
    for name, flags, mode, start in loads:
        cache.setdefault(name, Sample(name, flags, mode, start))
    music = read_stereo(opts['--music'], rate) if '--music' in opts else None
    music_pos = 0
    music_file_gain = int(opts.get('--music-file-gain', '65536'))
    music_gain = f32(float(opts.get('--music-gain', '1')))
    effect_gain = f32(float(opts.get('--effect-gain', '1')))
    ceiling = f32(float(opts.get('--ceiling', '1')))
    music_off_at = int(opts.get('--music-off', '-1'))
    excluded = int(opts.get('--exclude', '-1'))
    streams = [Stream(name, rate, vol, kind) for name, vol, kind in stream_args]
    fades.sort(key=lambda f: f[0])
    music_on = True
    frames_played = 0
    next_voice = 0
    result = bytearray()
    pos = 0
    pending = list(plays)
    while pos < frames:
        while fades and fades[0][0] <= pos:
            _, index, target, n = fades.pop(0)
            streams[index].fade(target, n)
        if music_off_at >= 0 and music_off_at <= pos:
            music_on = False
        while pending and pending[0][0] <= pos:
            _, name, vol, pan, pitch = pending.pop(0)
            s = cache.setdefault(name, None) or Sample(name, 1, 0, 0)
            cache[name] = s
            v = mixer.voices[next_voice]
            mixer.commands += [(v, 'sample', s),
                               (v, 'volume', round_away(min(max(f32(vol), 0.0), 1.0) * 16777216.0)),
                               (v, 'pan', round_away(min(max(f32(pan), 0.0), 1.0) * 16711680.0)),
                               (v, 'pitch', round_away(min(max(f32(pitch), 0.0), 1024.0) * 65536.0)),
                               (v, 'play', None)]
            next_voice = (next_voice + 1) % len(mixer.voices)
        buf = [0] * (2 * block)
        mixer.mix(buf, block)
        if music is not None:
            if music_on:
                for k in range(2 * block):
                    buf[k] += (music[music_pos] * music_file_gain) >> 16
                    music_pos = (music_pos + 1) % len(music)
                frames_played += block
        else:
            counted = False
            for j, st in enumerate(streams):
                if not music_on and not (excluded >= 0 and j != excluded):
                    continue
                k, vals = st.read(block)
                g = f32(st.volume * (effect_gain if st.kind else music_gain))
                g = 0.0 if not g > 0 else min(g, ceiling)
                gi = int(g * 65536.0 + 0.5)
                for i, x in enumerate(vals):
                    buf[i] += (x * gi) >> 16
                if st.kind == 0 and k > 0 and not counted:
                    frames_played += k
                    counted = True
        for k in range(block):
            l, r = buf[2 * k], buf[2 * k + 1]
            vals = [trunc_div(l + r, 2)] if channels == 1 else [l, r]
            result += struct.pack('<%dh' % len(vals), *[max(-32768, min(32767, x)) for x in vals])
        pos += block
    with open(out_name, 'wb') as f:
        f.write(result)
    print('frames played %d' % frames_played)


if __name__ == '__main__':
    main(sys.argv[1:])
