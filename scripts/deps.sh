#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need,
# only those that are missing. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  g++ clang-14 libclang-rt-14-dev
  libicu-dev libcairo2-dev libpango1.0-dev libfontconfig-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev libcli11-dev nlohmann-json3-dev libuchardet-dev libpaper-dev
  libharfbuzz-dev libdeflate-dev
  poppler-utils qpdf mupdf-tools fonts-dejavu-core fonts-noto-cjk fonts-noto-mono fonts-tlwg-typo
  valgrind ccache python3 clang-format-14 clang-tidy-14
  bsdextrautils  # col, the reference reading of overstruck man pages
  libcpp-httplib-dev libboost-dev chromium
  libinih-dev slurm-wlm munge
  cups cups-client cups-filters libcups2-dev  # kxvtopdf, kxview print and their tests
  dpkg-dev lintian man-db  # the Debian package and its install test
  libsqlite3-dev libpq-dev postgresql postgresql-contrib  # the archives; the tests start a server
  paps enscript ghostscript hyperfine time  # the reference tools and timers of bench/compare.sh
)
# Node.js and npm for the browser tests: Debian's packages, unless the
# machine already has a Node.js that brings its own npm (a build of
# Node.js from elsewhere conflicts with Debian's npm package).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  PACKAGES+=(nodejs npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
