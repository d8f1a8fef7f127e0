#!/usr/bin/env bash
# Redraws packaging/velmo.svg and packaging/velmo.png (256 px) from packaging/make_icon.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build --target velmo_make_icon -j8
build/packaging/velmo_make_icon packaging/velmo.svg packaging/velmo.png
echo "make_icon: wrote packaging/velmo.svg and packaging/velmo.png"
