#!/usr/bin/env python3
"""Measures gui_data.zip against outside references.

    compare_archive.py ARCHIVE ORVANE_CHECK [REPEAT]

Size: the archive against Info-ZIP's "zip -9 -X" of the same files (extracted to a
scratch folder; no folder entries, as our archive has none). Speed: reading every
member REPEAT times through the virtual file system ("orvane-check data-read", its
own timing) against Python's zipfile reading them from the same archive (timed inside
Python). Both sides leave out the start of their process.
"""
import os
import subprocess
import sys
import tempfile
import time
import zipfile


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    archive, check = sys.argv[1], sys.argv[2]
    repeat = int(sys.argv[3]) if len(sys.argv) == 4 else 20
    ours = os.path.getsize(archive)
    with tempfile.TemporaryDirectory() as scratch:
        with zipfile.ZipFile(archive) as z:
            z.extractall(scratch)
            names = sorted(z.namelist())
        reference = os.path.join(scratch, 'reference.zip')
        subprocess.run(['zip', '-q', '-9', '-X', reference] + names, cwd=scratch, check=True)
        info_zip = os.path.getsize(reference)
    print('size: ours %d bytes, zip -9 -X %d bytes, ratio %.4f' % (ours, info_zip, ours / info_zip))

    with zipfile.ZipFile(archive) as z:
        members = z.namelist()
        start = time.perf_counter()
        total = 0
        for _ in range(repeat):
            for name in members:
                total += len(z.read(name))
        python_seconds = time.perf_counter() - start
    out = subprocess.run([check, 'data-read', archive, '--repeat', str(repeat)], check=True,
                         capture_output=True, text=True).stdout.split()
    ours_seconds = float(out[out.index('seconds') + 1])
    print('read %d x %d members (%d bytes): vfs %.3f s, python zipfile %.3f s, python / vfs %.2f'
          % (repeat, len(members), total, ours_seconds, python_seconds, python_seconds / ours_seconds))


if __name__ == '__main__':
    main()
