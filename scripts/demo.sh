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
for sample in samples/*.prn samples/*.txt; do
  name="$(basename "$sample")"
  stem="${name%.*}"
  # The listing has no byte-order mark: its DOS code page is found from
  # the text.
  "$KXVIEW" render "$sample" -o "out/$stem.pdf"
  "$KXVIEW" render "$sample" -o "out/$stem.png" --dpi 100
done

echo
echo "The samples, rendered:"
ls -1 "$PWD"/out/*.pdf "$PWD"/out/*.png | sed 's/^/  /'
echo
echo "Try: $KXVIEW info samples/report.prn"
