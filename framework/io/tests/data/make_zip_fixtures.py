#!/usr/bin/env python3
"""Writes the zip fixtures of the io tests with Python's zipfile and Info-ZIP's zip.
Run once from this folder; the files are committed."""
import io
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

text = b"".join(b"line %d of the member text, knight to f3\n" % i for i in range(400))

class unseekable(io.RawIOBase):
    """A write-only file without tell/seek, so zipfile writes data descriptors."""
    def __init__(self, f):
        self.f = f
    def writable(self):
        return True
    def write(self, b):
        return self.f.write(b)

def python_archive(name, comment=b"", streaming=False):
    f = open(name, "wb")
    target = unseekable(f) if streaming else f
    with zipfile.ZipFile(target, "w") as z:
        z.writestr(zipfile.ZipInfo("fonts/"), b"")
        z.writestr("fonts/readme.txt", b"stored text\n", compress_type=zipfile.ZIP_STORED)
        z.writestr("help/manual.txt", text, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("empty.txt", b"", compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("Case.txt", b"upper\n", compress_type=zipfile.ZIP_STORED)
        z.comment = comment
    f.close()

python_archive("py_plain.zip")
python_archive("py_descriptors.zip", streaming=True)
python_archive("py_comment.zip", comment=b"c" * 65535)

# Zip64 records everywhere: the limits lowered so that zipfile writes the zip64 end
# record, its locator, all-ones fields and zip64 extra fields.
saved = (zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT)
zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 10, 1
with zipfile.ZipFile("py_zip64.zip", "w", allowZip64=True) as z:
    z.writestr("a.txt", b"zip64 member a\n" * 20, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("b.txt", b"zip64 member b\n", compress_type=zipfile.ZIP_STORED)
zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved

# Info-ZIP: deflated and stored members, encrypted with a password, streamed (data
# descriptors) from standard input.
work = tempfile.mkdtemp()
try:
    with open(os.path.join(work, "manual.txt"), "wb") as f:
        f.write(text)
    with open(os.path.join(work, "tiny.txt"), "wb") as f:
        f.write(b"abc\n")
    here = os.getcwd()
    def zip_tool(out, *args, stdin=None):
        path = os.path.join(here, out)
        if os.path.exists(path):
            os.remove(path)
        subprocess.run(["zip", "-q", "-X"] + list(args) + [path] + (["-"] if stdin is not None else ["manual.txt", "tiny.txt"]),
                       cwd=work, input=stdin, check=True)
    zip_tool("infozip_plain.zip")
    zip_tool("infozip_secret.zip", "-P", "orvane pass")
    zip_tool("infozip_secret_stored.zip", "-0", "-P", "pw")
    zip_tool("infozip_stream.zip", "-P", "pw", stdin=text)
finally:
    shutil.rmtree(work)

# Hand-made: the same name twice (the later entry wins) and a member of method 12.
def member(name, data, method=0):
    crc = zlib.crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, method, 0, 0, crc, len(data), len(data), len(name), 0) + name + data
    central = lambda offset: struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, method, 0, 0, crc, len(data), len(data),
                                         len(name), 0, 0, 0, 0, 0, offset) + name
    return local, central

body, directory = b"", b""
for name, data, method in ((b"twice.txt", b"first\n", 0), (b"twice.txt", b"second\n", 0), (b"bzip2.bin", b"xx", 12)):
    local, central = member(name, data, method)
    directory += central(len(body))
    body += local
end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 3, 3, len(directory), len(body), 0)
with open("hand_made.zip", "wb") as f:
    f.write(body + directory + end)

# An end record announcing zip64 (offset all ones) without a locator before it.
with open("zip64_no_locator.zip", "wb") as f:
    f.write(body + directory + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 3, 3, len(directory), 0xFFFFFFFF, 0))

with open("zip_text.txt", "wb") as f:
    f.write(text)
