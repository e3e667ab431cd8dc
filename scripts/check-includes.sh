#!/usr/bin/env bash
# Checks that every include under source/ follows the floors of the house (CONTRIBUTING.md): a
# folder includes itself, the floors below it and the embedded resource headers, nothing else.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What each folder may include besides itself.
declare -A allowed=(
  [core]=""
  [engine]="core"
  [effects]="core"
  [tunings]="core"
  [presets]="core"
  [harmony]="core engine"
  [plugin]="core engine effects tunings presets harmony"
  [editor]="core engine effects tunings presets harmony plugin"
)
resource_headers="SampleData.h HarmonyData.h PanArt.h"

failures=0
while IFS= read -r file; do
  relative="${file#"$root/source/"}"
  folder="${relative%%/*}"
  if [[ -z "${allowed[$folder]+set}" ]]; then
    echo "$relative: the folder '$folder' has no place in the house (add it to scripts/check-includes.sh)"
    failures=$((failures + 1))
    continue
  fi
  while IFS=: read -r line include; do
    target="${include#*\"}"
    target="${target%%\"*}"
    if [[ "$target" != */* ]]; then
      [[ " $resource_headers " == *" $target "* ]] && continue
      echo "$relative:$line: includes \"$target\" without its folder"
      failures=$((failures + 1))
      continue
    fi
    target_folder="${target%%/*}"
    [[ "$target_folder" == "$folder" ]] && continue
    [[ " ${allowed[$folder]} " == *" $target_folder "* ]] && continue
    echo "$relative:$line: '$folder/' may not include \"$target\" (allowed: ${allowed[$folder]:-nothing outside core/})"
    failures=$((failures + 1))
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$root/source" -type f \( -name '*.h' -o -name '*.cpp' \) -not -path "$root/source/resources/*" | sort)

if ((failures > 0)); then
  echo "check-includes: $failures include(s) break the floors of the house"
  exit 1
fi
echo "check-includes: every include follows the floors"
