#!/usr/bin/env bash
# Every include of the program points down the layers: app, results,
# filelist, search, common. A file may include its own folder and any
# folder below it, never one above.
#   include_layers.sh SOURCE_DIR
set -euo pipefail
cd "$1/src"
layers=(common search filelist results app)
rank() { local i; for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && echo "$i" && return; done; echo -1; }
bad=0
for folder in "${layers[@]}"; do
  own=$(rank "$folder")
  while IFS=: read -r file _ included; do
    target=${included#*\"}; target=${target%%/*}
    [ "$(rank "$target")" -le "$own" ] && continue
    echo "$file includes $target/, a layer above $folder/"
    bad=1
  done < <(grep -Hn '^#include "[a-z]*/' "$folder"/*.h "$folder"/*.cpp || true)
done
[ "$bad" -eq 0 ] && echo "every include points down"
exit "$bad"
