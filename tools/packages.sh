#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need, when any is missing.
# Sourced by the other scripts; uses sudo when not run as root.
kro_packages=(
  build-essential cmake pkg-config
  libsdl2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgif-dev libpng-dev zlib1g-dev giflib-tools
  libvips-dev
  clang clang-format
  xvfb xauth xdotool x11-utils imagemagick
  man-db
  dpkg-dev lintian fakeroot
  g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 zip unzip
  emscripten chromium nodejs
)
# Debian's nodejs comes without npm; a NodeSource nodejs brings its own and conflicts with
# Debian's npm package.
command -v npm >/dev/null 2>&1 || kro_packages+=(npm)

kro_install_packages() {
  local missing=()
  for p in "${kro_packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
