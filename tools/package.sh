#!/usr/bin/env bash
# Builds the release packages into dist/ (or the directory given):
#   kro-picture-tools_VERSION_ARCH.deb  the four programs and their manual pages, for Debian 12
#                                       and Ubuntu (install: apt install ./FILE.deb)
#   the Windows .zip                    see package_windows below
# The version is the newest entry of packaging/debian/changelog.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/packages.sh"
kro_install_packages
out=$(mkdir -p "${1:-$top/dist}" && cd "${1:-$top/dist}" && pwd)
jobs=$(nproc)
package=kro-picture-tools
version=$(dpkg-parsechangelog -l "$top/packaging/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)

# ---------------------------------------------------------------- the Debian package

package_debian() {
  local build="$top/build-release" stage
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' RETURN
  # Debian's hardening flags (stack protector, fortified calls, full RELRO, PIE) on top of
  # the release build's own, as a Debian package is built.
  local cppflags
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKRO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
  cmake --build "$build" -j"$jobs"

  # Staged where dpkg-shlibdeps looks for a package's files: debian/<package>/ of its working
  # directory, beside the debian/control it reads.
  local root="$stage/debian/$package" doc="$stage/debian/$package/usr/share/doc/$package"
  DESTDIR="$root" cmake --install "$build" >/dev/null
  # The file modes of a package: whatever the umask of the build.
  find "$root" -type d -exec chmod 0755 {} +
  find "$root" -type f -exec chmod 0644 {} +
  # /usr/bin: the standalone editions of PICPAK, SNAPPO and DABBLER (linked whole) and
  # kro-gif; their window editions, for the runs that may show a window, in libexec.
  local editions="usr/libexec/$package"
  for program in usr/bin/{picpak,snappo,dabbler,kro-gif} "$editions"/{picpak,snappo,dabbler}; do
    chmod 0755 "$root/$program"
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/$program"
  done
  install -d -m 0755 "$root/usr/share/lintian/overrides"
  install -m 0644 "$top/packaging/debian/lintian-overrides" "$root/usr/share/lintian/overrides/$package"
  gzip -9n "$root"/usr/share/man/man1/*.1
  install -d -m 0755 "$doc"
  install -m 0644 "$top/packaging/debian/copyright" "$doc/copyright"
  gzip -9nc "$top/packaging/debian/changelog" >"$doc/changelog.Debian.gz"
  gzip -9nc "$top/README.md" >"$doc/README.md.gz"
  chmod 0644 "$doc"/*.gz

  # The libraries the programs link, the Debian way. SDL2 and libpng are loaded with dlopen,
  # so they are only recommended (packaging/debian/control.in).
  printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$stage/debian/control"
  local depends recommends_t64=""
  depends=$(cd "$stage" && dpkg-shlibdeps -O "debian/$package"/usr/bin/kro-gif "debian/$package/$editions"/* |
    sed -n 's/^shlibs:Depends=//p')
  [ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; return 1; }
  # Ubuntu 24.04 and Debian 13 renamed these libraries for 64-bit time_t on 32-bit machines;
  # on 64-bit ones the library is the same, so either name will do.
  if [ "$(dpkg-architecture -qDEB_HOST_ARCH_BITS)" = 64 ]; then
    depends=$(sed -E 's/(libvips42|libglib2\.0-0)( \([^)]*\))?/& | \1t64/g' <<<"$depends")
    recommends_t64=" | libpng16-16t64"
  fi

  # The standalone editions hold parts of glibc and of GCC's runtime: Built-Using names them.
  local static_built
  static_built=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' libc6-dev libstdc++-12-dev |
    sed 's/)\(.\)/), \1/g')

  install -d -m 0755 "$root/DEBIAN"
  sed -e "s/@VERSION@/$version/" -e "s/@STATIC_BUILT_USING@/$static_built/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" -e "s/@PNG_T64@/${recommends_t64:-}/" \
    -e "s/@INSTALLED_SIZE@/$(du -sk --apparent-size "$root/usr" | cut -f1)/" \
    "$top/packaging/debian/control.in" >"$root/DEBIAN/control"
  (cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

  local deb="$out/${package}_${version}_${arch}.deb"
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$top/packaging/debian/changelog" -S Timestamp) \
    dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
  echo "$deb"
}

# ---------------------------------------------------------------- the Windows .zip

# $out/kro-picture-tools_VERSION_windows-x64.zip: picpak.exe, snappo.exe and dabbler.exe of
# the mingw-w64 release build (build-win-release, no test hooks) and the README as text
# (README.txt, CR LF line ends), nothing else needed to run them (tools/windows.sh).
package_windows() {
  . "$top/tools/windows.sh"
  kro_windows_release "$top" "$jobs"
  kro_windows_zip "$top" "$top/build-win-release/bin" "$out/${package}_${version}_windows-x64.zip" \
    "$(dpkg-parsechangelog -l "$top/packaging/debian/changelog" -S Timestamp)"
}

package_debian
package_windows
