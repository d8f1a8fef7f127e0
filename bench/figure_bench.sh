#!/usr/bin/env bash
# The figure row of the benchmark table, as Markdown rows on standard output:
# `velmo --figure profile OUT --profile all` on a 223-profile real file against a
# matplotlib (Agg) loop drawing the same figure (bench/matplotlib_profiles.py: two x
# axes, ticks, labels, a two-line title, one PNG per profile). Both are whole processes,
# reading the file and writing every picture. Each pair alternates which side goes
# first; the medians of the times and of the per-pair ratios are quoted. Called by
# ./bench.sh; usage:
#   bench/figure_bench.sh BUILD_DIR CACHE_DIR TEMP_DIR [--smoke]
set -euo pipefail
build=$1 cache=$2 temp=$3
smoke=${4:-}
velmo=$build/ui/qt/velmo generator=$build/tools/make_argo_sample
python=/usr/bin/python3
loop="$(dirname "$0")/matplotlib_profiles.py"
reps=5
[ "$smoke" = --smoke ] && reps=1
[ -x "$velmo" ] || { echo "| velmo --figure profile --profile all | | | | | skipped | built without the viewer |"; exit 0; }

# The real float file of ../shared/data, else a generated one of its size.
input="$(dirname "$0")/../../shared/data/6900388_prof.nc"
what="6900388_prof.nc (223 profiles x 56 levels)"
if [ ! -f "$input" ]; then
    input=$cache/float_223.nc
    what="a generated file of 223 profiles x 56 levels"
    [ -f "$input" ] || "$generator" "$input" --profiles 223 --levels 56 --full >/dev/null
fi
profiles=$(ncdump -h "$input" | sed -n 's/^\s*N_PROF = \([0-9]*\) ;.*/\1/p')

seconds() {  # command...: wall seconds of one run, output discarded
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || { echo "figure_bench: failed: $*" >&2; exit 1; }
    awk -v a="$EPOCHREALTIME" -v b="$start" 'BEGIN {printf "%.6f\n", a - b}'
}
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
fmt_time() { awk -v s="$1" 'BEGIN {if (s < 1) printf "%.1f ms", s*1000; else printf "%.3f s", s}'; }
rate() { awk -v n="$profiles" -v s="$1" 'BEGIN {printf "%.0f profiles/s", n / s}'; }

run_velmo() { rm -rf "$temp/figures"; "$velmo" --figure profile "$temp/figures" --profile all "$input"; }
run_python() { rm -rf "$temp/matplotlib"; "$python" "$loop" "$input" "$temp/matplotlib"; }
run_velmo
[ "$(ls "$temp/figures" | wc -l)" -eq "$profiles" ] || { echo "figure_bench: velmo drew no figure per profile" >&2; exit 1; }

velmo_times=() python_times=() ratios=()
for ((i = 0; i < reps; i++)); do
    if ((i % 2 == 0)); then tv=$(seconds run_velmo); tp=$(seconds run_python); else tp=$(seconds run_python); tv=$(seconds run_velmo); fi
    velmo_times+=("$tv") python_times+=("$tp") ratios+=("$(ratio_of "$tp" "$tv")")
done
echo "figure_bench: velmo ${velmo_times[*]} / matplotlib ${python_times[*]}" >&2
t_velmo=$(printf '%s\n' "${velmo_times[@]}" | median)
t_python=$(printf '%s\n' "${python_times[@]}" | median)
ratio=$(printf '%s\n' "${ratios[@]}" | median)
rm -rf "$temp/figures" "$temp/matplotlib"
verdict=$([ "$smoke" = --smoke ] && echo "(smoke)" || awk -v r="$ratio" 'BEGIN {print (r >= 10 ? "MET" : "NOT MET")}')
echo "| matplotlib (Agg) loop, one PNG per profile of $what (baseline) | $(fmt_time "$t_python") |  |  |  |  | $(rate "$t_python") |"
echo "| velmo --figure profile OUT --profile all, same file | $(fmt_time "$t_velmo") | $(fmt_time "$t_python") | $(ratio_of "$t_velmo" "$t_python") (paired speed $ratio x) | >= 10 x baseline profiles/s | $verdict | $(rate "$t_velmo") |"
