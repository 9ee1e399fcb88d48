#!/usr/bin/env bash
# Builds kxv's Debian package, kxv_VERSION_ARCH.deb: a release build for
# the prefix /usr in BUILD_DIR (default build-package/), packed by CPack
# from what `cmake --install` puts in place, then checked by lintian.
# Prints the package's path on the last line.
#
#   bash scripts/package.sh [BUILD_DIR]
#   sudo apt install ./build-package/kxv_*_amd64.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-package}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKXV_TESTS=OFF -DKXV_BENCH=OFF
cmake --build "$build"
rm -f "$build"/kxv_*.deb
(cd "$build" && cpack -G DEB)
deb="$(ls "$build"/kxv_*_"$(dpkg --print-architecture)".deb)"
if command -v lintian > /dev/null; then
  lintian --fail-on error "$deb"
else
  echo "package.sh: lintian is missing, so the package is not checked (scripts/deps.sh installs it)" >&2
fi
echo "$deb"
