#!/bin/sh
# Side by side on the same generated clips, in one run:
#   probe    bench_probe probe (BRNFFmpegMovie + metadata wrapper, one process)
#            vs ffprobe -show_format -show_streams, once per file
#   posters  bench_probe posters (256x144 JPEG, one process)
#            vs ffmpegthumbnailer -s 256 -i F -o O, once per file
#   posters, a process per clip: bench_probe poster F O, once per file
# Prints the median of each side over the repeats and the ratios.
# Usage: bench/compare-probe.sh [BUILD]   (CLIPS=200 REPEATS=5 by default)
set -eu

BUILD=${1:-build}
OURS="$BUILD/bench/bench_probe"
CLIPS=${CLIPS:-200}
REPEATS=${REPEATS:-5}

[ -x "$OURS" ] || { echo "compare-probe: $OURS not built (configure with -DFENLO_BUILD_BENCH=ON)" >&2; exit 1; }
for tool in ffmpeg ffprobe ffmpegthumbnailer; do
  command -v "$tool" >/dev/null || { echo "compare-probe: $tool not installed; skipped" >&2; exit 0; }
done

T=$(mktemp -d "${TMPDIR:-/tmp}/compare-probe.XXXXXX")
trap 'rm -rf "$T"' EXIT INT TERM
mkdir -p "$T/clips" "$T/kinds"

# Five kinds of 2-second 640x360 clips, as cameras write them; copied round
# robin to CLIPS files so both sides read the same bytes.
make_kind() {  # name, then output options
  name=$1
  shift
  ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=640x360:rate=25 \
    -f lavfi -i sine=sample_rate=48000 -t 2 -timecode 01:00:00:00 "$@" "$T/kinds/$name"
}
make_kind a.mov -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac
make_kind b.mp4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac
make_kind c.mts -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a ac3 -f mpegts
make_kind d.mxf -c:v mpeg2video -b:v 8M -c:a pcm_s16le
make_kind e.avi -c:v mpeg4 -q:v 3 -c:a pcm_s16le
set -- "$T"/kinds/*
kinds=$#
i=0
while [ "$i" -lt "$CLIPS" ]; do
  n=$((i % kinds + 1))
  eval "kind=\${$n}"
  cp "$kind" "$T/clips/$(printf 'clip%04d' "$i").${kind##*.}"
  i=$((i + 1))
done

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f\n", b - a }'; }  # start, end
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); if (NR % 2) print v[m]; else print (v[m] + v[m + 1]) / 2 }'; }
# Each run's seconds go to its own file; the files give the medians.
run() {  # label, command...
  label=$1
  shift
  start=$(now)
  "$@" >/dev/null 2>&1 || { echo "compare-probe: $label failed" >&2; exit 1; }
  elapsed "$start" "$(now)" >>"$T/$label.times"
}

ffprobe_all() { for f in "$T"/clips/*; do ffprobe -v error -show_format -show_streams "$f" >/dev/null; done; }
thumbnailer_all() { for f in "$T"/clips/*; do ffmpegthumbnailer -s 256 -i "$f" -o "$T/theirs/${f##*/}.jpg"; done; }
ours_posters() { "$OURS" posters "$T/clips" "$T/ours"; }
ours_poster_each() { for f in "$T"/clips/*; do "$OURS" poster "$f" "$T/each/${f##*/}.jpg"; done; }

# The first pass warms the page cache for both sides and checks the answers.
handled=$("$OURS" probe "$T/clips")
[ "$handled" -eq "$CLIPS" ] || { echo "compare-probe: bench_probe probed $handled of $CLIPS clips" >&2; exit 1; }
ffprobe_all

r=0
while [ "$r" -lt "$REPEATS" ]; do
  rm -rf "$T/ours" "$T/theirs" "$T/each"
  mkdir -p "$T/ours" "$T/theirs" "$T/each"
  run probe_ours "$OURS" probe "$T/clips"
  run probe_ffprobe ffprobe_all
  run posters_ours ours_posters
  run posters_thumbnailer thumbnailer_all
  run posters_ours_each ours_poster_each
  r=$((r + 1))
done
posters=$(find "$T/ours" -name '*.jpg' | wc -l)
[ "$posters" -eq "$CLIPS" ] || { echo "compare-probe: only $posters of $CLIPS posters written" >&2; exit 1; }
size=$(identify -format '%wx%h' "$(find "$T/ours" -name '*.jpg' | head -1)" 2>/dev/null || echo "?")

m() { median <"$T/$1.times"; }
po=$(m probe_ours); pf=$(m probe_ffprobe)
qo=$(m posters_ours); qt=$(m posters_thumbnailer); qe=$(m posters_ours_each)
printf 'clips: %d (mov, mp4, mts, mxf, avi; 640x360, 2 s), %d repeats, medians in seconds\n' "$CLIPS" "$REPEATS"
printf 'probe    BRNFFmpegMovie+metadata %8.3f   ffprobe -show_format -show_streams %8.3f   ffprobe/ours %sx (goal >= 3)\n' \
  "$po" "$pf" "$(ratio "$pf" "$po")"
printf 'posters  QTMovie posterFrame     %8.3f   ffmpegthumbnailer -s 256          %8.3f   ours/theirs  %sx (goal <= 1.0)\n' \
  "$qo" "$qt" "$(ratio "$qo" "$qt")"
printf 'posters  a process per clip      %8.3f                                              ours/theirs  %sx\n' \
  "$qe" "$(ratio "$qe" "$qt")"
printf 'our poster size: %s\n' "$size"
