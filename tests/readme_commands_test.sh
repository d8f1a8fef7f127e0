#!/usr/bin/env bash
# The README's commands that name the bundled sample, run as written, in a folder laid
# out as a fresh clone is after ./run.sh: build/ (this build tree) and samples/sample.nc
# made by run.sh's own line. Each must succeed without a display and print nothing on
# standard error; the picture the README shows must be the size its command draws.
# usage: readme_commands_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ln -s "$build_dir" build
mkdir docs

make_sample=$(grep -o 'build/tools/make_argo_sample samples/sample\.nc[^|;&]*' "$source_dir/run.sh" || true)
[ -n "$make_sample" ] || { echo "run.sh has no line making samples/sample.nc"; exit 1; }
mkdir samples
eval "$make_sample" >/dev/null

# The README's code lines (indented by four spaces), a line ending in \ joined to the next.
mapfile -t commands < <(awk '
    /^    / { line = substr($0, 5); sub(/^ +/, "", line)
              if (pending != "") line = pending " " line
              if (line ~ /\\$/) { sub(/ *\\$/, "", line); pending = line; next }
              pending = ""; if (line ~ /samples\//) print line; next }
    { pending = "" }' "$source_dir/README.md")
[ "${#commands[@]}" -gt 0 ] || { echo "the README names the sample in no command"; exit 1; }

failed=0 ran=0
for command in "${commands[@]}"; do
  case $command in
    build/cli/velmo-csv\ *) ;;
    build/ui/qt/velmo\ --export-png\ *|build/ui/qt/velmo\ --figure\ *)
      [ -x build/ui/qt/velmo ] || { echo "skipped (built without the viewer): $command"; continue; } ;;
    *) echo "not a command this test can run without a display: $command"; failed=1; continue ;;
  esac
  status=0
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 120 bash -c "$command" 2>&1 >/dev/null) || status=$?
  ran=$((ran + 1))
  if [ "$status" -ne 0 ] || [ -n "$err" ]; then
    echo "FAILED (status $status): $command"
    [ -z "$err" ] || echo "$err"
    failed=1
  fi
done

# The README's picture is what its command draws, at least in size (the glyphs come from
# the installed fonts, so the pixels are not compared).
for picture in docs/*.png; do
  [ -e "$picture" ] || continue
  if ! cmp -s <(head -c 24 "$picture" | tail -c 8) <(head -c 24 "$source_dir/$picture" | tail -c 8); then
    echo "FAILED: $source_dir/$picture is not the size its README command draws"
    failed=1
  fi
done
echo "$ran README commands run"
exit "$failed"
