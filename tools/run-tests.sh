#!/usr/bin/env bash
# Runs every test: the layout of the C++ files (clang-format), the unit, program and
# end-to-end tests built with AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of every fuzz target on its seed corpus.
# FUZZ_SECONDS sets the length of each fuzz run (default 20).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/packages.sh"
kro_install_packages
jobs=$(nproc)

echo "== format (clang-format, .clang-format)"
# The files checked are the C++ files git tracks, so a new file is checked from its first commit.
mapfile -t sources < <(git -C "$top" ls-files -- '*.cpp' '*.h' '*.cc' '*.hpp')
[ ${#sources[@]} -gt 0 ] || { echo "git lists no C++ files in $top" >&2; exit 1; }
echo "checking ${#sources[@]} files"
(cd "$top" && clang-format --dry-run --Werror "${sources[@]}")

echo "== Windows programs (mingw-w64 cross build; wine runs their tests)"
. "$top/tools/windows.sh"
trap kro_wine_stop EXIT
kro_windows_build "$top" "$jobs"

echo "== tests (ASan + UBSan)"
cmake -S "$top" -B "$top/build-tests" -DCMAKE_BUILD_TYPE=Debug -DKRO_SANITIZE=ON \
  -DKRO_WINDOWS_BIN_DIR="$top/build-win/bin" >/dev/null
cmake --build "$top/build-tests" -j"$jobs"
# The programs under test land in build-tests/bin; leaks inside X and GL libraries are not ours.
(cd "$top/build-tests" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -LE wine -j"$jobs" --timeout 600)

echo "== Windows programs under wine: unit tests, then the end-to-end tests of build-tests"
kro_windows_tests "$top" "$jobs"
# Apart from the Linux tests: wine under that load now and then fails to start a program
# (exit code 1, not a byte of output), so a test that fails is run once more. The same
# tests run on Linux just before without a second try.
(cd "$top/build-tests" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -L wine -j"$jobs" --timeout 600 \
  --repeat until-pass:2)
kro_wine_stop

echo "== release packages (Debian, checked on a throwaway root; Windows, checked under wine)"
"$top/tools/package.sh" "$top/build-dist"
"$top/tools/check-package.sh" "$top/build-dist"/kro-picture-tools_*_"$(dpkg --print-architecture)".deb
"$top/tools/windows.sh" check-zip "$top/build-dist"/kro-picture-tools_*_windows-x64.zip "$top/build-win/wineprefix"

echo "== the browser edition (emscripten; headless Chromium through the DevTools protocol)"
"$top/tools/build-web.sh"
# The page's runs are checked against the ASan programs of build-tests/bin, headless.
(cd "$top/tests/web" && npm ci --no-audit --no-fund --loglevel=error &&
  KRO_BIN_DIR="$top/build-tests/bin" node --test ./*.test.js)

echo "== fuzz targets (clang, libFuzzer)"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKRO_FUZZ=ON -DKRO_TESTS=OFF >/dev/null
cmake --build "$top/build-fuzz" -j"$jobs"
seconds=${FUZZ_SECONDS:-20}
shopt -s nullglob
for fuzzer in "$top"/build-fuzz/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$top/fuzz/corpus/${name#fuzz_}"
  run=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$run"/
  echo "-- $name for ${seconds}s"
  (cd "$run" && ASAN_OPTIONS=detect_leaks=1 "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
     -rss_limit_mb=2048 "$run" 2>&1 | tail -n 12)
  rm -rf "$run"
done
echo "== all tests passed"
