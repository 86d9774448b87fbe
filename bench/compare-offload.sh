#!/bin/bash
# Side by side, in one run, on the same generated card (SIZE_MB, 4096 by default,
# in 64 MiB clips with sidecars):
#   fenlo-offload CARD D1 D2  (one read of the card, hashing while copying, both
#                              copies read back from disk)
#   what a user would script:  cp -a CARD D1; cp -a CARD D2; xxhsum of every file
#                              in the card and in each copy
# The sides take turns REPEAT times (median and ratio printed), with wall and CPU
# time, and the copy and verify speeds fenlo-offload reports. Before each side
# the card's pages are dropped from the page cache (CARD_CACHE=cold, as a card
# just put in its reader) or read into it (CARD_CACHE=warm). For information
# the script is also timed with a final sync, which waits for its copies to
# reach the disk as fenlo-offload does before it reads them back.
#   bench/compare-offload.sh [BUILD_DIR]
set -euo pipefail
. "$(dirname "$0")/offload_card.sh"
BUILD=${1:-build}
REPEAT=${REPEAT:-3}
SIZE_MB=${SIZE_MB:-4096}
CARD_CACHE=${CARD_CACHE:-cold}
TOOL="$BUILD/src/cli/fenlo-offload"
[ -x "$TOOL" ] || { echo "compare-offload: $TOOL is not built" >&2; exit 1; }
command -v xxhsum >/dev/null || { echo "compare-offload: xxhsum is not installed" >&2; exit 1; }

T=$(mktemp -d "${TMPDIR:-/var/tmp}/fenlo-compare-offload.XXXXXX")
trap 'rm -rf "$T"' EXIT
echo "compare-offload: writing a ${SIZE_MB} MB card in $T"
make_p2_card "$T/card" "$SIZE_MB"

# Each side starts from empty destinations whose removal has reached the
# disk, and from the same state of the card in the page cache.
prepare() {
  rm -rf "$T/d1" "$T/d2"; mkdir -p "$T/d1" "$T/d2"; sync
  card_cache "$T/card" "$CARD_CACHE"
}
fenlo_side() {
  "$TOOL" "$T/card" "$T/d1" "$T/d2" 2>"$T/fenlo.err"
}
script_side() {
  cp -a "$T/card" "$T/d1/" && cp -a "$T/card" "$T/d2/"
  for tree in "$T/card" "$T/d1/card" "$T/d2/card"; do
    (cd "$tree" && find . -type f -print0 | sort -z | xargs -0 xxhsum -H1) >"$T/sums.$(basename "$(dirname "$tree")")" 2>>"$T/script.err"
  done
}
script_sync_side() { script_side && sync; }
# Wall and CPU (user + system of children) seconds of one side.
run_timed() {
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
side = sys.argv[1]
start = time.perf_counter(); r0 = os.times()
subprocess.run(["bash", "-c", f"source /dev/stdin <<<\"$FUNCS\"; {side}"], check=True)
r1 = os.times(); end = time.perf_counter()
print(f"{end-start:.3f} {(r1.children_user-r0.children_user)+(r1.children_system-r0.children_system):.3f}")
PY
}
export T TOOL CARD_CACHE
export FUNCS="$(declare -f prepare fenlo_side script_side script_sync_side)"
fw=(); fc=(); sw=(); sc=(); yw=(); copy=(); verify=()
side() {
  prepare
  case $1 in
    fenlo)
      read -r w c < <(run_timed fenlo_side); fw+=("$w"); fc+=("$c")
      grep -q 'safe to format' "$T/fenlo.err" || { cat "$T/fenlo.err" >&2; exit 1; }
      copy+=("$(sed -n 's/.*: copy \([0-9.]*\) MB\/s.*/\1/p' "$T/fenlo.err")")
      verify+=("$(sed -n 's/.*: verify \([0-9.]*\) MB\/s.*/\1/p' "$T/fenlo.err")") ;;
    script) read -r w c < <(run_timed script_side); sw+=("$w"); sc+=("$c") ;;
    sync) read -r w c < <(run_timed script_sync_side); yw+=("$w") ;;
  esac
}
# Removing the last side's copies costs the next side (the disk discards
# them): the order turns round from one round to the next, so each side
# comes after each other side.
order=(fenlo script sync)
for n in $(seq 1 "$REPEAT"); do
  for k in 0 1 2; do side "${order[$(( (n - 1 + k) % 3 ))]}"; done
  echo "  round $n (${order[$(( (n - 1) % 3 ))]} first): fenlo-offload ${fw[-1]} s (cpu ${fc[-1]}; copy ${copy[-1]} MB/s," \
       "verify ${verify[-1]} MB/s), cp+xxhsum ${sw[-1]} s (cpu ${sc[-1]}), with sync ${yw[-1]} s; load $(cut -d' ' -f1 /proc/loadavg)"
done
python3 - "$SIZE_MB" "${fw[*]}" "${fc[*]}" "${sw[*]}" "${sc[*]}" "${yw[*]}" "${copy[*]}" "${verify[*]}" "$CARD_CACHE" <<'PY'
import statistics, sys
mb = float(sys.argv[1])
fw, fc, sw, sc, yw, copy, verify = ([float(x) for x in a.split()] for a in sys.argv[2:9])
m = statistics.median
print(f"compare-offload: {mb:.0f} MB card ({sys.argv[9]} in the page cache) to 2 destinations, median of {len(fw)}")
print(f"  fenlo-offload  {m(fw):8.2f} s wall  {m(fc):8.2f} s cpu  ({3*mb/m(fw):.0f} MB/s moved: read once, written twice, read back twice)")
print(f"    copy {m(copy):.0f} MB/s of the card (written to both), verify {m(verify):.0f} MB/s read back from the disk")
print(f"  cp -a + xxhsum {m(sw):8.2f} s wall  {m(sc):8.2f} s cpu")
print(f"  ratio (fenlo/script): wall {m(fw)/m(sw):.2f}x  cpu {m(fc)/m(sc):.2f}x")
print(f"  for information, the script with a final sync: {m(yw):.2f} s wall, ratio {m(fw)/m(yw):.2f}x")
PY
