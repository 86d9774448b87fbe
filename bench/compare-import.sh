#!/bin/sh
# Importing a generated 500-clip P2 card, posters included, side by side with
# the pipeline a user would script instead on the same clip files: mediainfo
# plus ffmpegthumbnailer -s 256 per clip, one after another and on every core.
#   bench/compare-import.sh [BUILD_DIR]
set -eu
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH="$BUILD/bench/bench_app"
[ -x "$BENCH" ] || { echo "compare-import: $BENCH is not built" >&2; exit 1; }
for tool in mediainfo ffmpegthumbnailer; do
  command -v "$tool" >/dev/null || { echo "compare-import: $tool is not installed" >&2; exit 1; }
done

# The benchmark makes the card on first use; its clips are the pipeline's input.
fenlo_ms=$("$BENCH" --benchmark_filter='BM_ImportP2Card' --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_ImportP2Card/ { print $3; exit }')
VIDEO="$BUILD/bench-cards/p2-500/P2CARD/CONTENTS/VIDEO"
[ -d "$VIDEO" ] || { echo "compare-import: no card at $VIDEO" >&2; exit 1; }
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

now_ms() { date +%s%3N; }
one_clip() {  # one_clip FILE OUTDIR
  mediainfo "$1" >/dev/null
  ffmpegthumbnailer -i "$1" -o "$2/$(basename "$1").png" -s 256 >/dev/null 2>&1
}

start=$(now_ms)
for clip in "$VIDEO"/*.MXF; do one_clip "$clip" "$OUT"; done
sequential_ms=$(( $(now_ms) - start ))

start=$(now_ms)
find "$VIDEO" -name '*.MXF' -print0 |
  xargs -0 -P "$(nproc)" -I{} sh -c 'mediainfo "$1" >/dev/null; ffmpegthumbnailer -i "$1" -o "$2/$(basename "$1").png" -s 256 >/dev/null 2>&1' _ {} "$OUT"
parallel_ms=$(( $(now_ms) - start ))

clips=$(ls "$VIDEO"/*.MXF | wc -l)
awk -v clips="$clips" -v f="$fenlo_ms" -v s="$sequential_ms" -v p="$parallel_ms" -v n="$(nproc)" 'BEGIN {
  printf "clips: %d\n", clips
  printf "fenlo import (posters included):           %8.0f ms\n", f
  printf "mediainfo + ffmpegthumbnailer, one by one: %8d ms  (fenlo takes %.3fx of it)\n", s, f / s
  printf "mediainfo + ffmpegthumbnailer, %2d at once: %8d ms  (fenlo takes %.3fx of it)\n", n, p, f / p
}'
