#!/bin/sh
# Importing a generated 500-clip P2 card, posters included, side by side with
# the pipeline a user would script instead on the same clip files: mediainfo
# plus ffmpegthumbnailer -s 256 per clip, one after another and on every core.
# Alternating pairs, medians, wall / CPU / 2-core ratios (bench/side_by_side.py).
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
OUT=$(mktemp -d "${TMPDIR:-/tmp}/compare-import.XXXXXX")
trap 'rm -rf "$OUT"' EXIT INT TERM

clips=$(ls "$VIDEO"/*.MXF | wc -l)
echo "clips: $clips; fenlo import (posters included) alone: $fenlo_ms ms per import"
# One bench_app run imports the card three times (its fixed iterations).
export BENCH VIDEO OUT
tab=$(printf '\t')
ours="\"\$BENCH\" --benchmark_filter=BM_ImportP2Card"
one='mediainfo "$1" >/dev/null; ffmpegthumbnailer -i "$1" -o "$OUT/$(basename "$1").png" -s 256 >/dev/null 2>&1'
{
  printf '%s\n' "import vs mediainfo + ffmpegthumbnailer, one by one${tab}$ours${tab}for clip in \"\$VIDEO\"/*.MXF; do sh -c '$one' _ \"\$clip\"; done${tab}3"
  printf '%s\n' "import vs mediainfo + ffmpegthumbnailer, all cores${tab}$ours${tab}find \"\$VIDEO\" -name '*.MXF' -print0 | xargs -0 -P \"\$(nproc)\" -I{} sh -c '$one' _ {}${tab}3"
} >"$OUT/comparisons"
python3 "$ROOT/bench/side_by_side.py" <"$OUT/comparisons"
