#!/bin/sh
# Side by side on the same generated cards, in one run (bench/side_by_side.py:
# alternating pairs, medians, wall / CPU / 2-core ratios):
#   cards  fenlo-probe --format json over a mixed card set (AVCHD of three
#          makers, Canon XF, MXF, Canon EOS, GoPro, plain QuickTime; CLIPS per
#          family), given the card folders as a user would (it walks them,
#          passing over the sidecars), vs mediainfo --Output=JSON over the
#          clip files
#   cards without Panasonic AVCHD: the same without that family, whose
#          metadata adds the ffmpeg report's entries to its own
#   mxf    MXF header reading of one large generated MXF file (BIG_MB):
#          fenlo-probe --format json FILE and bench_mxf dictionary FILE
#          vs mediainfo --Output=JSON FILE
#   p2     fenlo-probe over a P2 card of 50, 200 and 1,000 clips vs mediainfo
#          over its clip files, with the time per clip and the extra time per
#          clip from one size to the next (the fixed start-up left out)
#   files  a folder of 10,000 ordinary files (.json, .dat, .log, ...) and 5
#          clips, fenlo-probe vs mediainfo over the same folder
# Then the number of ffmpeg tool runs per 100 clips of the mixed set, counted
# through a wrapper: as the default tool (first on PATH) and as a tool the
# user chose (the setting FenloFFmpegPath).
# Goals: cards <= 0.5x on all cores and on 2, mxf <= 0.2x, P2 time per clip
# flat within 1.5x, the 10,000 files under 1 s.
# COLD_CACHE=N adds a table of N cold-cache pairs per comparison, the page
# cache dropped before every run (root only; off by default, and it slows
# everything else on the machine for a moment).
# Usage: bench/compare-formats2.sh [BUILD]
#   (CLIPS=50 BIG_MB=500 PAIRS=5 P2_SIZES="50 200 1000" ORDINARY=10000 COLD_CACHE=0)
set -eu

