#!/bin/bash
# Side by side, in one run, on the same generated card (SIZE_MB, 4096 by default,
# in 64 MiB clips with sidecars):
#   fenlo-offload CARD D1 D2  (one read of the card, hashing while copying, both
#                              copies read back from disk)
#   what a user would script:  cp -a CARD D1; cp -a CARD D2; xxhsum of every file
#                              in the card and in each copy
# The sides alternate REPEAT times (median and ratio printed), with wall and CPU
# time, and the copy and verify speeds of fenlo-offload.
#   bench/compare-offload.sh [BUILD_DIR]
set -euo pipefail
BUILD=${1:-build}
REPEAT=${REPEAT:-3}
SIZE_MB=${SIZE_MB:-4096}
TOOL="$BUILD/src/cli/fenlo-offload"
[ -x "$TOOL" ] || { echo "compare-offload: $TOOL is not built" >&2; exit 1; }
command -v xxhsum >/dev/null || { echo "compare-offload: xxhsum is not installed" >&2; exit 1; }

T=$(mktemp -d "${TMPDIR:-/var/tmp}/fenlo-compare-offload.XXXXXX")
trap 'rm -rf "$T"' EXIT
echo "compare-offload: writing a ${SIZE_MB} MB card in $T"
mkdir -p "$T/card/CONTENTS/VIDEO" "$T/card/CONTENTS/CLIP"
clips=$(( (SIZE_MB + 63) / 64 ))
for i in $(seq -w 1 "$clips"); do
  head -c 64M /dev/urandom >"$T/card/CONTENTS/VIDEO/00${i}AB.MXF"
  printf '<P2Main><ClipName>00%sAB</ClipName></P2Main>\n' "$i" >"$T/card/CONTENTS/CLIP/00${i}AB.XML"
done

fenlo_side() {
  rm -rf "$T/d1" "$T/d2"; mkdir -p "$T/d1" "$T/d2"
  "$TOOL" "$T/card" "$T/d1" "$T/d2" 2>"$T/fenlo.err"
}
script_side() {
  rm -rf "$T/d1" "$T/d2"; mkdir -p "$T/d1" "$T/d2"
  cp -a "$T/card" "$T/d1/" && cp -a "$T/card" "$T/d2/"
  for tree in "$T/card" "$T/d1/card" "$T/d2/card"; do
    (cd "$tree" && find . -type f -print0 | sort -z | xargs -0 xxhsum -H1) >"$T/sums.$(basename "$(dirname "$tree")")"
  done
}
# Wall and CPU (user + system of children) seconds of one call.
measure() {
  local before after start end
  sync
  before=$(python3 -c 'import os; t=os.times(); print(t.children_user+t.children_system)')
  start=$EPOCHREALTIME
  "$@"
  end=$EPOCHREALTIME
  echo "$start $end"
}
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
export T TOOL
export FUNCS="$(declare -f fenlo_side script_side)"
fw=(); fc=(); sw=(); sc=()
for n in $(seq 1 "$REPEAT"); do
  read -r w c < <(run_timed fenlo_side); fw+=("$w"); fc+=("$c")
  grep -q 'safe to format' "$T/fenlo.err" || { cat "$T/fenlo.err" >&2; exit 1; }
  read -r w c < <(run_timed script_side); sw+=("$w"); sc+=("$c")
  echo "  pair $n: fenlo-offload ${fw[-1]} s (cpu ${fc[-1]}), cp+xxhsum ${sw[-1]} s (cpu ${sc[-1]})"
done
python3 - "$SIZE_MB" "${fw[*]}" "${fc[*]}" "${sw[*]}" "${sc[*]}" <<'PY'
import statistics, sys
mb = float(sys.argv[1])
fw, fc, sw, sc = ([float(x) for x in a.split()] for a in sys.argv[2:6])
m = statistics.median
print(f"compare-offload: {mb:.0f} MB card to 2 destinations, median of {len(fw)}")
print(f"  fenlo-offload  {m(fw):8.2f} s wall  {m(fc):8.2f} s cpu  ({3*mb/m(fw):.0f} MB/s moved: read once, written twice, read back twice)")
print(f"  cp -a + xxhsum {m(sw):8.2f} s wall  {m(sc):8.2f} s cpu")
print(f"  ratio (fenlo/script): wall {m(fw)/m(sw):.2f}x  cpu {m(fc)/m(sc):.2f}x")
PY
