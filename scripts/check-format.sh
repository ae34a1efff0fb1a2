#!/usr/bin/env bash
# Checks that the C++ sources are formatted with clang-format 14 and the root
# .clang-format. Files named in scripts/format-pending.txt were written before
# the check existed and are skipped until they are next changed; whoever
# changes one formats it and takes it off the list (listed files that are
# formatted or gone by now are named, without failing the check).
# With --fix, formats every checked file that is not formatted yet.
set -euo pipefail
cd "$(dirname "$0")/.."
pending=scripts/format-pending.txt
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; fi
failed=0
while IFS= read -r file; do
  if grep -qxF "$file" "$pending"; then continue; fi
  if ! clang-format-14 --dry-run --Werror "$file" >/dev/null 2>&1; then
    if [ "$fix" = 1 ]; then
      clang-format-14 -i "$file"
    else
      echo "not formatted: $file (scripts/check-format.sh --fix)"
      failed=1
    fi
  fi
done < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
while IFS= read -r file; do
  if [ ! -f "$file" ]; then
    echo "note: gone, can leave $pending: $file"
  elif clang-format-14 --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "note: formatted now, can leave $pending: $file"
  fi
done < "$pending"
exit "$failed"
