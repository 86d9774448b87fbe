#!/bin/bash
# Side by side, in one run, on the same generated inputs:
#   the recursive walk of 100,000 files in 2,000 folders  vs  find DIR -type f
#   the MD5 of a 1 GiB file                                vs  md5sum FILE
#   a 1920x1080 frame to a 256x144 JPEG poster              vs  /usr/bin/convert -resize 256x144!
# Each side runs REPEAT times (alternating); medians and ratios are printed.
#   bench/compare-util.sh [BUILD_DIR]
set -euo pipefail
BUILD=${1:-build}
REPEAT=${REPEAT:-5}
BENCH="$BUILD/bench"
for exe in bench_util_walk bench_util_md5 bench_util_image; do
  [ -x "$BENCH/$exe" ] || { echo "compare-util: $BENCH/$exe is not built (configure with -DFENLO_BUILD_BENCH=ON)" >&2; exit 1; }
done

T=$(mktemp -d "${TMPDIR:-/tmp}/fenlo-compare-util.XXXXXX")
trap 'rm -rf "$T"' EXIT

echo "compare-util: generating inputs in $T"
python3 - "$T/tree" <<'PY'
import os, sys
root = sys.argv[1]
# 40 cards x 50 clip folders = 2,000 folders, 50 files each = 100,000 files.
for card in range(40):
    for clip in range(50):
        folder = os.path.join(root, "CARD%02d" % card, "CONTENTS", "CLIP%03d" % clip)
        os.makedirs(folder)
        for n in range(50):
            with open(os.path.join(folder, "%04d%02dAB.MXF" % (clip, n)), "wb") as f:
                f.write(b"x" * (n + 1))
PY
head -c 1G /dev/urandom >"$T/clip.MXF"
ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=1 -frames:v 1 "$T/frame.png"

# Wall time of one command in seconds.
timed() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  python3 -c "print(f'{$end - $start:.6f}')"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Median real time in seconds of one Google Benchmark case.
ours() {  # ours EXE FILTER
  "$BENCH/$1" --benchmark_filter="^$2\$" --benchmark_repetitions=1 --benchmark_min_time=0 --benchmark_format=json 2>/dev/null |
    python3 -c 'import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type") == "iteration"]
unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
print("%.6f" % (runs[0]["real_time"] * unit))'
}

compare() {  # compare TITLE GOAL EXE FILTER ENVVAR VALUE -- THEIR COMMAND...
  local title=$1 goal=$2 exe=$3 filter=$4 var=$5 value=$6
  shift 7
  local mine=() theirs=()
  export "$var=$value"
  ours "$exe" "$filter" >/dev/null  # warm the page cache on both sides
  timed "$@" >/dev/null
  for ((i = 0; i < REPEAT; i++)); do
    mine+=("$(ours "$exe" "$filter")")
    theirs+=("$(timed "$@")")
  done
  unset "$var"
  local m t
  m=$(printf '%s\n' "${mine[@]}" | median)
  t=$(printf '%s\n' "${theirs[@]}" | median)
  python3 -c "
m, t = $m, $t
print(f'{\"$title\":<48} ours {m*1000:9.1f} ms   theirs {t*1000:9.1f} ms   ratio {m/t:5.2f}x  (goal $goal)')"
}

echo "compare-util: median of $REPEAT runs each, wall time"
compare "walk 100k files / 2000 folders vs find -type f" "<= 1.5x" bench_util_walk BM_SourceFilesAtDirectoryRecursive/real_time \
  FENLO_BENCH_TREE "$T/tree" -- find "$T/tree" -type f
compare "walk with sizes vs find -type f -printf %s" "report" bench_util_walk BM_SourceFilesAtDirectoryWithSizes/real_time \
  FENLO_BENCH_TREE "$T/tree" -- find "$T/tree" -type f -printf '%s %p\n'
compare "MD5 of 1 GiB vs md5sum" "<= 1.1x" bench_util_md5 BM_Md5ChecksumForFile/real_time \
  FENLO_BENCH_FILE "$T/clip.MXF" -- md5sum "$T/clip.MXF"
if [ -x /usr/bin/convert ]; then
  compare "poster file to file vs convert -resize 256x144!" "report" bench_util_image BM_CropImageFileToFile/real_time \
    FENLO_BENCH_FRAME "$T/frame.png" -- /usr/bin/convert "$T/frame.png" -resize '256x144!' -quality 90 "$T/convert.jpg"
  export FENLO_BENCH_FRAME="$T/frame.png"
  echo "$(printf '%-48s' 'poster scaling in memory (decoded frame)') ours $(python3 -c "print(f'{$(ours bench_util_image BM_CropImageToDimensions/real_time)*1000:9.2f}')") ms"
  unset FENLO_BENCH_FRAME
else
  echo "compare-util: /usr/bin/convert is not installed; poster comparison skipped"
fi
