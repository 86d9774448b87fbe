#!/bin/sh
# Side by side on the same generated cards, in one run:
#   cards  fenlo-probe --format json over a mixed card set (AVCHD, Canon XF,
#          MXF, Canon EOS, GoPro, plain QuickTime; CLIPS per family), given
#          the card folders as a user would (it walks them, passing over the
#          sidecars), vs mediainfo --Output=JSON over the clip files
#   cards without Panasonic AVCHD: the same without that family, whose
#          metadata asks the ffmpeg tool twice per clip, on the main thread
#          and one run at a time (the report probe's rule)
#   mxf    MXF header reading of one large generated MXF file (BIG_MB):
#          fenlo-probe --format json FILE and bench_mxf dictionary FILE
#          vs mediainfo --Output=JSON FILE
# Both sides read warm files (one untimed run each first); each figure is the
# median of REPEATS runs. Goals: cards <= 0.5x, mxf <= 0.2x.
# Usage: bench/compare-formats2.sh [BUILD]   (CLIPS=50 BIG_MB=500 REPEATS=5)
set -eu

BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROBE="$BUILD/src/cli/fenlo-probe"
OURS="$BUILD/bench/bench_mxf"
CLIPS=${CLIPS:-50}
BIG_MB=${BIG_MB:-500}
REPEATS=${REPEATS:-5}

[ -x "$OURS" ] || { echo "compare-formats2: $OURS not built (configure with -DFENLO_BUILD_BENCH=ON)" >&2; exit 1; }
for tool in python3 ffmpeg mediainfo; do
  command -v "$tool" >/dev/null || { echo "compare-formats2: $tool not installed; skipped" >&2; exit 0; }
done
HAVE_PROBE=yes
[ -x "$PROBE" ] || { HAVE_PROBE=no; echo "compare-formats2: $PROBE not built; MXF side measured with bench_mxf only" >&2; }

T=$(mktemp -d "${TMPDIR:-/tmp}/compare-formats2.XXXXXX")
trap 'rm -rf "$T"' EXIT INT TERM

echo "generating cards: $CLIPS clips per family and a $BIG_MB MB MXF file"
python3 "$ROOT/tests/fixtures/cards_other.py" "$T/cards" --clips "$CLIPS" --big-mxf "$BIG_MB" --nonmedia 2
python3 - "$T/cards/manifest.json" "$T/files" "$T/big" "$T/files-other" <<'EOF'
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
EOF
count=$(wc -l <"$T/files")
others=$(wc -l <"$T/files-other")
BIG=$(cat "$T/big")
echo "mixed card set: $count clips; large MXF: $(du -m "$BIG" | cut -f1) MB"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f\n", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); if (NR % 2) print v[m]; else print (v[m] + v[m + 1]) / 2 }'; }
# run LABEL COMMAND...: one timed run, its seconds appended to LABEL's file.
run() {
  label=$1
  shift
  start=$(now)
  "$@" >"$T/$label.out" 2>"$T/$label.err" || { echo "compare-formats2: $label failed" >&2; cat "$T/$label.err" >&2; exit 1; }
  elapsed "$start" "$(now)" >>"$T/$label.times"
}
with_list() {  # LIST COMMAND... : the command with every file of the list appended
  # The paths hold no newlines; set -- keeps each one whole.
  list=$1
  shift
  cmd=$*
  set --
  while IFS= read -r f; do set -- "$@" "$f"; done <"$list"
  $cmd "$@"
}
with_files() { with_list "$T/files" "$@"; }
with_others() { with_list "$T/files-other" "$@"; }
CARDS="avchd_panasonic avchd_canon avchd_sony canon_xf mxf eos gopro quicktime"
for card in $CARDS; do echo "$T/cards/$card"; done >"$T/cards-all"
for card in $CARDS; do [ "$card" = avchd_panasonic ] || echo "$T/cards/$card"; done >"$T/cards-other"
with_cards() { with_list "$T/cards-all" "$@"; }
with_other_cards() { with_list "$T/cards-other" "$@"; }

# Warm the page cache and check both sides answer.
if [ "$HAVE_PROBE" = yes ]; then
  with_cards "$PROBE" --format json >/dev/null 2>&1
  "$PROBE" --format json "$BIG" >/dev/null 2>&1
fi
with_files mediainfo --Output=JSON >/dev/null
mediainfo --Output=JSON "$BIG" >/dev/null
"$OURS" dictionary "$BIG" >/dev/null

i=0
while [ "$i" -lt "$REPEATS" ]; do
  if [ "$HAVE_PROBE" = yes ]; then
    run cards-ours with_cards "$PROBE" --format json
    run others-ours with_other_cards "$PROBE" --format json
    run mxf-probe "$PROBE" --format json "$BIG"
  fi
  run cards-mediainfo with_files mediainfo --Output=JSON
  run others-mediainfo with_others mediainfo --Output=JSON
  run mxf-reader "$OURS" dictionary "$BIG"
  run mxf-mediainfo mediainfo --Output=JSON "$BIG"
  i=$((i + 1))
done

m() { median <"$T/$1.times"; }
echo
printf '%-48s %10s %10s %8s\n' "comparison" "ours (s)" "peer (s)" "ratio"
if [ "$HAVE_PROBE" = yes ]; then
  reported=$(wc -l <"$T/cards-ours.out")
  printf '%-48s %10.3f %10.3f %8s\n' "cards: fenlo-probe json vs mediainfo ($count)" "$(m cards-ours)" "$(m cards-mediainfo)" \
    "$(ratio "$(m cards-ours)" "$(m cards-mediainfo)")"
  printf '%-48s %10.3f %10.3f %8s\n' "cards without Panasonic AVCHD ($others)" "$(m others-ours)" \
    "$(m others-mediainfo)" "$(ratio "$(m others-ours)" "$(m others-mediainfo)")"
  printf '%-48s %10.3f %10.3f %8s\n' "mxf: fenlo-probe json vs mediainfo" "$(m mxf-probe)" "$(m mxf-mediainfo)" \
    "$(ratio "$(m mxf-probe)" "$(m mxf-mediainfo)")"
  echo "(fenlo-probe reported $reported clips of $count)"
fi
printf '%-48s %10.3f %10.3f %8s\n' "mxf: bench_mxf dictionary vs mediainfo" "$(m mxf-reader)" "$(m mxf-mediainfo)" \
  "$(ratio "$(m mxf-reader)" "$(m mxf-mediainfo)")"
echo "goals: cards <= 0.5, mxf <= 0.2 (medians of $REPEATS runs, warm cache)"
