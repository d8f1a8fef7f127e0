#!/usr/bin/env bash
# Installs the Debian packages the project needs.
#   scripts/setup.sh          what building and running the viewer need
#   scripts/setup.sh --test   that, plus the test, packaging and fuzzing tools
#   scripts/setup.sh --bench  that, plus what ./bench.sh needs (the netCDF4-python baseline)
# Idempotent: does nothing when every package is already present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libnetcdf-dev netcdf-bin
  qt6-base-dev libgl-dev qt6-translations-l10n qt6-wayland
  libseccomp-dev
  libhdf5-dev libdeflate-dev
  libudunits2-dev
  libpng-dev libfreetype-dev libfontconfig-dev
  libcairo2-dev libpango1.0-dev
  fonts-ipafont-mincho fonts-ipafont-gothic fonts-liberation2
  gmt-gshhg-low
)
if [ "${1:-}" = --test ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth openbox weston
    desktop-file-utils dpkg-dev
    parallel openssh-server
    slurm-wlm munge
    util-linux
    clang-14 libclang-rt-14-dev
    python3-netcdf4
    python3-pandas
    python3-matplotlib
    librsvg2-bin poppler-utils
    python3-gsw
  )
fi
if [ "${1:-}" = --bench ]; then
  packages+=(libbenchmark-dev python3-netcdf4 python3-matplotlib)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
