#!/usr/bin/env bash
# The folders of src/ form one chain, each including only itself and the
# folders below it: driver, catalogue, listing, query, format, textfields.
# Prints every include that points up the chain and fails when there is one.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
chain=(driver catalogue listing query format textfields)

level() {
  local i
  for i in "${!chain[@]}"; do
    [ "${chain[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

status=0
for folder in "${chain[@]}"; do
  own=$(level "$folder")
  while IFS= read -r line; do
    file=${line%%:*}
    included=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$line")
    at=$(level "$included")
    if [ "$at" -ge 0 ] && [ "$at" -lt "$own" ]; then
      echo "$file includes $included/, a folder above $folder/"
      status=1
    fi
  done < <(grep -H '^#include "[a-z_]*/' "$src/$folder"/*.h "$src/$folder"/*.cc 2>/dev/null || true)
done
exit $status
