#!/usr/bin/env bash
# Installs what the build needs on Debian 12. With --test it also installs what the
# tests need: the Windows cross compiler, Wine and the reference programs. With --test
# or --windows it also fetches Debian's Fathom source (the Syzygy probing code the Linux
# build links as libfathom), which the Windows build compiles.
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

build_packages=(cmake ninja-build g++ lld ccache git googletest libgtest-dev libbenchmark-dev
                python3 libx11-dev libxext-dev libxrandr-dev libasound2-dev libfathom-dev fonts-noto-core fonts-noto-mono pgn-extract)
test_packages=(g++-mingw-w64-x86-64-posix wine wine64 stockfish toga2 glaurung ethereal-chess fairy-stockfish fairymax phalanx sjeng hoichess gnuchess polyglot xvfb xauth x11-apps x11-utils xdotool xclip openbox imagemagick
               dpkg-dev gnuchess-book fonts-dejavu-core librsvg2-bin unzip)

packages=("${build_packages[@]}")
if [ "${1:-}" = "--test" ]; then packages+=("${test_packages[@]}"); fi
if [ "${1:-}" = "--windows" ]; then packages+=(g++-mingw-w64-x86-64-posix dpkg-dev); fi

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

# Debian's Fathom source for the Windows build, unpacked with Debian's patches applied
# outside the checkout (ORVANE_FATHOM_DIR, /opt/orvane-fathom by default; the Windows
# configure step looks there). apt is pointed, for these calls only, at a private list
# holding the deb-src form of the machine's Debian entries, so the machine's own apt
# state is left alone.
fetch_fathom() {
  local dest=${ORVANE_FATHOM_DIR:-/opt/orvane-fathom}
  if [ -f "$dest/src/tbprobe.c" ]; then return 0; fi
  local work
  work=$(mktemp -d /tmp/orvane-fathom.XXXXXX)
  mkdir -p "$work/sources" "$work/lists/partial" "$work/get"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -q 'debian\.org' "$f" \
      && sed -E 's/^Types:.*$/Types: deb-src/' "$f" >"$work/sources/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && grep -E '^deb +[^ ]*debian\.org' "$f" | sed -E 's/^deb +/deb-src /' >>"$work/sources/debian-src.list"
  done
  local apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/sources"
             -o "Dir::State::Lists=$work/lists" -o APT::Sandbox::User=root)
  if "${apt[@]}" update >"$work/apt.log" 2>&1 \
     && (cd "$work/get" && "${apt[@]}" source --download-only fathom) >>"$work/apt.log" 2>&1 \
     && (cd "$work/get" && dpkg-source -x ./fathom_*.dsc "$work/fathom") >>"$work/apt.log" 2>&1 \
     && [ -f "$work/fathom/src/tbprobe.c" ]; then
    "${sudo_cmd[@]}" mkdir -p "$(dirname "$dest")"
    "${sudo_cmd[@]}" rm -rf "$dest.new.$$"
    "${sudo_cmd[@]}" cp -r "$work/fathom" "$dest.new.$$"
    "${sudo_cmd[@]}" mv -T "$dest.new.$$" "$dest" 2>/dev/null || "${sudo_cmd[@]}" rm -rf "$dest.new.$$"
    echo "Fathom source unpacked in $dest"
  else
    tail -5 "$work/apt.log"
    echo "Fathom source could not be fetched: the Windows build has no Syzygy kit"
  fi
  rm -rf "$work"
}
if [ "${1:-}" = "--test" ] || [ "${1:-}" = "--windows" ]; then fetch_fathom; fi
