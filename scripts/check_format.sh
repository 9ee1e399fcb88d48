#!/usr/bin/env bash
# Checks that every C++ source file is laid out as .clang-format says.
#
#   scripts/check_format.sh          lists the files that differ; exit 1 if any
#   scripts/check_format.sh --fix    rewrites them in place
#
# The files are those git knows (committed or added), else every source
# file below the top folder but for build trees.
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "check_format: $CLANG_FORMAT is missing; run scripts/deps.sh" >&2
  exit 2
fi

list_sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp'
  else
    find . \( -name '.*' -o -name 'build*' \) -prune -o -type f \
      \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) \
      -printf '%P\0'
  fi
}

if [ "${1:-}" = "--fix" ]; then
  list_sources | xargs -0 -r -n 50 "$CLANG_FORMAT" -i --style=file
  exit 0
fi

# One file at a time, so that the report names each file and counts the
# lines that would change in it.
bad=0
lines=0
while IFS= read -r -d '' f; do
  if ! "$CLANG_FORMAT" --dry-run -Werror --style=file "$f" 2>/dev/null; then
    n="$("$CLANG_FORMAT" --style=file "$f" | diff "$f" - | grep -c '^<' || true)"
    echo "$f: $n line(s) differ from .clang-format"
    bad=$((bad + 1))
    lines=$((lines + n))
  fi
done < <(list_sources)
if ((bad)); then
  echo "format: $bad file(s), $lines line(s) to change; scripts/check_format.sh --fix rewrites them" >&2
  exit 1
fi
echo "format: every source file keeps to .clang-format"
