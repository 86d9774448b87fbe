#!/bin/sh
# fenlo-probe --format json against mediainfo --Output=JSON, side by side in
# one run (bench/side_by_side.py: alternating pairs, medians, wall / CPU /
# 2-core ratios), over a generated P2 card and a generated XDCAM EX card of
# 200 clips each; then fenlo-probe's start timecodes against what ffprobe
# reads from the clip files themselves.
#
#   bench/compare-formats.sh [BUILD_DIR]
#   PAIRS=N (default 5) pairs of runs; medians are compared.
set -eu
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROBE="$BUILD/src/cli/fenlo-probe"
[ -x "$PROBE" ] || { echo "compare-formats: $PROBE not built" >&2; exit 1; }
for tool in mediainfo ffprobe ffmpeg python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "compare-formats: $tool not installed" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/fenlo-compare.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
python3 "$ROOT/tests/fixtures/cards_p2_sony.py" "$WORK/bulk" --clips 200 >/dev/null
python3 "$ROOT/tests/fixtures/cards_p2_sony.py" "$WORK/known" >/dev/null

# The clip files of each card, for mediainfo, and the two comparisons, one a line.
python3 - "$WORK" <<'PY'
import json, os, sys
work = sys.argv[1]
bulk = json.load(open(os.path.join(work, "bulk", "manifest.json"), encoding="utf-8"))
with open(os.path.join(work, "comparisons"), "w") as comparisons:
    for family, title in (("p2", "Panasonic P2"), ("xdcamex", "Sony XDCAM EX")):
        card = next(c for c in bulk["cards"] if c["family"] == family)
        with open(os.path.join(work, family + ".files"), "w") as out:
            out.writelines(clip["path"] + "\n" for clip in card["clips"])
        comparisons.write("%s (%d clips)\t\"$PROBE\" --format json \"%s\"\txargs -d '\\n' -a \"$WORK/%s.files\" mediainfo --Output=JSON\n"
                          % (title, len(card["clips"]), card["root"], family))
PY
sleep 3  # folder listings are kept once the folders have settled
export PROBE WORK
python3 "$ROOT/bench/side_by_side.py" <"$WORK/comparisons"

# Not exec: the clean-up above must still run when this ends.
python3 - "$PROBE" "$WORK" <<'PYTHON'
import json, os, subprocess, sys

probe, work = sys.argv[1], sys.argv[2]
bulk = json.load(open(os.path.join(work, "bulk", "manifest.json"), encoding="utf-8"))

# Every clip of the timed cards is reported under its family.
for family, title in (("p2", "Panasonic P2"), ("xdcamex", "Sony XDCAM EX")):
    c = next(card for card in bulk["cards"] if card["family"] == family)
    out = subprocess.run([probe, "--format", "json", c["root"]], stdout=subprocess.PIPE, check=True).stdout
    reported = [json.loads(line) for line in out.decode("utf-8").splitlines() if line]
    kept = {r["path"] for r in reported if r["volumeType"] == c["volumeType"]}
    if kept != {clip["path"] for clip in c["clips"]}:
        sys.exit("compare-formats: fenlo-probe did not report the %s clips" % title)

# Start timecodes: what fenlo-probe answers against the files' own timecode.
known = json.load(open(os.path.join(work, "known", "manifest.json"), encoding="utf-8"))
out = subprocess.run([probe, "--format", "json", known["outdir"]], stdout=subprocess.PIPE, check=True).stdout
answers = {r["path"]: r for r in (json.loads(l) for l in out.decode("utf-8").splitlines() if l)}
agree, disagree = 0, []
for c in known["cards"]:
    for clip in c["clips"]:
        probed = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags=timecode:stream_tags=timecode",
                                 "-of", "json", clip["path"]], stdout=subprocess.PIPE, check=True).stdout
        tags = json.loads(probed)
        found = [tags.get("format", {}).get("tags", {}).get("timecode")]
        found += [s.get("tags", {}).get("timecode") for s in tags.get("streams", [])]
        file_tc = next((t for t in found if t), None)
        ours = answers.get(clip["path"], {}).get("startTimecode")
        if ours == file_tc:
            agree += 1
        else:
            disagree.append((clip["path"], ours, file_tc))
print("start timecodes: %d agree with ffprobe, %d disagree" % (agree, len(disagree)))
for path, ours, theirs in disagree:
    print("  %s: fenlo-probe %s, ffprobe %s (the family reads the timecode from its XML sidecar)"
          % (os.path.relpath(path, known["outdir"]), ours, theirs))
PYTHON
