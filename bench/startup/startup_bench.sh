#!/usr/bin/env bash
# The start-up rows of the benchmark table, as Markdown rows on standard output, under a
# virtual X server of their own:
#   1. start to the confirmation box (its first paint), for a classic and a netCDF-4
#      file, against minimal_box: a Qt program that shows the same box, with Qt's Japanese
#      translations, and nothing else;
#   2. the box's OK clicked to the main window's first paint, against that paint alone.
# Each pair alternates which side goes first; medians of times and of per-pair ratios.
# Called by ./bench.sh; usage:
#   bench/startup/startup_bench.sh BUILD_DIR CACHE_DIR TEMP_DIR [--smoke]
set -euo pipefail
build=$1 cache=$2 temp=$3
smoke=${4:-}
velmo=$build/ui/qt/velmo minimal=$build/bench/startup/minimal_box probe=$build/bench/startup/libbox_probe.so
generator=$build/tools/make_argo_sample
reps=15
[ "$smoke" = --smoke ] && reps=1
for program in "$velmo" "$minimal" "$probe"; do
    [ -e "$program" ] || { echo "startup_bench: no $program (a build without Qt): rows left out" >&2; exit 0; }
done
command -v Xvfb >/dev/null || { echo "startup_bench: no Xvfb: rows left out" >&2; exit 0; }

# A real single-cycle file when the shared files are beside the checkout, else one made
# to its size (1 profile of 75 levels); its netCDF-4 copy.
classic=${VELMO_REAL_FILE:-$(dirname "$0")/../../../shared/data/D4900785_048.nc}
if [ ! -f "$classic" ]; then
    classic=$cache/startup_classic.nc
    [ -f "$classic" ] || "$generator" "$classic" --profiles 1 --levels 75 >/dev/null
fi
nc4=$temp/startup_nc4.nc
nccopy -k nc4 "$classic" "$nc4"
profiles=$(ncdump -h "$classic" | sed -n 's/^\s*N_PROF = \([0-9]*\).*/\1/p')

# Xvfb picks a free display and writes its number to the descriptor given.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
read -r -t 10 display <&"$display_fd" || { echo "startup_bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display XDG_RUNTIME_DIR=$temp/runtime
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

probe_out=$temp/probe.txt
# probed [--accept] PROGRAM ARGS...: runs one start with the probe; sets box (seconds from
# the start to the box's first paint) and, with --accept, accept_paint and paint_alone.
probed() {
    local accept=
    [ "$1" = --accept ] && { accept=1; shift; }
    rm -f "$probe_out"
    # The probe ends a viewer at its box while its next reader is still starting: the
    # pause lets that end before the next start is timed, as a user's starts would.
    sleep 0.2
    local start=$EPOCHREALTIME
    VELMO_PROBE_OUT=$probe_out VELMO_PROBE_ACCEPT=$accept LD_PRELOAD=$probe "$@" >/dev/null 2>&1 || true
    [ -s "$probe_out" ] || { echo "startup_bench: no box from $*" >&2; exit 1; }
    box=$(awk -v s="$start" '$1 == "box" {printf "%.6f", $2 - s}' "$probe_out")
    accept_paint=$(awk '$1 == "accept" {a = $2} $1 == "paint" {printf "%.6f", $2 - a}' "$probe_out")
    paint_alone=$(awk '$1 == "paint_alone" {print $2}' "$probe_out")
}
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
fmt_time() { awk -v s="$1" 'BEGIN {printf "%.1f ms", s*1000}'; }
verdict() { [ "$smoke" = --smoke ] && echo "(smoke)" || awk -v r="$1" -v l="$2" 'BEGIN {print (r <= l ? "met" : "NOT MET")}'; }

# One untimed start of each, so that every timed one meets warm caches.
probed "$minimal" "$classic" "$profiles"
probed "$velmo" "$classic"
probed "$velmo" "$nc4"

base=() classic_box=() nc4_box=() r_classic=() r_nc4=()
for ((i = 0; i < reps; i++)); do
    if ((i % 2 == 0)); then
        probed "$minimal" "$classic" "$profiles"; b=$box
        probed "$velmo" "$classic"; c=$box
        probed "$velmo" "$nc4"; n=$box
    else
        probed "$velmo" "$nc4"; n=$box
        probed "$velmo" "$classic"; c=$box
        probed "$minimal" "$classic" "$profiles"; b=$box
    fi
    base+=("$b") classic_box+=("$c") nc4_box+=("$n")
    r_classic+=("$(ratio_of "$c" "$b")") r_nc4+=("$(ratio_of "$n" "$b")")
done
accepts=() alones=() r_paint=()
for ((i = 0; i < reps; i++)); do
    probed --accept "$velmo" "$classic"
    accepts+=("$accept_paint") alones+=("$paint_alone") r_paint+=("$(ratio_of "$accept_paint" "$paint_alone")")
done
echo "startup_bench: minimal ${base[*]} / classic ${classic_box[*]} / netCDF-4 ${nc4_box[*]}" >&2
echo "startup_bench: accept to paint ${accepts[*]} / paint alone ${alones[*]}" >&2
m() { printf '%s\n' "$@" | median; }
t_base=$(m "${base[@]}") t_classic=$(m "${classic_box[@]}") t_nc4=$(m "${nc4_box[@]}")
echo "| Qt box with Qt's Japanese translations, start to its first paint (baseline) | $(fmt_time "$t_base") |  |  |  |  | bench/startup/minimal_box |"
echo "| velmo FILE, start to the confirmation box, classic | $(fmt_time "$t_classic") | $(fmt_time "$t_base") | $(ratio_of "$t_classic" "$t_base") (paired $(m "${r_classic[@]}")) | <= 1.30 x baseline | $(verdict "$(m "${r_classic[@]}")" 1.3) |  |"
echo "| velmo FILE, start to the confirmation box, netCDF-4 | $(fmt_time "$t_nc4") | $(fmt_time "$t_base") | $(ratio_of "$t_nc4" "$t_base") (paired $(m "${r_nc4[@]}")) | <= 1.30 x baseline | $(verdict "$(m "${r_nc4[@]}")" 1.3) |  |"
t_accept=$(m "${accepts[@]}") t_alone=$(m "${alones[@]}")
echo "| velmo, the box's OK to the main window's first paint | $(fmt_time "$t_accept") | $(fmt_time "$t_alone") | $(ratio_of "$t_accept" "$t_alone") (per start $(m "${r_paint[@]}")) | <= 1.20 x its paint event alone | $(verdict "$(m "${r_paint[@]}")" 1.2) | baseline: the first paint event of the client area, start to end |"
