#!/usr/bin/env bash
# Makes the README's screenshots with the headless backend: SNAPPO's frame over a picture,
# DABBLER editing a tile, and a SLIDESHOW page. Each is a `shot` in an input script, so
# every run makes the same files. Usage: docs/make-screenshots.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$top/build-docs"}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target picpak snappo dabbler kro_make_picture >/dev/null
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export KRO_VIDEO=headless

"$build/tests/kro_make_picture" LAKE.GIF

# SNAPPO with the frame over the lake (captures at (X, Y) after a nudge to the right).
capture() {  # capture X Y [SHOT]
  {
    echo "type LAKE.GIF"
    echo "key enter"
    echo "mouse $1 $2"
    echo "key 4"
    [ -n "${3:-}" ] && echo "shot $3"
    echo "key space"
    echo "key esc"
  } >snappo.script
  KRO_INPUT=snappo.script "$bin/snappo" 2>/dev/null
}
capture 221 120 "$top/docs/snappo-frame.png"

# DABBLER: a few strokes dragged across the captured tile, with the colour stepped.
{
  printf 'key +\nkey +\nkey +\nkey +\nkey +\nkey +\nkey +\n'   # yellow
  echo "mouse 40 60"; echo "press left"
  for x in $(seq 40 2 140); do echo "mouse $x $((60 + (x - 40) / 4))"; done
  echo "release left"
  printf 'key -\nkey -\n'                                       # light red
  echo "mouse 200 30"; echo "press left"
  for y in $(seq 30 2 200); do echo "mouse $((200 + (y - 30) / 6)) $y"; done
  echo "release left"
  echo "mouse 600 200"
  echo "shot $top/docs/dabbler-edit.png"
  echo "key a"
} >dabbler.script
KRO_INPUT=dabbler.script "$bin/dabbler" SNAPPO.DAT 2>/dev/null

# Six tiles from six places of the picture, added to a library and shown as one page.
n=0
for place in "5 5" "230 100" "440 30" "60 180" "300 200" "455 225"; do
  n=$((n + 1))
  capture $place
  mv SNAPPO.DAT "VIEW$n.DAT"
  "$bin/picpak" ADD "VIEW$n.DAT" >/dev/null
done
printf 'shot %s\nkey space\nkey space\n' "$top/docs/slideshow.png" >slideshow.script
KRO_INPUT=slideshow.script "$bin/picpak" SLIDESHOW >/dev/null
ls -l "$top"/docs/*.png
