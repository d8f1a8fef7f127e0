#!/usr/bin/env bash
# Refreshes docs/velmo.png, the README's picture: the offscreen viewer on a generated
# sample (the one ./run.sh makes), the third profile selected and plotted.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j8 --target velmo_screenshot make_argo_sample
sample=$(mktemp -d)
trap 'rm -rf "$sample"' EXIT
build/tools/make_argo_sample "$sample/sample.nc" --profiles 300 --levels 120 --full
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/tests/qt/velmo_screenshot "$sample/sample.nc" 3 docs/velmo.png
echo "screenshot: wrote docs/velmo.png"
