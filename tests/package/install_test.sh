#!/usr/bin/env bash
# cmake --install into a scratch prefix: every file in its place, and the programs run
# from there.   install_test.sh BUILD PREFIX
set -euo pipefail
build=$1 prefix=$2
fail() { echo "install_test: $*" >&2; exit 1; }
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for wanted in bin/velmo bin/velmo-csv libexec/velmo/velmo-reader share/applications/velmo.desktop \
    share/icons/hicolor/scalable/apps/velmo.svg share/icons/hicolor/256x256/apps/velmo.png \
    share/man/man1/velmo.1.gz share/man/man1/velmo-csv.1.gz \
    share/doc/velmo/README.md share/doc/velmo/LICENSE share/doc/velmo/docs/velmo.png \
    share/doc/velmo/docs/deep-profile.png share/doc/velmo/docs/figure-profile.png share/doc/velmo/docs/figure-ts.png \
    share/doc/velmo/docs/figure-section.png share/doc/velmo/docs/figure-map.png; do
  [ -f "$prefix/$wanted" ] || fail "missing $wanted"
done
[ -x "$prefix/bin/velmo" ] && [ -x "$prefix/bin/velmo-csv" ] && [ -x "$prefix/libexec/velmo/velmo-reader" ] ||
  fail "programs not executable"

# The PNG is the 256-pixel one: width and height from its header.
size=$(od -An -tu1 -j16 -N8 "$prefix/share/icons/hicolor/256x256/apps/velmo.png" | tr -s ' ')
[ "$size" = " 0 0 1 0 0 0 1 0" ] || fail "the PNG icon is not 256 x 256: $size"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/velmo.svg" || fail "the SVG icon"

entry="$prefix/share/applications/velmo.desktop"
grep -qx 'Exec=velmo %f' "$entry" || fail "Exec line"
grep -qx 'MimeType=application/x-netcdf;' "$entry" || fail "MimeType line"
grep -q '^Name\[ja\]=' "$entry" && grep -q '^Name=' "$entry" || fail "Japanese and English names"
if command -v desktop-file-validate >/dev/null; then
  report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
fi
zcat "$prefix/share/man/man1/velmo.1.gz" | grep -q '^\.TH VELMO 1' || fail "velmo.1"
zcat "$prefix/share/man/man1/velmo-csv.1.gz" | grep -q '^\.TH VELMO-CSV 1' || fail "velmo-csv.1"

version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/velmo" --version)
[ "$(head -n1 <<<"$version")" = "velmo $VELMO_VERSION" ] || fail "velmo --version said: $version"
"$prefix/bin/velmo-csv" --help >/dev/null || fail "velmo-csv --help"
# An installed program never falls back to the build tree's reader: without its own in
# libexec it names that one as the reader it could not start.
"$build/tools/make_argo_sample" "$prefix/classic.nc" --profiles 3 --levels 4 >/dev/null
nccopy -k nc4 "$prefix/classic.nc" "$prefix/nc4.nc"
"$prefix/bin/velmo-csv" list "$prefix/nc4.nc" >/dev/null || fail "velmo-csv list of a netCDF-4 file"
mv "$prefix/libexec/velmo/velmo-reader" "$prefix/reader.moved"
if said=$("$prefix/bin/velmo-csv" list "$prefix/nc4.nc" 2>&1); then fail "read without its reader"; fi
grep -qF "cannot start the reader $prefix/bin/../libexec/velmo/velmo-reader" <<<"$said" ||
  fail "without its reader velmo-csv said: $said"
mv "$prefix/reader.moved" "$prefix/libexec/velmo/velmo-reader"
# The viewer's options, installed and without a display: a PNG of a netCDF-4 file.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/velmo" --export-png "$prefix/p.png" \
  --pressure-max auto --profile 2 "$prefix/nc4.nc" || fail "velmo --export-png from the install"
[ "$(od -An -tx1 -N8 "$prefix/p.png" | tr -d ' ')" = 89504e470d0a1a0a ] || fail "the exported PNG"
echo "install_test: $(cd "$prefix" && find . -type f | wc -l) files under $prefix"
