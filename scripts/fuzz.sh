#!/usr/bin/env bash
# Builds the libFuzzer target with clang and runs it for SECONDS (default 60) in all: three
# quarters on the classic path in-process, with a seed corpus of small generated files
# and the real classic files in ../shared/data; one quarter on netCDF-4 inputs, which go
# through the reader process (a crash or hang of the reader is handled, one of the
# caller is a failure). Then replays every input of tests/fuzz/crashes and
# tests/fuzz/library_crashes, each of which must now pass.
# clang has no CP932 execution character set, so this build keeps the viewer's texts in
# UTF-8; the target checks memory safety and results, never text bytes
# (tests/fuzz/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz-clang
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

cxx=$(command -v clang++-14 || command -v clang++)
cc=$(command -v clang-14 || command -v clang)
cmake -S tests/fuzz -B "$build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"

seeds="$build/seeds"
corpus="$build/corpus"
hdf_seeds="$build/hdf_seeds"
hdf_corpus="$build/hdf_corpus"
# Each run starts from the seeds alone, so its time stays what was asked for; set
# FUZZ_KEEP_CORPUS=1 to go on from the inputs earlier runs found.
rm -rf "$seeds" "$hdf_seeds"
[ "${FUZZ_KEEP_CORPUS:-0}" = 1 ] || rm -rf "$corpus" "$hdf_corpus"
mkdir -p "$seeds" "$corpus" "$hdf_seeds" "$hdf_corpus" "$build/found"
"$build/make_fuzz_seeds" "$seeds" >"$build/seeds.log" || { cat "$build/seeds.log"; exit 1; }
"$build/make_argo_sample" "$seeds/sample_float.nc" --profiles 6 --levels 40 --seed 1 >/dev/null
"$build/make_argo_sample" "$seeds/sample_packed.nc" --profiles 5 --levels 30 --packed --seed 2 >/dev/null
# The same files in the two other classic variants.
for f in "$seeds"/float.nc "$seeds"/packed.nc; do
  nccopy -k 64-bit-offset "$f" "${f%.nc}_cdf2.nc"
  nccopy -k cdf5 "$f" "${f%.nc}_cdf5.nc"
done
shared=../shared/data
if [ -d "$shared" ]; then
  # Classic files seed the classic run, the others the netCDF-4 one.
  for f in "$shared"/*.nc; do
    if [ "$(head -c 3 "$f")" = CDF ]; then cp "$f" "$seeds"/; else cp "$f" "$hdf_seeds"/; fi
  done
else
  echo "fuzz: $shared is absent; fuzzing the generated seeds only"
fi
# The netCDF-4 seeds: the generated ones converted, plain and deflated.
for f in "$seeds"/float.nc "$seeds"/packed.nc "$seeds"/sample_float.nc; do
  nccopy -k nc4 "$f" "$hdf_seeds/$(basename "${f%.nc}")_nc4.nc"
  nccopy -k nc4 -d1 "$f" "$hdf_seeds/$(basename "${f%.nc}")_nc4z.nc"
done
cp tests/fuzz/library_crashes/* "$hdf_seeds"/
max_len=$(( $(du -b "$seeds"/* | sort -n | tail -1 | cut -f1) + 4096 ))
hdf_max_len=$(( $(du -b "$hdf_seeds"/* | sort -n | tail -1 | cut -f1) + 4096 ))

# Leaks inside libnetcdf and libhdf5 on their own error paths are not ours to mend;
# a leak from the viewer's code has no frame in them and is still reported.
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TMPDIR="${TMPDIR:-/tmp}"

fuzzer="$build/fuzz_load"
hdf_seconds=$(( seconds / 4 ))
classic_seconds=$(( seconds - hdf_seconds ))
if [ "$classic_seconds" -gt 0 ]; then
  "$fuzzer" -max_total_time="$classic_seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 \
    -max_len="$max_len" \
    -artifact_prefix="$build/found/" -print_final_stats=1 "$corpus" "$seeds"
fi
# The reader's time limit (2 s) lies well within libFuzzer's, so a reader that hangs is
# handled and only a caller that hangs counts.
export VELMO_FUZZ_READER_TIMEOUT=2
if [ "$hdf_seconds" -gt 0 ]; then
  VELMO_FUZZ_HDF5=1 "$fuzzer" -max_total_time="$hdf_seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -timeout=20 -max_len="$hdf_max_len" \
    -artifact_prefix="$build/found/" -print_final_stats=1 "$hdf_corpus" "$hdf_seeds"
fi
echo "fuzz: replaying tests/fuzz/library_crashes through the reader"
VELMO_FUZZ_HDF5=1 "$fuzzer" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=20 tests/fuzz/library_crashes/*

shopt -s nullglob
crashes=(tests/fuzz/crashes/*)
if [ ${#crashes[@]} -gt 0 ]; then
  echo "fuzz: replaying ${#crashes[@]} recorded crash input(s)"
  # No request of a gigabyte passes: libnetcdf 4.9 sizes header buffers from damaged
  # counts before it checks them (Unidata/netcdf-c#3377), which the viewer's own check
  # of classic files must keep from it; the viewer's largest block is 80 MB.
  "$fuzzer" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 "${crashes[@]}"
fi
