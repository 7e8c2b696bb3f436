#!/usr/bin/env bash
# Checks the Debian package that tools/package.sh made, without touching this machine:
# lintian finds no error in it; apt would install it here (simulated); it installs with dpkg
# into a throwaway root whose package database is a copy of this machine's (so its
# dependencies are judged by what is installed here); and the installed programs, started
# from a fresh directory, walk one picture's road headless: kro-gif, SNAPPO, DABBLER,
# PICPAK ADD, LIST and TOBMP, with no display. PICPAK, SNAPPO and DABBLER are linked whole,
# with their window editions beside, which take a run that names a display. The manual
# pages are installed and render.
# Usage: tools/check-package.sh FILE.deb
set -euo pipefail
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
package=kro-picture-tools
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

echo "-- lintian"
# Errors fail; warnings are shown (lintian warns of a first upload that closes no bug).
status=0
said=$(lintian --fail-on error "$deb" 2>&1) || status=$?
grep -v '^running with root privileges' <<<"$said" || true
[ $status -eq 0 ] || fail "lintian reports errors"

echo "-- declared dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for library in libvips42 libgif7 libc6; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
for library in libsdl2-2.0-0 libpng16-16; do
  grep -q "\b$library\b" <<<"$recommends" || fail "Recommends lacks $library: $recommends"
  ! grep -q "\b$library\b" <<<"$depends" || fail "$library is loaded with dlopen, yet in Depends"
done

echo "-- apt install ./$(basename "$deb") (simulated)"
apt-get install -s -q "$deb" 2>/dev/null | grep -q "^Inst $package " || fail "apt would not install it"

echo "-- dpkg -i into a throwaway root"
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
# The copied packages own no files there: empty file lists, or dpkg warns of each.
dpkg-query -W -f='${binary:Package}\n' | while read -r installed; do : >"$root/var/lib/dpkg/info/$installed.list"; done
dpkg --root="$root" --log=/dev/null --no-triggers --force-not-root -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
  fail "dpkg -i: $(cat "$scratch/dpkg.log")"
dpkg --root="$root" -s "$package" | grep -q '^Status: install ok installed' || fail "dpkg did not install it"
editions="$root/usr/libexec/$package"
for program in picpak snappo dabbler; do
  # The standalone edition asks for no loader; its window edition is linked as usual.
  ! readelf -lW "$root/usr/bin/$program" | grep -q 'program interpreter' || fail "/usr/bin/$program is not linked whole"
  [ -x "$editions/$program" ] || fail "$program has no window edition in /usr/libexec/$package"
  readelf -lW "$editions/$program" | grep -q 'program interpreter' || fail "the window edition of $program is linked whole"
done
for program in picpak snappo dabbler kro-gif; do
  [ -x "$root/usr/bin/$program" ] || fail "$program not in /usr/bin"
  page="$root/usr/share/man/man1/$program.1.gz"
  [ -f "$page" ] || fail "$page not installed"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -qx NAME || fail "$program.1 does not render"
done

echo "-- the installed programs, from another directory, without a display"
work="$scratch/work"
mkdir -p "$work/export/forge/oakgate/bmps"
cd "$work"
export PATH="$root/usr/bin:$PATH"
unset DISPLAY WAYLAND_DISPLAY
[ "$(command -v picpak)" = "$root/usr/bin/picpak" ] || fail "picpak is not the installed one"
convert -size 640x350 gradient:navy-yellow picture.png
kro-gif picture.png picture.gif
printf 'type picture.gif\nkey enter\nmouse 10 20\nkey space\nkey esc\n' >grab.script
KRO_VIDEO=headless KRO_INPUT=grab.script snappo >/dev/null 2>snappo.log || fail "snappo: $(tail -n 1 snappo.log)"
[ "$(stat -c %s SNAPPO.DAT)" = 11138 ] || fail "SNAPPO.DAT is not one tile"
mv SNAPPO.DAT CASTLE.DAT
printf 'key r\nkey q\n' >mirror.script
KRO_VIDEO=headless KRO_INPUT=mirror.script dabbler CASTLE.DAT >/dev/null 2>dabbler.log || fail "dabbler: $(tail -n 1 dabbler.log)"
picpak ADD CASTLE.DAT | tr -d '\r' | grep -qx 'Adding CASTLE' || fail "picpak ADD did not add CASTLE"
picpak LIST | tr -d '\r' | grep -q ' CASTLE ' || fail "picpak LIST does not list CASTLE"
picpak EXTRACT castle >/dev/null
cmp -s CASTLE.DAT CASTLE.OUT || fail "EXTRACT gave other bytes than were added"
KRO_DRIVE_D="$work/export" picpak TOBMP >/dev/null || fail "TOBMP failed without a display"
[ -s export/forge/oakgate/bmps/CASTLE.BMP ] || fail "TOBMP wrote no CASTLE.BMP"
echo "-- the shot of the standalone edition (zlib) shows what the window edition's (libpng) does"
for edition in standalone window; do
  program="$root/usr/bin/snappo"
  [ $edition = window ] && program="$editions/snappo"
  printf 'type picture.gif\nkey enter\nshot %s.png\nkey esc\n' $edition >shot.script
  KRO_VIDEO=headless KRO_INPUT=shot.script "$program" >/dev/null 2>shot.log || fail "$edition shot: $(tail -n 1 shot.log)"
done
[ "$(compare -metric AE standalone.png window.png null: 2>&1)" = 0 ] || fail "the two editions' shots differ"
echo "-- a run that may show a window goes to the window edition"
# A display named where no server answers: the window edition's refusal says SDL tried it.
said=$(DISPLAY=:"$((7000 + RANDOM % 1000))" dabbler CASTLE.DAT </dev/null 2>&1 >/dev/null || true)
grep -q 'SDL cannot open a window on' <<<"$said" || fail "dabbler with a display: $said"
# Without its window edition the standalone one says so, and fails.
mv "$editions" "$editions.away"
status=0
said=$(DISPLAY=:"$((7000 + RANDOM % 1000))" dabbler CASTLE.DAT </dev/null 2>&1 >/dev/null) || status=$?
mv "$editions.away" "$editions"
[ $status -ne 0 ] && grep -q "this edition shows no window and .*/dabbler cannot be started (No such file" <<<"$said" ||
  fail "dabbler without its window edition (exit $status): $said"
echo "package checked: $(basename "$deb")"