BUILD=$(cd "${1:-build}" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROBE="$BUILD/src/cli/fenlo-probe"
OURS="$BUILD/bench/bench_mxf"
CLIPS=${CLIPS:-50}
BIG_MB=${BIG_MB:-500}
P2_SIZES=${P2_SIZES:-"50 200 1000"}
ORDINARY=${ORDINARY:-10000}
COLD_CACHE=${COLD_CACHE:-0}
export PAIRS=${PAIRS:-5}
if [ "$COLD_CACHE" -gt 0 ] && [ "$(id -u)" -ne 0 ]; then
  echo "compare-formats2: COLD_CACHE needs root (it drops the page cache); no cold pass" >&2
  COLD_CACHE=0
fi

[ -x "$OURS" ] || { echo "compare-formats2: $OURS not built (configure with -DFENLO_BUILD_BENCH=ON)" >&2; exit 1; }
[ -x "$PROBE" ] || { echo "compare-formats2: $PROBE not built" >&2; exit 1; }
for tool in python3 ffmpeg mediainfo; do
  command -v "$tool" >/dev/null || { echo "compare-formats2: $tool not installed; skipped" >&2; exit 0; }
done

T=$(mktemp -d "${TMPDIR:-/tmp}/compare-formats2.XXXXXX")
trap 'rm -rf "$T"' EXIT INT TERM
# fenlo-probe's settings in a file of their own, never the user's.
export FENLO_SETTINGS_FILE="$T/settings.json"

echo "generating cards: $CLIPS clips per family and a $BIG_MB MB MXF file"
python3 "$ROOT/tests/fixtures/cards_other.py" "$T/cards" --clips "$CLIPS" --big-mxf "$BIG_MB" --nonmedia 2
python3 - "$T/cards/manifest.json" "$T/files" "$T/big" "$T/files-other" <<'PY'
import json, sys
manifest = json.load(open(sys.argv[1], encoding="utf-8"))
mixed = {"avchd_panasonic", "avchd_canon", "avchd_sony", "canon_xf", "mxf", "eos", "gopro", "quicktime"}
with open(sys.argv[2], "w") as out, open(sys.argv[4], "w") as other:
    for clip in manifest["clips"]:
        if clip["family"] in mixed:
            out.write(clip["path"] + "\n")
            if clip["family"] != "avchd_panasonic":
                other.write(clip["path"] + "\n")
with open(sys.argv[3], "w") as out:
    out.write([c["path"] for c in manifest["clips"] if c["family"] == "mxf_big"][0] + "\n")
PY
CARDS="avchd_panasonic avchd_canon avchd_sony canon_xf mxf eos gopro quicktime"
for card in $CARDS; do echo "$T/cards/$card"; done >"$T/cards-all"
for card in $CARDS; do [ "$card" = avchd_panasonic ] || echo "$T/cards/$card"; done >"$T/cards-other"
count=$(wc -l <"$T/files")
others=$(wc -l <"$T/files-other")
BIG=$(cat "$T/big")

for n in $P2_SIZES; do
  python3 "$ROOT/tests/fixtures/cards_p2_sony.py" "$T/p2-$n" --clips "$n" >/dev/null
  find "$T/p2-$n/P2CARD/CONTENTS/VIDEO" -name '*.MXF' | sort >"$T/p2-$n.files"
done
python3 - "$T/ordinary" "$ORDINARY" "$T/cards/manifest.json" <<'PY'
import json, os, shutil, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
kinds = [".json", ".dat", ".log", ".bin", ".html", ".csv", ".ini", ".md"]
for i in range(count):
    with open(os.path.join(folder, "file%05d%s" % (i, kinds[i % len(kinds)])), "w") as f:
        f.write("ordinary file %d\n" % i)
clips = [c["path"] for c in json.load(open(sys.argv[3]))["clips"] if c["family"] in ("quicktime", "mxf")][:5]
for i, clip in enumerate(clips):
    shutil.copyfile(clip, os.path.join(folder, "clip%d%s" % (i, os.path.splitext(clip)[1])))
PY
# Folder listings are kept once settled; the cards were written moments ago.
sleep 3
echo "mixed card set: $count clips; large MXF: $(du -m "$BIG" | cut -f1) MB; P2 cards: $P2_SIZES clips"
echo

export PROBE OURS BIG T
tab=$(printf '\t')
{
  printf '%s\n' "cards: fenlo-probe json vs mediainfo ($count)${tab}xargs -d '\\n' -a \"\$T/cards-all\" \"\$PROBE\" --format json${tab}xargs -d '\\n' -a \"\$T/files\" mediainfo --Output=JSON"
  printf '%s\n' "cards without Panasonic AVCHD ($others)${tab}xargs -d '\\n' -a \"\$T/cards-other\" \"\$PROBE\" --format json${tab}xargs -d '\\n' -a \"\$T/files-other\" mediainfo --Output=JSON"
  printf '%s\n' "mxf: fenlo-probe json vs mediainfo${tab}\"\$PROBE\" --format json \"\$BIG\"${tab}mediainfo --Output=JSON \"\$BIG\""
  printf '%s\n' "mxf: bench_mxf dictionary vs mediainfo${tab}\"\$OURS\" dictionary \"\$BIG\"${tab}mediainfo --Output=JSON \"\$BIG\""
  for n in $P2_SIZES; do
    printf '%s\n' "p2 card of $n clips${tab}\"\$PROBE\" --format json \"\$T/p2-$n/P2CARD\"${tab}xargs -d '\\n' -a \"\$T/p2-$n.files\" mediainfo --Output=JSON"
  done
  printf '%s\n' "$ORDINARY ordinary files and 5 clips${tab}\"\$PROBE\" --format json \"\$T/ordinary\"${tab}mediainfo --Output=JSON \"\$T/ordinary\""
} >"$T/comparisons"
python3 "$ROOT/bench/side_by_side.py" --cold "$COLD_CACHE" <"$T/comparisons" | tee "$T/results"

echo
echo "time per P2 clip (fenlo-probe, median wall / clips):"
for n in $P2_SIZES; do
  awk -v n="$n" '/^$/ { exit } $0 ~ "^p2 card of " n " clips" { printf "  %5d clips: %.3f ms per clip\n", n, 1000 * $(NF - 4) / n }' "$T/results"
done
# The process's fixed start (loading its libraries) is in every size alike;
# the difference between sizes is what each further clip costs.
echo "extra time per P2 clip from one size to the next:"
awk -v sizes="$P2_SIZES" '/^$/ { exit } /^p2 card of / { t[$4] = $(NF - 4) }
  END { n = split(sizes, s, " ")
        for (i = 2; i <= n; i++) if ((s[i - 1] in t) && (s[i] in t))
          printf "  %5d to %5d clips: %.3f ms per clip\n", s[i - 1], s[i], 1000 * (t[s[i]] - t[s[i - 1]]) / (s[i] - s[i - 1]) }' "$T/results"
reported=$(xargs -d '\n' -a "$T/cards-all" "$PROBE" --format json 2>/dev/null | wc -l)
echo "(fenlo-probe reported $reported clips of the $count in the mixed set)"

# Tool runs per 100 clips, counted by a wrapper that logs each start.
mkdir -p "$T/wrapper"
REAL=$(command -v ffmpeg)
printf '#!/bin/sh\necho run >>"%s"\nexec "%s" "$@"\n' "$T/runs.log" "$REAL" >"$T/wrapper/ffmpeg"
cp "$T/wrapper/ffmpeg" "$T/wrapper/ffmpeg-chosen"
chmod +x "$T/wrapper/ffmpeg" "$T/wrapper/ffmpeg-chosen"
runs() { [ -f "$T/runs.log" ] && wc -l <"$T/runs.log" || echo 0; }
: >"$T/runs.log"
PATH="$T/wrapper:$PATH" xargs -d '\n' -a "$T/cards-all" "$PROBE" --format json >/dev/null 2>&1 || true
default_runs=$(runs)
: >"$T/runs.log"
printf '{"FenloFFmpegPath": "%s"}\n' "$T/wrapper/ffmpeg-chosen" >"$FENLO_SETTINGS_FILE"
xargs -d '\n' -a "$T/cards-all" "$PROBE" --format json >/dev/null 2>&1 || true
chosen_runs=$(runs)
rm -f "$FENLO_SETTINGS_FILE"
awk -v d="$default_runs" -v c="$chosen_runs" -v n="$count" 'BEGIN {
  printf "ffmpeg tool runs per 100 clips: default tool %.1f (%d), a chosen tool %.1f (%d)\n", 100 * d / n, d, 100 * c / n, c }'
echo "goals: cards <= 0.5 on all cores and on 2, mxf <= 0.2, P2 per clip flat within 1.5x, ordinary files < 1 s"
