#!/usr/bin/env bash
# The velmo-csv rows of the benchmark table, as Markdown rows on standard output:
#   1. `levels FILE all` on the largest float file against bare_csv_dump (a bare read of
#      the seven variables and plain snprintf of the same lines);
#   2. 1,000 small generated files, and 1,000 copies of a real single-cycle file with
#      every Argo variable, with -j set to the cores and -j 1 against one netCDF4-python
#      process looping over the same files, and -j set to the cores against -j 4;
#   3. whole processes on the largest float and netCDF-4 files: velmo-csv against
#      netCDF4-python reading the three level variables.
# Each pair of runs alternates which side goes first; medians of times and of per-pair
# ratios are quoted. Called by ./bench.sh; usage:
#   bench/csv_bench.sh BUILD_DIR MAX_FLOAT.nc CACHE_DIR TEMP_DIR [--smoke]
set -euo pipefail
build=$1 max_float=$2 cache=$3 temp=$4
smoke=${5:-}
csv=$build/cli/velmo-csv bare=$build/bench/csv/bare_csv_dump generator=$build/tools/make_argo_sample
python=/usr/bin/python3
loop="$(dirname "$0")/csv/netcdf4_loop.py"
reps=5 files=1000 batch_reps=9
[ "$smoke" = --smoke ] && reps=1 files=20 batch_reps=1
cores=$(nproc)

before_each=true  # run untimed before every timed run
seconds() {  # command...: wall seconds of one run, output discarded
    "$before_each"
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || { echo "csv_bench: failed: $*" >&2; exit 1; }
    div_sub "$EPOCHREALTIME" "$start"
}
div_sub() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.6f\n", a - b}'; }
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
fmt_time() { awk -v s="$1" 'BEGIN {if (s < 1) printf "%.1f ms", s*1000; else printf "%.3f s", s}'; }

# Paired runs of two commands, given as the names of two functions; prints
# "median_a median_b median_ratio_a_over_b".
paired() {
    local a=() b=() r=() i ta tb
    for ((i = 0; i < reps; i++)); do
        if ((i % 2 == 0)); then ta=$(seconds "$1"); tb=$(seconds "$2"); else tb=$(seconds "$2"); ta=$(seconds "$1"); fi
        a+=("$ta") b+=("$tb") r+=("$(ratio_of "$ta" "$tb")")
    done
    echo "csv_bench: $1 ${a[*]} / $2 ${b[*]}" >&2
    echo "$(printf '%s\n' "${a[@]}" | median) $(printf '%s\n' "${b[@]}" | median) $(printf '%s\n' "${r[@]}" | median)"
}
verdict() { [ "$smoke" = --smoke ] && echo "(smoke)" || awk -v r="$1" -v l="$2" 'BEGIN {print (r <= l ? "met" : "NOT MET")}'; }

# 1. The whole largest file in one command.
out_all=$temp/all.csv out_bare=$temp/bare.csv
run_all() { "$csv" levels "$max_float" all "$out_all"; }
run_bare() { "$bare" "$max_float" "$out_bare"; }
run_all >/dev/null 2>&1 && run_bare
cmp -s "$out_all" "$out_bare" || { echo "csv_bench: velmo-csv and bare_csv_dump wrote different bytes" >&2; exit 1; }
size=$(stat -c %s "$out_all")
read -r t_all t_bare ratio < <(paired run_all run_bare)
rm -f "$out_all" "$out_bare"
echo "| bare read of 7 variables + snprintf of all level lines, max float (baseline) | $(fmt_time "$t_bare") |  |  |  |  | $((size / 1000000)) MB of CSV, same bytes |"
echo "| velmo-csv levels FILE all, max float | $(fmt_time "$t_all") | $(fmt_time "$t_bare") | $(ratio_of "$t_all" "$t_bare") (paired $ratio) | <= 1.30 x baseline | $(verdict "$ratio" 1.3) | one level read, streamed to a temporary file and renamed |"

# 2. Many small files. Real-shaped: one profile of 75 levels, like a single-cycle file.
small=$cache/small_$files
if [ ! -f "$small/.done" ]; then
    echo "csv_bench: making $files small files in $small" >&2
    mkdir -p "$small"
    for ((i = 1; i <= files; i++)); do
        "$generator" "$small/$(printf 'R69%05d_%03d' "$i" $((i % 300))).nc" --profiles 1 --levels 75 --seed "$i" >/dev/null
    done
    touch "$small/.done"
