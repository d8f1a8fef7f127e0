#!/usr/bin/env bash
# Installs what is missing for building and running, builds the programs, makes the
# bundled sample, and starts the viewer on it.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh
# Only the programs: the tests and benchmarks (and what they need) come with ./test.sh.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DVELMO_WITH_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target velmo velmo-csv make_argo_sample

mkdir -p samples
[ -f samples/sample.nc ] || build/tools/make_argo_sample samples/sample.nc --profiles 300 --levels 120 --full

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: the sample is at samples/sample.nc; 'build/cli/velmo-csv list samples/sample.nc' exports it without a display." >&2
fi
exec build/ui/qt/velmo samples/sample.nc
