#!/usr/bin/env bash
# Checks that the C++ sources are formatted with clang-format 14 and the root
# .clang-format. With --fix, formats every file that is not formatted yet.
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; fi
failed=0
while IFS= read -r file; do
  if ! clang-format-14 --dry-run --Werror "$file" >/dev/null 2>&1; then
    if [ "$fix" = 1 ]; then
      clang-format-14 -i "$file"
    else
      echo "not formatted: $file (scripts/check-format.sh --fix)"
      failed=1
    fi
  fi
done < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
  'fuzz/*.cpp' 'fuzz/*.h')
exit "$failed"
