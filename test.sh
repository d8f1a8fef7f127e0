#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then runs the non-window tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, fuzzes for a minute and
# replays the recorded crash inputs. The last line says whether all of it passed.
set -euo pipefail
cd "$(dirname "$0")"
jobs=${JOBS:-$(nproc)}  # JOBS=8 ./test.sh on a shared machine
trap 'echo "test.sh: FAILED (see above)" >&2' ERR

./scripts/setup.sh --test

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVELMO_WITH_BENCH=ON -DVELMO_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
tests=$(ctest --test-dir build -N | sed -n 's/^Total Tests: //p')

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELMO_SANITIZE=ON \
  -DVELMO_WITH_UI=OFF -DVELMO_WITH_BENCH=OFF -DBUILD_TESTING=ON -DVELMO_WERROR=ON
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -LE 'qt|package'
sanitized=$(ctest --test-dir build-sanitize -N -LE 'qt|package' | sed -n 's/^Total Tests: //p')

# A minute of fuzzing of loading and browsing, then a replay of the crashes found so far.
# libFuzzer's closing note on the replay ("fuzzing was not performed") is not a failure.
scripts/fuzz.sh 60

echo "test.sh: all passed: $tests tests, $sanitized under the sanitizers, a minute of fuzzing and the crash replay"
