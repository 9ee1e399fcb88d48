#!/usr/bin/env bash
# Measures kxview side by side with the reference tools on generated
# documents and prints one table (see bench/compare_run.py for its columns).
#
#   bash bench/compare.sh [BUILD_DIR]
#
# BUILD_DIR (default build-compare) gets an optimised build of kxview when
# it has none. The documents (about 500 MB) go to $KXV_COMPARE_DATA, by
# default BUILD_DIR/compare-data, and are made again only when missing.
# REPS (default 5) runs per measurement; SLOW_REPS (default 3) for paps and
# enscript + ps2pdf, which take tens of seconds per run (0 leaves them out).
# BATCH_FILES (default 1000) small files for the batch rows.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(realpath -m "${1:-$ROOT/build-compare}")"
DATA="$(realpath -m "${KXV_COMPARE_DATA:-$BUILD/compare-data}")"
REPS="${REPS:-5}"
SLOW_REPS="${SLOW_REPS:-3}"

# The reference tools, installed only when missing (scripts/deps.sh lists
# them too).
need=()
[ -x /usr/lib/cups/filter/texttopdf ] || need+=(cups-filters)
command -v paps >/dev/null || need+=(paps)
command -v enscript >/dev/null || need+=(enscript)
command -v ps2pdf >/dev/null || need+=(ghostscript)
command -v pdfinfo >/dev/null || need+=(poppler-utils)
[ -x /usr/bin/time ] || need+=(time)
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v python3 >/dev/null || need+=(python3)
if ((${#need[@]})); then
  echo "Installing the reference tools: ${need[*]}" >&2
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >&2
fi

KXVIEW="$BUILD/bin/kxview"
if [ ! -x "$KXVIEW" ] || [ ! -e "$BUILD/bin/libkxvascii.so" ] ||
   [ ! -e "$BUILD/bin/libkxview_commands.so" ] || [ ! -e "$BUILD/bin/libkxview_archive.so" ]; then
  echo "Building kxview in $BUILD" >&2
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKXV_TESTS=OFF -DKXV_BENCH=OFF >&2
  cmake --build "$BUILD" --target kxview kxvascii kxview_commands kxview_archive kxvbdt_draw >&2
fi

mkdir -p "$DATA"
make_doc() {  # KIND BYTES SEED NAME
  if [ ! -s "$DATA/$4" ]; then
    echo "Writing $DATA/$4" >&2
    python3 "$ROOT/bench/compare_docs.py" "$1" "$2" "$3" "$DATA/$4.part" >/dev/null
    mv "$DATA/$4.part" "$DATA/$4"
  fi
}
make_doc report 200000000 1 report200.txt
make_doc report 20000000 1 report20.txt
make_doc report 2000000 1 report2.txt
make_doc utf8 200000000 2 utf8200.txt
make_doc rfc 20000000 3 rfc20.txt
make_doc cjk 20000000 4 cjk20.txt
if [ ! -s "$DATA/small2k.txt" ]; then head -c 2000 "$DATA/report2.txt" > "$DATA/small2k.txt"; fi
# BATCH_FILES (default 1000) small reports for the batch rows.
BATCH_FILES="${BATCH_FILES:-1000}"
if [ "$(ls "$DATA/files" 2>/dev/null | wc -l)" -ne "$BATCH_FILES" ]; then
  echo "Writing $BATCH_FILES small files into $DATA/files" >&2
  rm -rf "$DATA/files"
  python3 "$ROOT/bench/compare_docs.py" files "$BATCH_FILES" 5 "$DATA/files" >/dev/null
fi

echo "Measuring: $REPS runs each, $SLOW_REPS for paps and enscript; a few minutes" >&2
python3 "$ROOT/bench/compare_run.py" "$KXVIEW" "$DATA" "$REPS" "$SLOW_REPS"
