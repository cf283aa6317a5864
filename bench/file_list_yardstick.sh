#!/usr/bin/env bash
# The yardstick of file_list_bench: `ls -l` of the same folder of 20,000 files with a
# warm cache, its output thrown away; the mean of 20 runs after one warm-up, in wall
# time and in processor time.
# Usage: bench/file_list_yardstick.sh [folder]  (default: the benchmark's folder, which
# file_list_bench fills on its first run)
set -euo pipefail
dir="${1:-${ORVANE_FILE_LIST_BENCH_DIR:-/tmp/orvane_file_list_bench}}"
[ -d "$dir" ] || { echo "$dir missing: run file_list_bench first"; exit 1; }
echo "$(ls "$dir" | wc -l) entries in $dir"
# Wall time and processor time (user + system, which a busy machine does not inflate).
TIMEFORMAT='%R %U %S'
for locale in C "${LANG:-C.UTF-8}"; do
  LC_ALL=$locale ls -l "$dir" >/dev/null
  read -r real user sys < <({ time for _ in $(seq 20); do LC_ALL=$locale ls -l "$dir" >/dev/null; done; } 2>&1)
  echo "ls -l (LC_ALL=$locale): $(echo "$real * 50000 / 1" | bc) us a run, $(echo "($user + $sys) * 50000 / 1" | bc) us of processor time"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
