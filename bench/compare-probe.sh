#!/bin/sh
# Side by side on the same generated clips, in one run (bench/side_by_side.py:
# alternating pairs, medians, wall / CPU / 2-core ratios):
#   probe    bench_probe probe (BRNFFmpegMovie + metadata wrapper, one process)
#            vs ffprobe -show_format -show_streams, once per file
#   posters  bench_probe posters (256x144 JPEG, one process)
#            vs ffmpegthumbnailer -s 256 -i F -o O, once per file
#   posters, a process per clip: bench_probe poster F O, once per file,
#            vs the same ffmpegthumbnailer runs
# Every run of ours checks its own answer (clips probed, posters written).
# Goals (ours / theirs): probe <= 0.33 (ffprobe at least 3 times slower),
# posters <= 1.0.
# Usage: bench/compare-probe.sh [BUILD]   (CLIPS=200 PAIRS=5 by default)
set -eu

BUILD=$(cd "${1:-build}" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OURS="$BUILD/bench/bench_probe"
CLIPS=${CLIPS:-200}
export PAIRS=${PAIRS:-5}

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

[ "$("$OURS" probe "$T/clips")" -eq "$CLIPS" ] || { echo "compare-probe: bench_probe did not probe all $CLIPS clips" >&2; exit 1; }
echo "clips: $CLIPS (mov, mp4, mts, mxf, avi; 640x360, 2 s)"

# Each poster run starts from an empty folder and checks its count, so a
# run that writes fewer posters fails instead of looking fast.
export OURS T CLIPS
tab=$(printf '\t')
posters_done='[ "$(find "$T/$1" -name "*.jpg" | wc -l)" -eq "$CLIPS" ]'
fresh='rm -rf "$T/$1" && mkdir "$T/$1"'
probe_ours='[ "$("$OURS" probe "$T/clips")" -eq "$CLIPS" ]'
probe_theirs='for f in "$T"/clips/*; do ffprobe -v error -show_format -show_streams "$f" >/dev/null || exit 1; done'
posters_ours="set -- ours; $fresh"' && "$OURS" posters "$T/clips" "$T/ours" && '"$posters_done"
posters_each="set -- each; $fresh"' && for f in "$T"/clips/*; do "$OURS" poster "$f" "$T/each/${f##*/}.jpg" || exit 1; done && '"$posters_done"
posters_theirs="set -- theirs; $fresh"' && for f in "$T"/clips/*; do ffmpegthumbnailer -s 256 -i "$f" -o "$T/theirs/${f##*/}.jpg" || exit 1; done && '"$posters_done"
{
  printf '%s\n' "probe: library+metadata vs ffprobe per file$tab$probe_ours$tab$probe_theirs"
  printf '%s\n' "posters: one process vs ffmpegthumbnailer per file$tab$posters_ours$tab$posters_theirs"
  printf '%s\n' "posters: a process per clip vs ffmpegthumbnailer$tab$posters_each$tab$posters_theirs"
} >"$T/comparisons"
python3 "$ROOT/bench/side_by_side.py" <"$T/comparisons"

size=$(identify -format '%wx%h' "$(find "$T/ours" -name '*.jpg' | head -1)" 2>/dev/null || echo "?")
echo "our poster size: $size"
echo "goals (ours / theirs): probe <= 0.33, posters <= 1.0"
