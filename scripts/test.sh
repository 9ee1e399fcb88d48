#!/usr/bin/env bash
# Builds everything and runs every test. On a fresh Debian machine it
# first installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

JOBS="$(nproc)"
BUILD="${KXV_BUILD_DIR:-build}"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKXV_WERROR=ON
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
