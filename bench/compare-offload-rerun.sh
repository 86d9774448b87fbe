#!/bin/bash
# What a second run of fenlo-offload over an unchanged card costs, now that it
# proves every copy again: the card is read and hashed once more and each copy
# is read back from the disk (nothing is written). Three sides on the same
# generated card (SIZE_MB, 4096 by default, in 64 MiB clips with sidecars) and
# one destination, REPEAT rounds, medians printed:
#   first run     fenlo-offload CARD D      into an empty D
#   re-run        fenlo-offload CARD D      over the first run's copy
#   verify only   fenlo-offload --verify-only CARD D   (the copy against its history)
# Before each side the card's pages are dropped from the page cache (as a card
# just put in its reader); the tool drops the copies' pages before reading them back.
#   bench/compare-offload-rerun.sh [BUILD_DIR]
set -euo pipefail
BUILD=${1:-build}
. "$(dirname "$0")/offload_card.sh"
REPEAT=${REPEAT:-3}
SIZE_MB=${SIZE_MB:-4096}
TOOL="$BUILD/src/cli/fenlo-offload"
[ -x "$TOOL" ] || { echo "compare-offload-rerun: $TOOL is not built" >&2; exit 1; }

T=$(mktemp -d "${TMPDIR:-/var/tmp}/fenlo-compare-offload-rerun.XXXXXX")
trap 'rm -rf "$T"' EXIT
echo "compare-offload-rerun: writing a ${SIZE_MB} MB card in $T"
make_p2_card "$T/card" "$SIZE_MB"
drop_card() { card_cache "$T/card" cold; }
# Seconds of wall time of one side; its report is kept in $T/side.err.
timed() {
  local start end
  start=$(date +%s%N)
  "$TOOL" "$@" 2>"$T/side.err" || { cat "$T/side.err" >&2; exit 1; }
  end=$(date +%s%N)
  grep -q 'safe to format: every file' "$T/side.err" || { cat "$T/side.err" >&2; exit 1; }
  echo "scale=3; ($end - $start) / 1000000000" | bc
}
first=(); rerun=(); verify=()
for n in $(seq 1 "$REPEAT"); do
  rm -rf "$T/d"; mkdir -p "$T/d"; sync
  drop_card; first+=("$(timed "$T/card" "$T/d")")
  drop_card; rerun+=("$(timed "$T/card" "$T/d")")
  grep -q ' 0.0 MB copied' "$T/side.err" || { echo "compare-offload-rerun: the re-run copied" >&2; cat "$T/side.err" >&2; exit 1; }
  drop_card; verify+=("$(timed --verify-only "$T/card" "$T/d")")
  echo "  round $n: first run ${first[-1]} s, re-run ${rerun[-1]} s, verify only ${verify[-1]} s; load $(cut -d' ' -f1 /proc/loadavg)"
done
python3 - "$SIZE_MB" "${first[*]}" "${rerun[*]}" "${verify[*]}" <<'PY'
import statistics, sys
mb = float(sys.argv[1])
first, rerun, verify = ([float(x) for x in a.split()] for a in sys.argv[2:5])
m = statistics.median
print(f"compare-offload-rerun: {mb:.0f} MB card (cold in the page cache) to 1 destination, median of {len(first)}")
print(f"  first run    {m(first):8.2f} s  (read once, written, read back)")
print(f"  re-run       {m(rerun):8.2f} s  (read again and hashed, every copy read back; nothing written)")
print(f"  verify only  {m(verify):8.2f} s  (every copy read back against its history)")
print(f"  re-run / first run {m(rerun)/m(first):.2f}x, re-run / verify only {m(rerun)/m(verify):.2f}x")
PY
