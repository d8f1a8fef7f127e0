#!/usr/bin/env bash
# Builds the benchmarks, makes the input files once (outside the repository), runs every
# benchmark with repetitions and prints one table: medians, ratios to the baselines of
# the same run, targets. Extra arguments go to velmo_bench (e.g. --benchmark_filter=plot).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

# Only the table goes to standard output; set-up, build and progress go to standard error.
./scripts/setup.sh --bench >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target velmo_bench make_argo_sample velmo-reader velmo-csv bare_csv_dump >&2
# The start-up rows need the viewer, the floor program and the probe (a build with Qt).
cmake --build build -j"$jobs" --target velmo minimal_box box_probe >&2 2>/dev/null || true

# The inputs depend only on the generator, so they are made once per generator version.
generator_version=$(sha256sum tools/make_argo_sample.cpp | cut -c1-12)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/velmo-bench/$generator_version"
mkdir -p "$cache"
make_input() {  # name profiles levels [--packed]
    local out="$cache/$1.nc"
    [ -f "$out" ] && return 0
    echo "bench: making $out" >&2
    build/tools/make_argo_sample "$out.part" --profiles "$2" --levels "$3" "${@:4}" >&2
    mv "$out.part" "$out"
}
make_input max_float 9999 1999
make_input max_packed 9999 1999 --packed
make_input typical 300 500
make_input tiny 1 1
# The max float file as netCDF-4, plain and deflated: read in the reader process.
for variant in "nc4:-k nc4" "nc4z:-k nc4 -d1"; do
    out="$cache/max_${variant%%:*}.nc"
    [ -f "$out" ] || { echo "bench: making $out" >&2; nccopy ${variant#*:} "$cache/max_float.nc" "$out.part" && mv "$out.part" "$out"; }
done

temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT

machine="$(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, \
$(free -g | awk '/^Mem:/ {print $2}') GiB RAM, $(uname -r), $(date -u '+%Y-%m-%d %H:%M UTC')"

status=0
build/bench/velmo_bench \
    --float "$cache/max_float.nc" --packed "$cache/max_packed.nc" \
    --typical "$cache/typical.nc" --tiny "$cache/tiny.nc" --temp "$temp" \
    --nc4 "$cache/max_nc4.nc" --nc4z "$cache/max_nc4z.nc" \
    --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    "$@" >"$temp/table.md" || status=$?
# The velmo-csv rows continue the same table.
bench/csv_bench.sh build "$cache/max_float.nc" "$cache" "$temp" >>"$temp/table.md" || status=$?
# And the start-up rows, under an X server of their own.
bench/startup/startup_bench.sh build "$cache" "$temp" >>"$temp/table.md" || status=$?
# So do the figures'.
bench/figure_bench.sh build "$cache" "$temp" >>"$temp/table.md" || status=$?

{
    echo
    echo "- Machine: $machine"
    echo "- Build: RelWithDebInfo (-O2 -g), g++ $(g++ -dumpfullversion)"
    cat "$temp/table.md"
} | tee build/bench-table.md
exit "$status"
