#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything three times (Linux,
# Linux with AddressSanitizer + UndefinedBehaviorSanitizer, Windows x64 with
# mingw-w64) and runs every test; the Windows tests run under Wine. The framework
# core's and the engine host's tests and a short engine match also run under
# ThreadSanitizer.
# The benchmarks are left out of the CI trees (-DORVANE_BENCH=OFF): no test runs them.
# Each phase prints the seconds it took, so a slow phase shows in the CI log.
# Exits non-zero when any build or test fails.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
# The tests spend about a third of their time waiting for engines, child programs and
# windows: half as many again as there are cores keeps the cores busy.
test_jobs=$((jobs + jobs / 2))
# ccache keys on paths relative to the checkout, so a fresh clone elsewhere reuses
# what an earlier build compiled.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

phase_start=$SECONDS
phase_done() {  # phase_done NAME: the seconds since the previous phase ended
  echo "== $1: $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}

bash scripts/install-deps.sh --test || exit 1
phase_done install

# A whole run needs about 4 GB under build/ (most of it the sanitizer tree) besides the
# compiler cache; a full disk shows up only as a failed link much later, so say it now.
free_kb=$(df -Pk "$root" | awk 'NR == 2 {print $4}')
echo "== disk: $((free_kb / 1048576)) GB free"
[ "$free_kb" -ge $((5 * 1048576)) ] || echo "== disk: WARNING: less than 5 GB free; the builds need about 4 GB"

passed=0
failed=0
record() {  # record NAME STATUS
  if [ "$2" = 0 ]; then passed=$((passed + 1)); echo "== $1: ok"
  else failed=$((failed + 1)); echo "== $1: FAILED"; fi
}

# configure_and_build NAME CMAKE_ARGS...: configures and builds build/NAME; with
# targets set (names separated by spaces), only those.
configure_and_build() {
  local name=$1; shift
  local dir="build/$name"
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; return 1
  fi
  # shellcheck disable=SC2086 # the target names are split on purpose
  cmake --build "$dir" -j "$jobs" ${targets:+--target $targets}
}

# The tests leave part of the cores idle while they wait for engines, child programs
# and windows (a sixth of two quiet cores; a third of two loaded ones during the Linux
# tests), so the next tree builds meanwhile at low priority: it takes what the tests
# leave and slows them little.
background_build() {  # background_build NAME CMAKE_ARGS...: sets bg_pid; output in build/NAME.build.log
  local name=$1; shift
  echo "== $name: configure and build, beside the tests"
  ( renice -n 10 "$BASHPID" >/dev/null
    started=$SECONDS
    configure_and_build "$name" "$@"
    status=$?
    echo "== $name build: $((SECONDS - started)) s from its start"
    exit $status ) >"build/$name.build.log" 2>&1 &
  bg_pid=$!
}

finish_build() {  # finish_build NAME PID: waits for a background build and shows its output
  wait "$2"
  local status=$?
  cat "build/$1.build.log"
  phase_done "$1 build, rest after the tests"
  return $status
}

run_tests() {  # run_tests NAME [ENV=VALUE...]: runs the tree's tests
  local name=$1; shift
  echo "== $name: tests"
  (cd "build/$name" && env "$@" ctest -j "$test_jobs" --output-on-failure)
  local status=$?
  phase_done "$name tests"
  return $status
}

mkdir -p build

# The tests ask python3 to check what the program writes (zlib, zip, wave, JSON): they
# get Debian's own, which the install step provides. A version manager's shim ahead of
# it on PATH (pyenv's costs about a second a call) would add minutes to the run.
mkdir -p build/tool-links
ln -sf /usr/bin/python3 build/tool-links/python3
export PATH="$root/build/tool-links:$PATH"

# Every tree is a unity build: each folder's sources compile in batches, so the common
# headers are parsed once a batch instead of once a file. Only the platform files
# compile on their own (cmake/orvane.cmake).
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8)

echo "== linux: configure and build"
configure_and_build linux -DCMAKE_BUILD_TYPE=Release -DORVANE_BENCH=OFF "${unity[@]}"
linux_built=$?
phase_done "linux build"

# Line tables are all a sanitizer's report needs (-g1): full debug information would
# make the largest objects and the slowest links of the run. -O1 (assertions stay on)
# runs the compute-heavy tests two to three times faster than -O0 for a fifth more
# compile time; the test programs' own files, which only drive the code under test
# and compile twice as fast unoptimised, stay at -O0. The programs are linked as
# fixed-address executables (-no-pie): the tests start orvane-check, the engines and
# the program thousands of times, and a position-independent sanitizer build spends
# half its start-up applying 1.7 million relocations.
background_build linux-sanitize -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON "${unity[@]}" \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" -DCMAKE_EXE_LINKER_FLAGS=-no-pie -DORVANE_TEST_OPT=-O0
sanitize_pid=$bg_pid
if [ "$linux_built" = 0 ]; then
  run_tests linux
  record linux $?
else
  record linux 1
fi

finish_build linux-sanitize "$sanitize_pid"
sanitize_built=$?

# Under ThreadSanitizer: the framework core's threads, jobs, child processes and
# scheduler, and the engine host's reader threads (their tests, with fake-engine).
# The match driver and the program ran clean under it by hand; building them here
# would cost a cold two-core machine several minutes. It and the Windows tree build
# while the sanitizer tests run.
targets="core_tests engines_tests fake-engine" background_build linux-tsan \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TSAN=ON "${unity[@]}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
tsan_pid=$bg_pid
background_build windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release "${unity[@]}"
windows_pid=$bg_pid

if [ "$sanitize_built" = 0 ]; then
  run_tests linux-sanitize ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  record linux-sanitize $?
else
  record linux-sanitize 1
fi

if finish_build linux-tsan "$tsan_pid"; then
  echo "== linux-tsan: tests"
  (cd build/linux-tsan && TSAN_OPTIONS="halt_on_error=1 die_after_fork=0" \
    ctest -j "$jobs" -R '^(core_tests|engines_tests)$' --output-on-failure)
  status=$?
  phase_done "linux-tsan tests"
  record linux-tsan $status
else
  record linux-tsan 1
fi

# Windows: a throwaway Wine prefix and home, the null graphics driver, and one
# persistent wineserver for the whole test run.
wine_home=$(mktemp -d /tmp/orvane-wine.XXXXXX)
export HOME="$wine_home" WINEPREFIX="$wine_home/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$HOME/.asoundrc"
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w
wineserver -p
# The first Wine program of a session starts Wine's own services, which would keep
# inherited pipes open: start them here with no pipe to inherit, so ctest sees each
# test's output end when the test ends.
wine cmd /c exit 0 </dev/null >/dev/null 2>&1
phase_done "wine set-up"
if finish_build windows "$windows_pid"; then
  run_tests windows
  record windows $?
else
  record windows 1
fi
wineserver -k 2>/dev/null
rm -rf "$wine_home"

echo "builds: $passed passed, $failed failed, $SECONDS s in all"
[ "$failed" = 0 ]
