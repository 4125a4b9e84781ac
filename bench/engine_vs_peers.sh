#!/usr/bin/env bash
# Converts one document through the engine and through the tools users would pick instead, at the same
# settings, and prints pages per second, peak memory and the engine's ratio to each peer.
#   bench/engine_vs_peers.sh [document.pdf]
# Default document: ../shared/corpus/GeoTopo-komprimiert.pdf beside the repository (or $QV_BENCH_PDF);
# $QV_BENCH_RUNS runs of each (default 3), of which the fastest counts.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
pdf=${1:-${QV_BENCH_PDF:-$repo/../shared/corpus/GeoTopo-komprimiert.pdf}}
[ -f "$pdf" ] || { echo "no document: $pdf" >&2; exit 2; }

# The release build of scripts/setup --bench, limited to what this benchmark runs.
"$repo/scripts/setup" --deps
build=$repo/build-bench
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$repo" -B "$build" "${generator[@]}" -DQV_BUILD_BENCH=ON -DQV_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target engine_convert >/dev/null || { echo "engine_convert did not build" >&2; exit 2; }
driver=$build/bench/engine_convert

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')

runs=${QV_BENCH_RUNS:-3}

# measure <label> <command...>: runs the command $runs times, each into a fresh folder, and keeps the fastest
# run (other processes on the machine only ever slow a run down): seconds, peak (KiB) and files of that run.
measure() {
  local label=$1 run s
  shift
  seconds=
  for ((run = 0; run < runs; run++)); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
      echo "$label failed:" >&2
      cat "$work/stderr.txt" >&2
      exit 1
    }
    s=$(awk -F': ' '/Elapsed \(wall clock\)/ {
        n = split($2, t, ":"); v = 0; for (i = 1; i <= n; i++) v = v * 60 + t[i]; print v }' "$work/time.txt")
    if [ -z "$seconds" ] || awk -v a="$s" -v b="$seconds" 'BEGIN {exit !(a < b)}'; then
      seconds=$s
      peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
      files=$(find "$work/out" -type f | wc -l)
    fi
  done
}

printf '%s: %s pages, fastest of %s runs each\n\n' "$(basename "$pdf")" "$pages" "$runs"
printf '%-22s %-9s %8s %9s %6s  %s\n' setting tool "pages/s" "peak MiB" files "engine vs tool"
for dpi in 150 300; do
  for mode in lzw24 g4; do
    if [ "$mode" = lzw24 ]; then
      setting="$dpi dpi 24-bit LZW"
      poppler=(pdftoppm -r "$dpi" -tiff -tiffcompression lzw "$pdf" "$work/out/p")
      gs=(gs -q -dSAFER -dBATCH -dNOPAUSE -r"$dpi" -sDEVICE=tiff24nc -sCompression=lzw
        -sOutputFile="$work/out/p%05d.tif" "$pdf")
    else
      setting="$dpi dpi 1-bit G4"
      poppler=(pdftoppm -r "$dpi" -mono -tiff -tiffcompression ccittfax4 "$pdf" "$work/out/p")
      gs=(gs -q -dSAFER -dBATCH -dNOPAUSE -r"$dpi" -sDEVICE=tiffg4 -sOutputFile="$work/out/p%05d.tif" "$pdf")
    fi
    measure engine "$driver" "$pdf" "$work/out/" "$dpi" "$mode"
    e_rate=$(awk -v p="$pages" -v s="$seconds" 'BEGIN {printf "%.2f", p / s}')
    e_peak=$peak
    printf '%-22s %-9s %8s %9.1f %6s  %s\n' "$setting" engine "$e_rate" "$(awk -v k="$peak" 'BEGIN {print k / 1024}')" \
      "$files" "-"
    for tool in pdftoppm gs; do
      if [ "$tool" = pdftoppm ]; then measure "$tool" "${poppler[@]}"; else measure "$tool" "${gs[@]}"; fi
      rate=$(awk -v p="$pages" -v s="$seconds" 'BEGIN {printf "%.2f", p / s}')
      ratio=$(awk -v a="$e_rate" -v b="$rate" -v m="$e_peak" -v n="$peak" \
        'BEGIN {printf "%.2fx speed, %.2fx mem", a / b, m / n}')
      printf '%-22s %-9s %8s %9.1f %6s  %s\n' "$setting" "$tool" "$rate" "$(awk -v k="$peak" 'BEGIN {print k / 1024}')" \
        "$files" "$ratio"
    done
  done
done
