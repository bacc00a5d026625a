#!/usr/bin/env bash
# Fails when two tracked paths differ only by case: a clone on Windows or
# macOS (case-insensitive file systems) would keep only one of them.
set -euo pipefail
cd "$(dirname "$0")/.."
clashes=$(git ls-files | awk '{ print tolower($0) "\t" $0 }' | sort | awk -F'\t' '
  $1 == prev { if (!shown) print prevpath; print $2; shown = 1; next }
  { prev = $1; prevpath = $2; shown = 0 }')
if [[ -n "$clashes" ]]; then
  echo "error: tracked paths that differ only by case:" >&2
  echo "$clashes" | sed 's/^/  /' >&2
  exit 1
fi
