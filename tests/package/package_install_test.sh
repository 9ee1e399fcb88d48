#!/bin/bash
# Makes the Debian package from the build, checks it with lintian, and
# installs it with dpkg into a throwaway root (its own installation and
# dpkg folders; the machine's are not touched): runs the installed
# kxview from PATH on a sample, its manual page, its bash completion and
# the installed CUPS filter through cupsfilter (no daemon); then removes
# the package and checks that nothing of it is left. Skips (status 77)
# where dpkg cannot install files as root:root: not as root.
#
#   package_install_test.sh BUILD_DIR SAMPLES_DIR
set -uo pipefail
build="$(cd "$1" && pwd)"
samples="$(cd "$2" && pwd)"

skip() {
  echo "package test skipped: $*" >&2
  exit 77
}
((EUID == 0)) || skip "dpkg installs the package's files as root, and this is not root"
for tool in dpkg dpkg-deb dpkg-shlibdeps cpack lintian man cupsfilter pdftotext; do
  command -v "$tool" > /dev/null ||
    { echo "package test: $tool is missing; install dpkg-dev, lintian, man-db, cups-filters and poppler-utils (scripts/deps.sh)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kxv-package-XXXXXX")"
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
trap 'exit 1' TERM INT
fail() {
  echo "package test: $*" >&2
  for log in "$work"/*.log; do
    [[ -f "$log" ]] && { echo "--- $log (last lines)" >&2; tail -n 30 "$log" >&2; }
  done
  exit 1
}

# The package, as scripts/package.sh makes it but from this build.
(cd "$build" && cpack -G DEB -B "$work/package") > "$work/cpack.log" 2>&1 || fail "cpack failed"
deb="$(ls "$work"/package/kxv_*_"$(dpkg --print-architecture)".deb 2> /dev/null | head -n 1)"
[[ -f "$deb" ]] || fail "cpack made no kxv_VERSION_$(dpkg --print-architecture).deb"
dpkg-deb -f "$deb" Depends | grep -q "fonts-dejavu-core" || fail "the package does not depend on its fonts"
dpkg-deb -f "$deb" Depends | grep -q "libcairo2" || fail "the package's library dependencies were not computed"
# The throwaway root holds none of the dependencies: this machine, which
# runs the installed programs, must.
while read -r package; do
  dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" ||
    fail "the package depends on $package, which this machine lacks"
done < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -E 's/^ *//; s/[ |(].*//')
lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 || fail "lintian found errors in the package"

# A throwaway root with a dpkg database of its own.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_root() {
  dpkg --instdir="$root" --admindir="$root/var/lib/dpkg" --force-depends \
    --force-script-chrootless "$@"
}
dpkg_root -i "$deb" > "$work/dpkg-install.log" 2>&1 || fail "dpkg -i failed"

# kxview from PATH, with nothing of the build in reach.
export PATH="$root/usr/bin:$PATH"
unset KXV_FILTER LD_LIBRARY_PATH
export XDG_CONFIG_HOME="$work/none" KXV_SYSCONFDIR="$work/none"
[[ "$(command -v kxview)" == "$root/usr/bin/kxview" ]] || fail "kxview on PATH is $(command -v kxview)"
info="$(kxview info --json "$samples/report.prn" 2> "$work/kxview.log")" || fail "kxview info failed"
grep -q '"pages": *4' <<< "$info" || fail "the installed kxview did not find the report's 4 pages: $info"
(cd "$work" && kxview render "$samples/report.prn" -o report.pdf -q 2>> "$work/kxview.log") ||
  fail "kxview render failed"
pdftotext "$work/report.pdf" - | grep -q "QUARTERLY INVENTORY REPORT" ||
  fail "the installed kxview drew no report"
# An archive: indexed with the commands library, searched with the
# archive library.
kxview index --db "$work/archive.db" "$samples/report.prn" -q 2>> "$work/kxview.log" ||
  fail "kxview index failed"
kxview search --db "$work/archive.db" QUARTERLY 2>> "$work/kxview.log" |
  grep -q "QUARTERLY INVENTORY REPORT" || fail "the installed kxview found nothing in its archive"

# The manual page and the bash completion where they were installed.
man --manpath="$root/usr/share/man" -P cat kxview 2> "$work/man.log" | grep -q "kxview print" ||
  fail "man kxview did not show the installed manual page"
completion="$root/usr/share/bash-completion/completions/kxview"
offered="$(bash -c "source '$completion'; COMP_WORDS=(kxview pri); COMP_CWORD=1; _kxview; \
  echo \"\${COMPREPLY[*]}\"" 2> "$work/completion.log")"
[[ "$offered" == print ]] || fail "the installed bash completion offered '$offered' for 'pri'"
[[ -f "$root/usr/share/zsh/site-functions/_kxview" ]] || fail "no zsh completion"
[[ -f "$root/usr/share/fish/vendor_completions.d/kxview.fish" ]] || fail "no fish completion"
[[ -f "$root/usr/share/doc/kxv/examples/slurm/submit.sh" ]] || fail "no Slurm examples"

# The installed filter through cupsfilter, with the installed MIME files
# beside the system's.
mkdir -p "$work/etc" "$work/serverbin/filter"
for entry in /usr/lib/cups/*; do
  [[ "$(basename "$entry")" == filter ]] || ln -s "$entry" "$work/serverbin/"
done
for entry in /usr/lib/cups/filter/*; do ln -s "$entry" "$work/serverbin/filter/"; done
ln -s "$root/usr/lib/cups/filter/kxvtopdf" "$work/serverbin/filter/kxvtopdf"
cp "$root/usr/share/cups/mime/kxv.types" "$root/usr/share/cups/mime/kxv.convs" "$work/etc/"
cat > "$work/etc/cups-files.conf" << CONF
ServerRoot $work/etc
ServerBin $work/serverbin
DataDir /usr/share/cups
TempDir $work
CONF
cupsfilter -c "$work/etc/cups-files.conf" -m application/pdf "$samples/report.prn" \
  > "$work/cupsfilter.pdf" 2> "$work/cupsfilter.log" || fail "cupsfilter failed"
grep -q "kxvtopdf" "$work/cupsfilter.log" || fail "cupsfilter did not run the installed kxvtopdf"
cmp -s <(pdftotext "$work/cupsfilter.pdf" -) <(pdftotext "$work/report.pdf" -) ||
  fail "cupsfilter's PDF differs from kxview's"

# Removed, nothing of it is left.
dpkg_root -P kxv > "$work/dpkg-remove.log" 2>&1 || fail "dpkg -P failed"
left="$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' \
  -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*')"
[[ -z "$left" ]] || fail "removing the package left: $left"
hash -r
[[ "$(command -v kxview)" != "$root/usr/bin/kxview" ]] || fail "kxview is still on PATH"

echo "package test: $(basename "$deb") passed lintian, installed, ran from PATH (info, render," \
  "man, completion, cupsfilter) and left nothing when removed"
