#!/usr/bin/env bash
# The Debian package, checked with dpkg's own tools.
#   deb_test.sh build BUILD OUT   makes OUT/velmo_*.deb with cpack; checks files and Depends
#   deb_test.sh run BUILD OUT     unpacks it into OUT/root and runs the programs from there
set -euo pipefail
step=$1 build=$2 out=$3
fail() { echo "deb_test: $*" >&2; exit 1; }

if [ "$step" = build ]; then
  rm -rf "$out" && mkdir -p "$out"
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; fail "cpack failed"; }
fi
debs=("$out"/velmo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one velmo_*.deb in $out"
deb=${debs[0]}

if [ "$step" = build ]; then
  [ "$(dpkg-deb -f "$deb" Package)" = velmo ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$VELMO_VERSION" ] || fail "version is not $VELMO_VERSION"

  files=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for wanted in ./usr/bin/velmo ./usr/bin/velmo-csv ./usr/libexec/velmo/velmo-reader \
      ./usr/share/applications/velmo.desktop \
      ./usr/share/icons/hicolor/scalable/apps/velmo.svg \
      ./usr/share/icons/hicolor/256x256/apps/velmo.png \
      ./usr/share/man/man1/velmo.1.gz ./usr/share/man/man1/velmo-csv.1.gz \
      ./usr/share/doc/velmo/README.md ./usr/share/doc/velmo/LICENSE \
      ./usr/share/doc/velmo/copyright; do
    grep -qxF "$wanted" <<<"$files" || fail "missing $wanted"
  done
  # Only the programs and their data: nothing outside /usr, no headers or libraries.
  stray=$(grep -vE '^\./(usr/?)?$|^\./usr/(bin|libexec|share)(/|$)' <<<"$files" || true)
  [ -z "$stray" ] || fail "unexpected files: $stray"
  ! grep -qE '\.(a|h|cmake)$' <<<"$files" || fail "build files in the package"

  depends=$(dpkg-deb -f "$deb" Depends)
  names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
  for wanted in libnetcdf19 libqt6widgets6 qt6-qpa-plugins qt6-wayland qt6-translations-l10n \
      fonts-ipafont-mincho fonts-liberation2 libseccomp2 libcairo2 libpangocairo-1.0-0; do
    grep -qxF "$wanted" <<<"$names" || fail "Depends lacks $wanted: $depends"
  done
  [ "$depends" = "$VELMO_DEPENDS" ] || fail "Depends is not what CMake set: $depends"

  # Every shared library the programs link comes from a package that Depends names.
  if command -v dpkg-shlibdeps >/dev/null; then
    unpacked="$out/shlibs" && rm -rf "$unpacked" && mkdir -p "$unpacked/debian"
    dpkg -x "$deb" "$unpacked"
    printf 'Source: velmo\n\nPackage: velmo\nArchitecture: any\n' >"$unpacked/debian/control"
    programs=$(cd "$unpacked" && find usr/bin usr/libexec -type f 2>/dev/null || true)
    needed=$(cd "$unpacked" && dpkg-shlibdeps -O $programs 2>/dev/null | sed 's/^shlibs:Depends=//')
    [ -n "$needed" ] || fail "dpkg-shlibdeps found nothing"
    for package in $(tr ',|' '\n\n' <<<"$needed" | sed 's/(.*//; s/ //g' | sort -u); do
      grep -qxF "$package" <<<"$names" || fail "links $package, which Depends lacks"
    done
  fi

  if command -v desktop-file-validate >/dev/null; then
    entry="$out/velmo.desktop"
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/velmo.desktop >"$entry"
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
    [ -z "$report" ] || fail "desktop-file-validate: $report"
  fi
  echo "deb_test: $(basename "$deb") holds $(wc -l <<<"$files") entries; Depends: $depends"
else
  root="$out/root" && rm -rf "$root" && mkdir -p "$root"
  dpkg -x "$deb" "$root"
  # Nothing of the build tree: no run path into it, and the programs run without it.
  for program in "$root"/usr/bin/* "$root"/usr/libexec/velmo/velmo-reader; do
    ! readelf -d "$program" | grep -qE 'R(UN)?PATH' || fail "$program carries a run path"
  done
  # JULD's units are read by the callers: the confined reader loads no udunits2.
  ! readelf -d "$root/usr/libexec/velmo/velmo-reader" | grep -q 'libudunits2' || fail "velmo-reader links udunits2"
  for program in "$root"/usr/bin/*; do
    readelf -d "$program" | grep -q 'libudunits2' || fail "$program does not link udunits2"
  done
  # The viewer loads libnetcdf on first use, by the path of the file libnetcdf19 installs,
  # and needs neither it nor HDF5 to start.
  ! readelf -d "$root/usr/bin/velmo" | grep -qE 'NEEDED.*(libnetcdf|libhdf5)' || fail "velmo links libnetcdf"
  grep -qaF "$VELMO_NETCDF_LIBRARY" "$root/usr/bin/velmo" || fail "velmo does not load $VELMO_NETCDF_LIBRARY"
  dpkg -S "$VELMO_NETCDF_LIBRARY" | grep -q '^libnetcdf19\b' || fail "$VELMO_NETCDF_LIBRARY is not libnetcdf19's"
  version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/velmo" --version)
  [ "$(printf '%s\n' "$version" | head -n1)" = "velmo $VELMO_VERSION" ] || fail "velmo --version said: $version"
  printf '%s\n' "$version" | grep -q '^readers: ' || fail "velmo --version names no confinement: $version"
  help=$("$root/usr/bin/velmo-csv" --help) || fail "velmo-csv --help failed"
  grep -q 'velmo-csv list FILE' <<<"$help" || fail "velmo-csv --help said: $help"
  # A netCDF-4 file is read by the package's own reader, found beside velmo-csv: a
  # stand-in in its place notes that it ran, then becomes the real one.
  "$build/tools/make_argo_sample" "$out/classic.nc" --profiles 3 --levels 4 >/dev/null
  nccopy -k nc4 "$out/classic.nc" "$out/nc4.nc"
  reader="$root/usr/libexec/velmo/velmo-reader"
  mv "$reader" "$reader.real"
  printf '#!/bin/sh\ntouch "%s"\nexec "%s" "$@"\n' "$out/reader-ran" "$reader.real" >"$reader"
  chmod +x "$reader"
  rm -f "$out/reader-ran"
  "$root/usr/bin/velmo-csv" levels "$out/nc4.nc" 2 "$out/nc4.csv" || fail "velmo-csv on netCDF-4 failed"
  mv "$reader.real" "$reader"
  [ -f "$out/reader-ran" ] || fail "velmo-csv did not start $reader"
  "$root/usr/bin/velmo-csv" levels "$out/classic.nc" 2 "$out/classic.csv"
  cmp -s "$out/nc4.csv" "$out/classic.csv" || fail "netCDF-4 and classic levels differ"
  # A classic file, read by the viewer itself: libnetcdf loaded on demand from the package.
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/velmo" --export-png "$out/classic.png" \
    --profile 2 "$out/classic.nc" || fail "velmo --export-png of a classic file from the package"
  [ "$(od -An -tx1 -N8 "$out/classic.png" | tr -d ' ')" = 89504e470d0a1a0a ] || fail "the exported PNG"
  echo "deb_test: from $root: $version; velmo-csv --help ran; netCDF-4 read by the package's reader"
fi
