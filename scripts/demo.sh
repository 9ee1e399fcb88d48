#!/usr/bin/env bash
# The demo: on a fresh Debian machine installs what is missing, builds,
# renders the bundled samples to PDF and PNG into out/ and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

BUILD="${KXV_BUILD_DIR:-build}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$BUILD" --target kxview -j "$(nproc)"
KXVIEW="$BUILD/bin/kxview"

mkdir -p out
# The listing has no byte-order mark and is in the code page of DOS.
declare -A OPTIONS=([listing437.txt]="--code-page 437")
for sample in samples/*.prn samples/*.txt; do
  name="$(basename "$sample")"
  stem="${name%.*}"
  # shellcheck disable=SC2086
  "$KXVIEW" render "$sample" -o "out/$stem.pdf" ${OPTIONS[$name]:-}
  # shellcheck disable=SC2086
  "$KXVIEW" render "$sample" -o "out/$stem.png" --dpi 100 ${OPTIONS[$name]:-}
done

echo
echo "The samples, rendered:"
ls -1 "$PWD"/out/*.pdf "$PWD"/out/*.png | sed 's/^/  /'
echo
echo "Try: $KXVIEW info samples/report.prn"
