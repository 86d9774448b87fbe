# Shared by the offload comparisons (sourced, not run).

# make_p2_card DIR SIZE_MB: a P2 card of random 64 MiB clips with sidecars.
make_p2_card() {
  local card=$1 size_mb=$2 i
  mkdir -p "$card/CONTENTS/VIDEO" "$card/CONTENTS/CLIP"
  for i in $(seq -w 1 $(( (size_mb + 63) / 64 ))); do
    head -c 64M /dev/urandom >"$card/CONTENTS/VIDEO/00${i}AB.MXF"
    printf '<P2Main><ClipName>00%sAB</ClipName></P2Main>\n' "$i" >"$card/CONTENTS/CLIP/00${i}AB.XML"
  done
}

# card_cache DIR cold|warm: the card's pages dropped from the page cache (a
# card just put in its reader) or read into it.
card_cache() {
  sync
  python3 - "$1" "$2" <<'PY'
import os, sys
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        fd = os.open(os.path.join(folder, name), os.O_RDONLY)
        if sys.argv[2] == "warm":
            while os.read(fd, 1 << 22): pass
        else:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
PY
}
