#!/usr/bin/env bash
# Checks that every function and method declared or defined in a tracked C++
# file is named in PascalCase, so the tree keeps one naming style without
# anyone having to remember it. Universal Ctags finds the declarations; a name
# of lower-case letters, digits and underscores (`do_thing`, `feed`) fails.
#
#   scripts/check-names.sh    check, list the names that differ, exit 1 if any
#
# Names that keep their spelling for the language or a library are allowed:
# see `allowed` below. Data members, variables, enumerators (they mirror the
# wire's names) and namespaces are not functions and are not looked at.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  "") ;;
  -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "check-names.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
esac

ctags=$(command -v ctags-universal || command -v universal-ctags || command -v ctags || true)
if [[ -z "$ctags" ]] || ! "$ctags" --version 2>/dev/null | grep -q 'Universal Ctags'; then
  echo "check-names.sh: Universal Ctags is missing; run scripts/deps.sh" >&2
  exit 2
fi

# The language's and libraries' own names: entry points, the standard
# library's protocols (containers, exceptions, stream buffers), fields of the
# COM VARIANT that Variant's accessors mirror, a handle's get() as a smart
# pointer has it, and offsetof, which Ctags takes for a declaration.
allowed='main|wmain|begin|end|size|empty|data|swap|what|get|overflow|underflow|sync|xsputn|uflow|vt|parray|scode|to_json|from_json|offsetof'

mapfile -t files < <(git ls-files '*.cpp' '*.h')
mapfile -t bad < <("$ctags" --languages=C++ --langmap=C++:+.h --kinds-C++=fp -x \
  --_xformat='%F:%n: %N' "${files[@]}" 2>/dev/null |
  awk -F': ' -v allowed="^($allowed)\$" '{ name = $2 } name ~ /^[a-z][a-z0-9_]*$/ && name !~ allowed' | sort -u)
if [[ ${#bad[@]} -gt 0 ]]; then
  echo "check-names.sh: ${#bad[@]} function name(s) not in PascalCase (DoThing, not do_thing):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "check-names.sh: ${#files[@]} files name their functions in PascalCase"
