#!/bin/sh
# fenlo-probe --format json against mediainfo --Output=JSON, side by side in
# one run, over a generated P2 card and a generated XDCAM EX card of 200
# clips each; then fenlo-probe's start timecodes against what ffprobe reads
# from the clip files themselves.
#
#   bench/compare-formats.sh [BUILD_DIR]
#   COMPARE_REPEAT=N (default 5) runs of each command; medians are compared.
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

exec python3 - "$PROBE" "$WORK" "${COMPARE_REPEAT:-5}" <<'PYTHON'
import json, os, statistics, subprocess, sys, time

probe, work, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
bulk = json.load(open(os.path.join(work, "bulk", "manifest.json"), encoding="utf-8"))


def card(manifest, family):
    return next(c for c in manifest["cards"] if c["family"] == family)


def timed(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("compare-formats: failed: %s" % " ".join(command[:3]))
    return elapsed, done.stdout


print("%-28s %6s %12s %12s %8s" % ("card", "clips", "fenlo-probe", "mediainfo", "ratio"))
for family, title in (("p2", "Panasonic P2"), ("xdcamex", "Sony XDCAM EX")):
    c = card(bulk, family)
    clips = [clip["path"] for clip in c["clips"]]
    ours = [probe, "--format", "json", c["root"]]
    theirs = ["mediainfo", "--Output=JSON"] + clips
    timed(ours), timed(theirs)  # warm the page cache for both
    ours_times, theirs_times = [], []
    for _ in range(repeat):  # interleaved, so load changes hit both alike
        t, out = timed(ours)
        ours_times.append(t)
        t, _ = timed(theirs)
        theirs_times.append(t)
    reported = [json.loads(line) for line in out.decode("utf-8").splitlines() if line]
    kept = {r["path"] for r in reported if r["volumeType"] == c["volumeType"]}
    if kept != set(clips):
        sys.exit("compare-formats: fenlo-probe did not report the %s clips" % title)
    a, b = statistics.median(ours_times), statistics.median(theirs_times)
    print("%-28s %6d %10.3f s %10.3f s %7.2fx" % (title + " (" + str(len(clips)) + ")", len(clips), a, b, a / b))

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
