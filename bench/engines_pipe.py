# Yardstick of engines_bench's line_splitter_through_a_pipe: the same 200 MB file
# read line by line through a pipe by Python's "for line in proc.stdout".
# Run engines_bench first (it writes the file).
import subprocess
import time

FILE = "/tmp/orvane_engines_bench_output.txt"
best = None
for _ in range(3):
    start = time.time()
    proc = subprocess.Popen(["/bin/cat", FILE], stdout=subprocess.PIPE)
    lines = 0
    size = 0
    for line in proc.stdout:
        lines += 1
        size += len(line)
    proc.wait()
    elapsed = time.time() - start
    best = elapsed if best is None else min(best, elapsed)
print("python for line in proc.stdout: %.1f MB/s (%d lines)" % (size / best / 1e6, lines))
