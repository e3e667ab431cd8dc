#!/usr/bin/env bash
# The manual page of handpan-render describes exactly the options its --help lists.
# Usage: check-manpage.sh HANDPAN_RENDER MANPAGE
set -euo pipefail
render="$1"; page="$2"
from_help="$("$render" --help | grep -oE '^  --[a-z-]+' | sed 's/^ *//' | sort -u)"
from_page="$(grep -E '^\.(B|BI|BR) ' "$page" | grep -oE '^\.[A-Z]+ \\-\\-[a-z\\-]+' \
  | sed -E 's/^\.[A-Z]+ //; s/\\-/-/g' | sort -u)"
if [ "$from_help" != "$from_page" ]; then
  echo "The options of $page differ from those of --help:"
  diff <(echo "$from_help") <(echo "$from_page") | sed 's/^</  only in --help:/; s/^>/  only in the page:/' | grep only
  exit 1
fi
echo "$(echo "$from_help" | wc -l) options agree"