fi
# The same against one netCDF4-python process, for a set of files described by $1.
many_files_rows() {
    local what=$1
    shift
    local inputs=("$@")
    out_j=$temp/out_j out_1=$temp/out_1 out_py=$temp/out_py
    mkdir -p "$out_j" "$out_1" "$out_py"
    run_cores() { "$csv" levels "${inputs[@]}" --out-dir "$out_j" -j "$cores"; }
    run_one() { "$csv" levels "${inputs[@]}" --out-dir "$out_1" -j 1; }
    run_four() { "$csv" levels "${inputs[@]}" --out-dir "$out_1" -j 4; }
    run_python() { "$python" "$loop" "$out_py" "${inputs[@]}"; }
    run_cores 2>/dev/null && run_python
    local first
    first=$(basename "${inputs[0]}" .nc)-levels.csv
    cmp -s "$out_j/$first" "$out_py/$first" || { echo "csv_bench: velmo-csv and netCDF4-python wrote different bytes" >&2; exit 1; }
    local saved_reps=$reps
    reps=$batch_reps  # short runs: more pairs against the machine's noise
    # Each run writes into an empty folder, as a new batch does (replacing 1,000 existing
    # files costs both sides more, and differently with the file system's rename handling).
    fresh_outputs() { rm -rf "$out_j" "$out_1" "$out_py" && mkdir -p "$out_j" "$out_1" "$out_py"; }
    before_each=fresh_outputs
    read -r t_cores t_py ratio_cores < <(paired run_cores run_python)
    read -r t_one t_py2 ratio_one < <(paired run_one run_python)
    read -r t_cores2 t_four ratio_four < <(paired run_cores run_four)
    before_each=true reps=$saved_reps
    local n=${#inputs[@]}
    rate() { awk -v n="$n" -v s="$1" 'BEGIN {printf "%.0f files/s", n/s}'; }
    speed() { awk -v r="$1" 'BEGIN {printf "%.2f x its files/s", 1/r}'; }
    echo "| netCDF4-python, one process looping over $n $what (baseline) | $(fmt_time "$t_py") |  |  |  |  | $(rate "$t_py") |"
    echo "| velmo-csv levels $n $what --out-dir, -j $cores | $(fmt_time "$t_cores") | $(fmt_time "$t_py") | $(ratio_of "$t_cores" "$t_py") (paired $ratio_cores) | >= 4.6 x baseline files/s | $(verdict "$ratio_cores" 0.2174) | $(rate "$t_cores"), $(speed "$ratio_cores") |"
    echo "| velmo-csv levels $n $what --out-dir, -j 1 | $(fmt_time "$t_one") | $(fmt_time "$t_py2") | $(ratio_of "$t_one" "$t_py2") (paired $ratio_one) | >= 3 x baseline files/s | $(verdict "$ratio_one" 0.3333) | $(rate "$t_one"), $(speed "$ratio_one") |"
    echo "| velmo-csv levels $n $what --out-dir, -j $cores against -j 4 | $(fmt_time "$t_cores2") | $(fmt_time "$t_four") | $(ratio_of "$t_cores2" "$t_four") (paired $ratio_four) | <= 0.40 x -j 4 | $(verdict "$ratio_four" 0.4) | scaling past 4 workers |"
    rm -rf "$out_j" "$out_1" "$out_py"
}
many_files_rows "files of 1 x 75" "$small"/*.nc

# Real-shaped: copies of a real single-cycle file with every Argo variable (some 300),
# when the shared real files are beside the checkout.
real_file=${VELMO_REAL_FILE:-$(dirname "$0")/../../shared/data/D4900785_048.nc}
if [ -f "$real_file" ]; then
    real=$cache/real_$files
    if [ ! -f "$real/.done" ]; then
        echo "csv_bench: making $files copies of $real_file in $real" >&2
        mkdir -p "$real"
        for ((i = 1; i <= files; i++)); do cp "$real_file" "$real/$(printf 'D49%05d_048' "$i").nc"; done
        touch "$real/.done"
    fi
    many_files_rows "copies of a real file (all Argo variables)" "$real"/*.nc
else
    echo "csv_bench: no $real_file: the real-shaped row is left out" >&2
fi

# 3. Whole processes on the largest files: velmo-csv writing the levels of one profile
# (load, first selection, the CSV) against netCDF4-python reading the same three variables.
reps=$batch_reps before_each=true
read_three='import sys, netCDF4
d = netCDF4.Dataset(sys.argv[1])
for v in ("PRES", "TEMP", "PSAL"): d[v][:]
d.close()'
for name in max_float max_nc4; do
    file=$cache/$name.nc
    [ -f "$file" ] || continue
    run_levels() { "$csv" levels "$file" 1 "$temp/levels.csv"; }
    run_python_read() { "$python" -c "$read_three" "$file"; }
    read -r t_levels t_read ratio_levels < <(paired run_levels run_python_read)
    echo "| velmo-csv levels FILE 1, whole process, $name | $(fmt_time "$t_levels") | $(fmt_time "$t_read") | $(ratio_of "$t_levels" "$t_read") (paired $ratio_levels) |  |  | baseline: netCDF4-python reading PRES, TEMP, PSAL |"
done
rm -f "$temp/levels.csv"
