#!/usr/bin/env bash
# Checks that every tracked C++ file is laid out as .clang-format says, so the
# tree keeps one style without anyone having to remember it.
#
#   scripts/check-format.sh          check, list the files that differ, exit 1 if any
#   scripts/check-format.sh --fix    rewrite them in place
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "check-format.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
esac

format=$(command -v clang-format-14 || command -v clang-format || true)
[[ -n "$format" ]] || { echo "check-format.sh: clang-format is missing; run scripts/deps.sh" >&2; exit 2; }

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ $fix -eq 1 ]]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 50 "$format" -i
  exit 0
fi
# Many files to a call, several calls at once; clang-format names each file
# that differs in its error lines.
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -r -n 40 -P "$(nproc)" "$format" --dry-run --Werror 2>&1 |
  sed -nE 's/^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' | sort -u)
if [[ ${#bad[@]} -gt 0 ]]; then
  echo "check-format.sh: ${#bad[@]} file(s) differ from .clang-format (scripts/check-format.sh --fix rewrites them):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "check-format.sh: ${#files[@]} files laid out as .clang-format says"
