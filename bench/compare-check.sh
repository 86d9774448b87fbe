#!/bin/sh
# The card check against the report it sits beside, on the same generated
# cards, alternating runs, medians of RUNS (5), warm cache (one run of each
# first):
#   fenlo-probe --check CARD   vs   fenlo-probe CARD
# over the 1,000-clip P2 and XDCAM EX cards of tests/fixtures/cards_p2_sony.py,
# and the check alone over a card holding one 4 GiB MXF clip (BIG_MB=4096;
# BIG_MB=0 leaves it out).
# Goals: the check costs less than half of the report's time; the 4 GiB card
# checks in under a second.
# Usage: bench/compare-check.sh [BUILD]   (CLIPS=1000 RUNS=5 BIG_MB=4096)
set -eu

BUILD=$(cd "${1:-build}" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROBE="$BUILD/src/cli/fenlo-probe"
CLIPS=${CLIPS:-1000}
RUNS=${RUNS:-5}
BIG_MB=${BIG_MB:-4096}

[ -x "$PROBE" ] || { echo "compare-check: $PROBE not built" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "compare-check: ffmpeg not installed; skipped" >&2; exit 0; }

T=$(mktemp -d "${TMPDIR:-/tmp}/compare-check.XXXXXX")
trap 'rm -rf "$T"' EXIT INT TERM
python3 "$ROOT/tests/fixtures/cards_p2_sony.py" "$T/cards" --clips "$CLIPS" >/dev/null

now() { date +%s%N; }
# Milliseconds of one run; the run must end with the expected status.
run_ms() {  # expected status, then the command
  want=$1
  shift
  start=$(now)
  set +e
  "$@" >/dev/null 2>&1
  got=$?
  set -e
  end=$(now)
  [ "$got" -eq "$want" ] || { echo "compare-check: '$*' ended with $got, not $want" >&2; exit 1; }
  echo $(((end - start) / 1000000))
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

compare() {  # label, card
  card=$2
  run_ms 0 "$PROBE" --format json "$card" >/dev/null
  run_ms 0 "$PROBE" --check --format json "$card" >/dev/null
  report="" check=""
  i=0
  while [ "$i" -lt "$RUNS" ]; do
    report="$report $(run_ms 0 "$PROBE" --format json "$card")"
    check="$check $(run_ms 0 "$PROBE" --check --format json "$card")"
    i=$((i + 1))
  done
  r=$(echo "$report" | median)
  c=$(echo "$check" | median)
  echo "$1: report ${r} ms, check ${c} ms, check/report $(awk "BEGIN { printf \"%.2f\", $c / $r }")  (runs:$report |$check)"
}

echo "clips per card: $CLIPS, medians of $RUNS"
compare "P2 ($CLIPS clips)" "$T/cards/P2CARD"
compare "XDCAM EX ($CLIPS clips)" "$T/cards/XDCAMEX"

if [ "$BIG_MB" -gt 0 ]; then
  # A 4 GiB clip as a card's only one: intra MPEG-2 at a constant 40 Mb/s.
  big="$T/big/CLIPS"
  mkdir -p "$big"
  seconds=$((BIG_MB * 8 / 40))
  ffmpeg -v error -nostdin -y -f lavfi -i "testsrc=size=640x360:rate=25:duration=$seconds" \
    -c:v mpeg2video -g 1 -b:v 40M -minrate 40M -maxrate 40M -bufsize 4M -timecode 01:00:00:00 "$big/big.mxf"
  run_ms 0 "$PROBE" --check "$T/big" >/dev/null
  times=""
  i=0
  while [ "$i" -lt "$RUNS" ]; do
    times="$times $(run_ms 0 "$PROBE" --check --format json "$T/big")"
    i=$((i + 1))
  done
  echo "$(du -sh "$T/big" | cut -f1) card: check $(echo "$times" | median) ms warm (runs:$times)"
fi
