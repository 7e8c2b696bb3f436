#!/usr/bin/env bash
# The Windows programs: cross builds with mingw-w64 and the wine that runs their tests.
# Sourced by tools/run-tests.sh; `tools/windows.sh zip` alone builds the release zip.
#   build-win/          the test build (test hooks on), its unit tests run under wine,
#                       its bin/ run by the end-to-end tests of build-tests under wine
#   build-win-release/  the programs as shipped (no test hooks), for the zip
kro_wine=/usr/lib/wine/wine64

kro_windows_build() {  # top jobs
  local top=$1 jobs=$2
  cmake -S "$top" -B "$top/build-win" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
  # The unit tests are listed by running them under wine, which needs the prefix first.
  kro_wine_start "$top/build-win"
  cmake --build "$top/build-win" -j"$jobs"
}

kro_windows_release() {  # top jobs
  local top=$1 jobs=$2
  cmake -S "$top" -B "$top/build-win-release" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKRO_TESTS=OFF >/dev/null
  cmake --build "$top/build-win-release" -j"$jobs"
}

# The prefixes (the one for programs on a display apart, see tests/windows/wine_program.sh.in)
# made once, and the first one's server kept running until kro_wine_stop: a cold start costs
# wine about 1 s a process, a warm one under 0.1 s.
kro_wine_start() {  # build
  local build=$1
  export WINEDEBUG=-all
  for prefix in "$build/wineprefix" "$build/wineprefix-x"; do
    if [ ! -f "$prefix/system.reg" ]; then
      WINEPREFIX="$prefix" DISPLAY= "$kro_wine" wineboot -i >/dev/null 2>&1
      WINEPREFIX="$prefix" wineserver -w
    fi
  done
  WINEPREFIX="$build/wineprefix" wineserver -p 2>/dev/null || true  # already running: kept
  # The first program brings the prefix's own services up; the tests then start warm.
  WINEPREFIX="$build/wineprefix" "$kro_wine" cmd /c exit >/dev/null 2>&1 || true
  kro_wine_build=$build
}

kro_wine_stop() {
  [ -n "${kro_wine_build:-}" ] || return 0
  WINEPREFIX="$kro_wine_build/wineprefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$kro_wine_build/wineprefix-x" wineserver -k 2>/dev/null || true
  kro_wine_build=
}

kro_windows_tests() {  # top jobs
  (cd "$1/build-win" && WINEPREFIX="$1/build-win/wineprefix" ctest --output-on-failure -j"$2" --timeout 300)
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  top=$(cd "$(dirname "$0")/.." && pwd)
  case "${1:-}" in
    zip) kro_windows_release "$top" "$(nproc)" && "$top/tools/windows-zip.sh" "$top/build-win-release" ;;
    *) echo "usage: tools/windows.sh zip" >&2; exit 2 ;;
  esac
fi
