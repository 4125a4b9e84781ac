#!/usr/bin/env bash
# Converts documents through the engine and through the tools users would pick instead, interleaved in one run
# at the same settings, and prints each tool's median time, peak memory and minor page faults and the engine's
# ratios to them.
#   bench/engine_vs_peers.sh [document.pdf]
# Default document: ../shared/corpus/GeoTopo-komprimiert.pdf beside the repository (or $QV_BENCH_PDF).
#   QV_BENCH_RUNS    runs of each conversion (default 3); the median counts
#   QV_BENCH_ONLY    a pattern of the rows to run (grep -E over the setting's name), e.g. '300 dpi'
#   QV_BENCH_BEFORE  a folder holding another libqvengine.so, run as "before" beside the engine
#   QV_BENCH_PEERS   0 to leave the other tools out (the engine against "before" only)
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
runs=${QV_BENCH_RUNS:-3}
only=${QV_BENCH_ONLY:-.}
before=${QV_BENCH_BEFORE:-}
peers=${QV_BENCH_PEERS:-1}

# make_pdf <out> <width pt> <height pt> <content file>: a one-page document around a content stream.
make_pdf() {
  local out=$1 w=$2 h=$3 content=$4 offsets=() o start
  add() { offsets+=("$(stat -c %s "$out")"); printf '%s' "$1" >>"$out"; }
  printf '%%PDF-1.4\n' >"$out"
  add $'1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n'
  add $'2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n'
  add "3 0 obj
<< /Type /Page /Parent 2 0 R /MediaBox [0 0 $w $h] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>
endobj
"
  add "4 0 obj
<< /Length $(stat -c %s "$content") >>
stream
"
  cat "$content" >>"$out"
  printf '\nendstream\nendobj\n' >>"$out"
  add $'5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n'
  start=$(stat -c %s "$out")
  { printf 'xref\n0 6\n0000000000 65535 f \n'
    for o in "${offsets[@]}"; do printf '%010d 00000 n \n' "$o"; done
    printf 'trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%s\n%%%%EOF\n' "$start"; } >>"$out"
}

# An A0 page of coloured areas, a line and a text; and a page whose content stream repeats an unknown
# operator five million times, so that Poppler reports an error for each.
cat >"$work/a0.txt" <<'PAGE'
0.9 0.2 0.1 rg 100 100 2184 3170 re f
0.1 0.5 0.9 rg 300 300 1784 2770 re f
1 1 1 rg 600 600 1184 2170 re f
0 0 0 rg BT /F1 120 Tf 700 2000 Td (A0 page) Tj ET
0 0.6 0.2 RG 20 w 200 200 m 2184 3170 l S
PAGE
make_pdf "$work/a0.pdf" 2384 3370 "$work/a0.txt"
{ echo "0 0 0 rg BT /F1 24 Tf 72 700 Td (damaged content) Tj ET"; awk 'BEGIN { for (i = 0; i < 5000000; i++) print "qx" }'; } >"$work/bad.txt"
make_pdf "$work/damaged.pdf" 612 792 "$work/bad.txt"
rm -f "$work/bad.txt"

