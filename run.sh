#!/usr/bin/env bash
# Installs what is missing, builds, makes the bundled sample, and starts the viewer.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target velmo velmo-csv make_argo_sample

mkdir -p samples
[ -f samples/sample.nc ] || build/tools/make_argo_sample samples/sample.nc --profiles 300 --levels 120

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display is available (DISPLAY is not set); the viewer needs a desktop." >&2
  echo "run.sh: the sample is at samples/sample.nc; 'build/cli/velmo-csv list samples/sample.nc' exports it." >&2
  exit 1
fi
cd samples  # the open dialog starts here, beside the sample
exec ../build/ui/qt/velmo
