#!/usr/bin/env bash
# Builds the browser edition with Debian's emscripten into build-web/site/: the page
# (web/), the programs' module (kro.js, kro.wasm). Static files only; serve them with
# tools/serve-web.sh or any web server.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/packages.sh"
kro_install_packages
build="$top/build-web"
site="$build/site"
# Debian's emcc runs on the system's Node, which finds Debian's JavaScript modules (acorn)
# only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$top" -B "$build/module" -DCMAKE_BUILD_TYPE=Release -DKRO_TESTS=OFF -DKRO_TEST_HOOKS=OFF \
  -DCMAKE_CXX_FLAGS="-fexceptions" >/dev/null
cmake --build "$build/module" -j"${KRO_JOBS:-6}" --target kro
rm -rf "$site"
mkdir -p "$site"
cp "$top"/web/*.html "$top"/web/*.js "$top"/web/*.css "$site"/
cp "$build/module/bin/kro.js" "$build/module/bin/kro.wasm" "$site"/
echo "The page is in $site (tools/serve-web.sh serves it)"