# measure <command...>: one run into a fresh folder; sets seconds, peak (KiB) and faults (minor page faults).
measure() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
    echo "failed: $*" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  }
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, t, ":"); v = 0; for (i = 1; i <= n; i++) v = v * 60 + t[i]; print v }' "$work/time.txt")
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  faults=$(awk -F': ' '/Minor \(reclaiming a frame\) page faults/ {print $2}' "$work/time.txt")
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# row <setting> <document> <engine arguments> -- <peer name> <peer command...> [-- <peer name> <command...>]:
# every tool once per run, in turn, so that the machine's load falls on all of them alike.
row() {
  local setting=$1 doc=$2 engine_args=() tools=() cmds=() i r
  shift 2
  [[ $setting =~ $only ]] || return 0
  while [ $# -gt 0 ] && [ "$1" != -- ]; do engine_args+=("$1"); shift; done
  local names=(engine) lines=()
  lines+=("$driver $(printf '%q ' "$doc") $work/out/ ${engine_args[*]}")
  [ -n "$before" ] && { names+=(before); lines+=("env QV_ENGINE_DIR=$before ${lines[0]}"); }
  while [ "$peers" != 0 ] && [ $# -gt 0 ]; do
    shift
    local name=$1 cmd=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do cmd+=("$(printf '%q' "$1")"); shift; done
    names+=("$name"); lines+=("${cmd[*]}")
  done
  declare -A times=() peaks=() minor=()
  for ((r = 0; r < runs; r++)); do
    for i in "${!names[@]}"; do
      # shellcheck disable=SC2086
      eval "measure ${lines[$i]}"
      times[$i]+="$seconds "
      peaks[$i]+="$peak "
      minor[$i]+="$faults "
    done
  done
  local t0 p0 f0
  for i in "${!names[@]}"; do
    # shellcheck disable=SC2086
    local t p f
    t=$(median ${times[$i]}); p=$(median ${peaks[$i]}); f=$(median ${minor[$i]})
    if [ "$i" = 0 ]; then t0=$t; p0=$p; f0=$f; fi
    printf '%-30s %-9s %9.2f s %9.1f MiB %9d  %s\n' "$setting" "${names[$i]}" "$t" \
      "$(awk -v k="$p" 'BEGIN {print k / 1024}')" "$f" \
      "$([ "$i" = 0 ] && echo - || awk -v a="$t0" -v b="$t" -v m="$p0" -v n="$p" -v x="$f0" -v y="$f" \
        'BEGIN {printf "engine / %s: %.2f time, %.2f memory, %.2f faults", "'"${names[$i]}"'", a / b, m / n, x / y}')"
  done
}

printf '%s: %s pages; medians of %s interleaved runs\n\n' "$(basename "$pdf")" \
  "$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')" "$runs"
printf '%-30s %-9s %11s %13s %9s  %s\n' setting tool time "peak" faults ratio
out=$work/out/p
row "150 dpi 24-bit LZW" "$pdf" 150 lzw24 -- pdftoppm pdftoppm -r 150 -tiff -tiffcompression lzw "$pdf" "$out"
row "300 dpi 24-bit LZW" "$pdf" 300 lzw24 -- pdftoppm pdftoppm -r 300 -tiff -tiffcompression lzw "$pdf" "$out"
row "300 dpi 24-bit JPEG (q75)" "$pdf" 300 jpeg24 -- pdftoppm pdftoppm -r 300 -tiff -tiffcompression jpeg "$pdf" "$out"
row "300 dpi 1-bit G4" "$pdf" 300 g4 -- pdftoppm pdftoppm -r 300 -mono -tiff -tiffcompression ccittfax4 "$pdf" "$out" \
  -- gs gs -q -dSAFER -dBATCH -dNOPAUSE -r300 -sDEVICE=tiffg4 -sOutputFile="$out%05d.tif" "$pdf"
row "500 dpi 24-bit LZW" "$pdf" 500 lzw24 -- pdftoppm pdftoppm -r 500 -tiff -tiffcompression lzw "$pdf" "$out"
row "600 dpi 24-bit LZW" "$pdf" 300 lzw24 zoom=200 -- pdftoppm pdftoppm -r 600 -tiff -tiffcompression lzw "$pdf" "$out"
row "600 dpi 1-bit G4" "$pdf" 300 g4 zoom=200 -- pdftoppm pdftoppm -r 600 -mono -tiff -tiffcompression ccittfax4 "$pdf" "$out"
row "A0 page 500 dpi 24-bit LZW" "$work/a0.pdf" 500 lzw24 -- pdftoppm pdftoppm -r 500 -tiff -tiffcompression lzw \
  "$work/a0.pdf" "$out"
row "A0 page 500 dpi 1-bit G4" "$work/a0.pdf" 500 g4 -- pdftoppm pdftoppm -r 500 -mono -tiff \
  -tiffcompression ccittfax4 "$work/a0.pdf" "$out"
row "damaged page 150 dpi 24-bit LZW" "$work/damaged.pdf" 150 lzw24 -- pdftoppm pdftoppm -q -r 150 -tiff \
  -tiffcompression lzw "$work/damaged.pdf" "$out"
