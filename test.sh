#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then runs the non-window tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

./scripts/setup.sh --test

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELMO_SANITIZE=ON \
  -DVELMO_WITH_UI=OFF -DVELMO_WITH_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -LE qt

# A minute of fuzzing of loading and browsing, then a replay of the crashes found so far.
scripts/fuzz.sh 60
