#!/usr/bin/env bash
# Runs clang-tidy-14 with .clang-tidy over every source file of a build's
# compile_commands.json (the build folder: $1, else build, configured by
# scripts/test.sh or the release preset). Exits non-zero on a finding.
# Takes about 11 minutes of one core (6 on two); not part of the test
# command, which it would lengthen by a fifth.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD="${1:-build}"
if [ ! -f "$BUILD/compile_commands.json" ]; then
  echo "tidy: no $BUILD/compile_commands.json; configure and build first (cmake --preset release && cmake --build --preset release)" >&2
  exit 2
fi
# Only our own sources; the files the build writes (the web assets) are left out.
exec run-clang-tidy-14 -p "$BUILD" -j "$(nproc)" -quiet \
  "^$PWD/(host|filter|input|render|search|bdt|wser|viewer|tests|bench|fuzz)/"
