#!/usr/bin/env bash
# The Windows programs: cross builds with mingw-w64 and the wine that runs their tests.
# Sourced by tools/run-tests.sh and tools/package.sh (which makes the release .zip);
# `tools/windows.sh check-zip FILE.zip` checks a zip as the test command does.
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

# A test that fails is run once more: wine under load now and then fails to start a
# program (see run-tests.sh).
kro_windows_tests() {  # top jobs
  (cd "$1/build-win" && WINEPREFIX="$1/build-win/wineprefix" ctest --output-on-failure -j"$2" --timeout 300 \
    --repeat until-pass:2)
}

# The release .zip: the three programs, stripped, and the README as text with CR LF line
# ends; every file dated by the changelog, so the same sources give the same zip.
kro_windows_zip() {  # top bin zip epoch
  local top=$1 bin=$2 zip=$3 epoch=$4 stage
  stage=$(mktemp -d)
  for program in picpak snappo dabbler; do
    # strip stamps a PE file with the time it rewrites it, unless told the time to use.
    SOURCE_DATE_EPOCH=$epoch x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$bin/$program.exe"
  done
  sed 's/$/\r/' "$top/README.md" >"$stage/README.txt"
  touch -d "@$epoch" "$stage"/*
  rm -f "$zip"
  (cd "$stage" && zip -q -X -9 "$zip" picpak.exe snappo.exe dabbler.exe README.txt)
  rm -rf "$stage"
  echo "$zip"
}

# What the zip holds, what the programs import (the system's own DLLs only), and PICPAK
# run from the unpacked zip under wine in a fresh directory: nothing else is needed.
kro_check_windows_zip() {  # zip [wine prefix]
  local zip=$1 prefix=${2:-} work names
  names=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
  [ "$names" = "README.txt dabbler.exe picpak.exe snappo.exe " ] || { echo "$zip holds: $names" >&2; return 1; }
  work=$(mktemp -d)
  unzip -q "$zip" -d "$work/zip"
  for program in picpak snappo dabbler; do
    local imports
    imports=$(x86_64-w64-mingw32-objdump -p "$work/zip/$program.exe" | sed -n 's/.*DLL Name: //p' | tr 'a-z' 'A-Z' |
      grep -v -x -E 'KERNEL32.DLL|USER32.DLL|GDI32.DLL|ADVAPI32.DLL|SHELL32.DLL|MSVCRT.DLL' || true)
    [ -z "$imports" ] || { echo "$program.exe needs $imports" >&2; return 1; }
  done
  if [ -n "$prefix" ]; then
    mkdir "$work/run"
    local listing
    listing=$(cd "$work/run" && WINEPREFIX="$prefix" WINEDEBUG=-all "$kro_wine" "$work/zip/picpak.exe" LIST | tr -d '\r')
    grep -q '^Compression ratio: ' <<<"$listing" || { echo "picpak.exe LIST from the zip: $listing" >&2; return 1; }
    [ "$(stat -c %s "$work/run/resource.002")" = 2850 ] || { echo "picpak.exe made no empty library" >&2; return 1; }
  fi
  rm -rf "$work"
  echo "$zip: the three programs and README.txt, system DLLs only${prefix:+, PICPAK runs under wine}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  top=$(cd "$(dirname "$0")/.." && pwd)
  case "${1:-}" in
    check-zip) kro_check_windows_zip "$2" "${3:-}" ;;
    *) echo "usage: tools/windows.sh check-zip FILE.zip [WINEPREFIX]" >&2; exit 2 ;;
  esac
fi
