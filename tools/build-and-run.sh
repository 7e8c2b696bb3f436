#!/usr/bin/env bash
# Builds the three programs into build/bin and runs the main job: PICPAK LIST in a fresh
# directory (it creates an empty library there and lists it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/packages.sh"
kro_install_packages
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DKRO_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)"
work=$(mktemp -d)
cd "$work"
echo "In $work:"
"$top/build/bin/picpak" LIST
