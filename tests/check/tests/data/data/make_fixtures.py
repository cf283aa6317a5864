#!/usr/bin/env python3
# Writes the data-verify fixtures of this folder: data_bad.zip, one fault per member,
# and bundle_bad.dat, a default configuration with unsafe and broken members. Run it
# from this folder after changing a fault; the outputs are committed.
import gzip
import struct
import zipfile

FIXED = (1980, 1, 1, 0, 0, 0)


def add(z, name, data, method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, FIXED)
    info.compress_type = method
    z.writestr(info, data)


def wave(riff_extra=0, fmt_tag=1, frames=100):
    data = struct.pack('<%dh' % frames, *([0] * frames))
    fmt = struct.pack('<HHIIHH', fmt_tag, 1, 44100, 88200, 2, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body) + riff_extra) + body


OUTLINE_ONLY = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">'
                '<path fill="#000" d="M20 20H80V80H20ZM30 30V70H70V30Z"/></svg>')
WITH_TEXT = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">'
             '<path d="M20 20H80V80H20Z"/><text x="10" y="10">Q</text></svg>')
WIDE = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100">'
        '<path d="M20 20H80V80H20Z"/></svg>')

with zipfile.ZipFile('data_bad.zip', 'w') as z:
    add(z, 'pieces/meridian/wk.svg', OUTLINE_ONLY)
    add(z, 'pieces/meridian/wq.svg', WITH_TEXT)
    add(z, 'pieces/meridian/wr.svg', WIDE)
    add(z, 'theme_board/nameless.json5', '{\n    "light": 0xFF000000\n}\n')
    add(z, 'theme_board/extra.json5', '{\n    "name": "extra",\n    "border": 0xFF000000\n}\n')
    add(z, 'theme_ui/grey.json5', '{\n    "name": "grey",\n    "background": 0xFF777777\n}\n')
    add(z, 'lang/broken.txt', '"__id" = "Broken";\n12 = "twelve";\n')
    add(z, 'lang/noid.txt', '"Ok" = "Ok";\n')
    add(z, 'sounds/move.wav', wave(riff_extra=4))
    add(z, 'sounds/capture.wav', wave(fmt_tag=3))
    add(z, 'help/help.txt', 'first line\r\nsecond line\r\n')
    add(z, 'eco_codes/eco_codes.pgn', '[ECO "A00"]\n\n1. g4 *\n')
    add(z, 'fonts/notosans/NotoSans-Regular.ttf', b'\0\1\0\0 not a font')
    add(z, 'readme.txt', 'not read by the program\n')
    add(z, 'help/corrupt.txt', 'hello corrupt', zipfile.ZIP_STORED)
with open('data_bad.zip', 'rb') as f:
    raw = f.read()
# A stored member whose bytes no longer match its CRC-32.
with open('data_bad.zip', 'wb') as f:
    f.write(raw.replace(b'hello corrupt', b'hello corrupT', 1))

engines = b'[{"name": "Other", "command": "other", "protocol": "xboard"}]'
with zipfile.ZipFile('bundle_bad.dat', 'w') as z:
    add(z, 'config/../evil.json', '{}')
    add(z, '/etc/evil.json', '{}')
    add(z, 'config/sub/deep.json', '{}')
    add(z, 'config/broken.json', '{"a": ')
    add(z, 'config/engines.json.gz', gzip.compress(engines, mtime=0), zipfile.ZIP_STORED)
