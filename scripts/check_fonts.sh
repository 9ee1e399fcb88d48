#!/usr/bin/env bash
# Stops, naming the Debian package to install, when fontconfig does not
# find a face that the tests name. fc-match always answers with some face,
# so the family it gives back is compared with the one asked for.
set -euo pipefail

# family|package
FACES=(
  "DejaVu Sans Mono|fonts-dejavu-core"
  "DejaVu Serif|fonts-dejavu-core"
  "Noto Sans Mono|fonts-noto-mono"
  "Noto Sans Mono CJK JP|fonts-noto-cjk"
  "Noto Sans Mono CJK KR|fonts-noto-cjk"
  "Noto Sans Mono CJK SC|fonts-noto-cjk"
  "Noto Sans Mono CJK TC|fonts-noto-cjk"
  "Tlwg Typo|fonts-tlwg-typo"
)

missing=0
for entry in "${FACES[@]}"; do
  family="${entry%%|*}"
  package="${entry##*|}"
  found="$(fc-match -f '%{family}' "$family" 2>/dev/null || true)"
  # fc-match lists every family name of the face, separated by commas.
  if ! tr ',' '\n' <<<"$found" | grep -qxF "$family"; then
    echo "The tests need the font \"$family\", which fontconfig does not find" \
         "(it offers \"${found:-nothing}\" instead)." >&2
    echo "Install the Debian package $package (bash scripts/deps.sh does), then run the tests again." >&2
    missing=1
  fi
done
exit "$missing"
