#!/usr/bin/env bash
# cmake --install puts the four programs in bin/ and their manual pages in share/man/man1,
# where man finds them; each page renders without a warning and has its sections.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for program in picpak snappo dabbler kro-gif; do
  [ -x "$prefix/bin/$program" ] || { echo "FAIL: $program not installed in bin/"; status=1; }
  page="$prefix/share/man/man1/$program.1"
  [ -f "$page" ] || { echo "FAIL: $page not installed"; status=1; continue; }
  found=$(MANPATH="$prefix/share/man" man -w "$program" 2>&1 || true)
  [ "$found" = "$page" ] || { echo "FAIL: man -w $program finds '$found'"; status=1; }
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || { echo "FAIL: $program.1 renders with warnings: $warnings"; status=1; }
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || { echo "FAIL: $program.1 has no $section"; status=1; }
  done
  if [ "$program" != kro-gif ]; then
    for section in KEYS FILES ENVIRONMENT; do
      grep -qx "$section" <<<"$text" || { echo "FAIL: $program.1 has no $section"; status=1; }
    done
    grep -q KRO_VIDEO <<<"$text" || { echo "FAIL: $program.1 names no KRO_VIDEO"; status=1; }
  fi
done
[ $status -eq 0 ] && echo "4 passed, 0 failed"
exit $status
