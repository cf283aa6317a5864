#!/bin/sh
# Runs one Windows program under Wine for ctest. Its output goes through a file:
# processes that Wine starts on the program's behalf (conhost for console children)
# inherit the program's output descriptors and can outlive it, and ctest would wait
# for them to close a pipe.
out=$(mktemp) || exit 1
/usr/lib/wine/wine64 "$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
rm -f "$out"
exit $status
