#!/usr/bin/env bash
# The manual's committed pictures are what scripts/manual-pictures.sh paints from the code now.
# Usage: check-manual-pictures.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail
source_dir="$1"; build="$2"; work="$3"
command -v compare >/dev/null || { echo "ImageMagick's compare is missing"; exit 77; }
# A tree that builds only the tests (the sanitizer trees) has no snapshot tool to paint with.
[ -x "$build/tools/snapshot/handpan-snapshot" ] || { echo "the snapshot tool is not built here"; exit 77; }
rm -rf "$work"; mkdir -p "$work"
bash "$source_dir/scripts/manual-pictures.sh" "$build" "$work" >/dev/null
status=0
for fresh in "$work"/*.png; do
  name="$(basename "$fresh")"
  committed="$source_dir/docs/manual/$name"
  if [ ! -f "$committed" ]; then
    echo "docs/manual/$name is missing"; status=1; continue
  fi
  # Decoded pixels, not file bytes: a different PNG encoder may write the same picture otherwise.
  differing="$(compare -metric AE "$committed" "$fresh" null: 2>&1 || true)"
  if [ "$differing" != "0" ]; then
    echo "docs/manual/$name differs from what the editor paints now ($differing pixels)"; status=1
  fi
done
for committed in "$source_dir"/docs/manual/*.png; do
  [ -f "$work/$(basename "$committed")" ] || { echo "docs/manual/$(basename "$committed") is painted by nothing"; status=1; }
done
if [ $status -eq 0 ]; then echo "$(ls "$work" | wc -l) pictures are fresh"
else echo "Regenerate them with: bash scripts/manual-pictures.sh BUILD_DIR"; fi
exit $status
