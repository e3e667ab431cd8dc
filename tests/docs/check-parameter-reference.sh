#!/usr/bin/env bash
# docs/parameters.md is what scripts/parameter-reference.sh writes from `handpan-render --list-params` now.
# Usage: check-parameter-reference.sh SOURCE_DIR BUILD_DIR WORK_FILE
set -euo pipefail
source_dir="$1"; build="$2"; fresh="$3"
mkdir -p "$(dirname "$fresh")"
bash "$source_dir/scripts/parameter-reference.sh" "$build" "$fresh" >/dev/null
if ! diff -u "$source_dir/docs/parameters.md" "$fresh"; then
  echo "docs/parameters.md is out of step with the parameters; regenerate it with:"
  echo "  bash scripts/parameter-reference.sh BUILD_DIR"
  exit 1
fi
echo "$(grep -c '^| [0-9]' "$fresh") parameters described"
