#!/usr/bin/env bash
# Installs what the build needs on Debian 12. With --test it also installs what the
# tests need: the Windows cross compiler, Wine and the reference programs.
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

build_packages=(cmake ninja-build g++ ccache git googletest libgtest-dev libbenchmark-dev
                python3 libx11-dev libxext-dev libxrandr-dev libasound2-dev libfathom-dev fonts-noto-core fonts-noto-mono pgn-extract)
test_packages=(g++-mingw-w64-x86-64-posix wine wine64 stockfish toga2 glaurung ethereal-chess fairy-stockfish fairymax phalanx sjeng hoichess gnuchess polyglot xvfb xauth x11-apps x11-utils xdotool xclip openbox imagemagick
               gnuchess-book fonts-dejavu-core librsvg2-bin unzip)

packages=("${build_packages[@]}")
if [ "${1:-}" = "--test" ]; then packages+=("${test_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js and npm for the test references: a machine may already have a Node.js of
# its own (whose package conflicts with Debian's npm), so only a missing one is installed.
if [ "${1:-}" = "--test" ] && ! { command -v node && command -v npm; } >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# chessops (npm), the independent rules the engine host's game ends are checked against.
if [ "${1:-}" = "--test" ] && [ ! -f /opt/orvane-node/node_modules/chessops/package.json ]; then
  "${sudo_cmd[@]}" npm install --prefix /opt/orvane-node --no-audit --no-fund chessops@0.15.1 \
    || echo "chessops could not be installed: the tests that compare against it skip"
fi
