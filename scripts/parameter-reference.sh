#!/usr/bin/env bash
# Writes the parameter reference (docs/parameters.md) from `handpan-render --list-params` and the
# descriptions in docs/parameter-descriptions.tsv, in host order.
# Usage: scripts/parameter-reference.sh BUILD_DIR [OUT_FILE]   (OUT_FILE defaults to docs/parameters.md)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?Usage: parameter-reference.sh BUILD_DIR [OUT_FILE]}"
out="${2:-$root/docs/parameters.md}"
render="$build/tools/render/handpan-render"
[ -x "$render" ] || { echo "$render is not built" >&2; exit 1; }
"$render" --list-params | python3 "$root/scripts/parameter-reference.py" "$root/docs/parameter-descriptions.tsv" "$out"
echo "$out"
