#!/usr/bin/env bash
# Installs what the build needs, builds the Linux programs and starts orvane.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/linux
if [ -x build/linux/bin/orvane ]; then
  cd build/linux/bin && exec ./orvane "$@"
fi
echo "orvane itself is not built yet; the libraries, orvane-check and the Velkor engine are:"
ls build/linux/bin
