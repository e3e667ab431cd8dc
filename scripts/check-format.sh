#!/usr/bin/env bash
# Fails when a C++ file under source/, tests/, tools/ or bench/ differs from what the committed
# .clang-format makes of it. `bash scripts/check-format.sh --fix` formats them instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'source/*.h' 'source/*.cpp' \
    'tests/*.h' 'tests/*.cpp' 'tools/*.h' 'tools/*.cpp' 'bench/*.h' 'bench/*.cpp' | sort -u)
else
  mapfile -t files < <(find source tests tools bench -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
fi

if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${files[@]}"
  echo "check-format: formatted ${#files[@]} files"
  exit 0
fi

unformatted=()
for file in "${files[@]}"; do
  [[ -f "$file" ]] || continue
  if ! clang-format --dry-run --Werror "$file" > /dev/null 2>&1; then
    unformatted+=("$file")
  fi
done

if ((${#unformatted[@]} > 0)); then
  printf '%s\n' "${unformatted[@]}"
  echo "check-format: ${#unformatted[@]} file(s) differ from .clang-format (run: bash scripts/check-format.sh --fix)"
  exit 1
fi
echo "check-format: all ${#files[@]} files follow .clang-format"
