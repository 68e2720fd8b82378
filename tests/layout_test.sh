#!/usr/bin/env bash
# The folders' includes point down the layout, never up: the engine includes only itself; the
# fixed-path program the engine and common/; the cluster program those and the program; the
# analysts' command the engine's public header, common/ and tools/; the Python module those and
# the front ends' part of the analysts' command (src/cli's rank_front_end).
set -uo pipefail
root=$1
status=0
check() {
  local folder=$1
  shift
  [ -d "$root/$folder" ] || return 0
  local file header found
  while IFS= read -r file; do
    while IFS= read -r header; do
      found=
      for allowed in "$(dirname "$file")" "$@"; do
        if [ -f "$root/$allowed/$header" ] || [ -f "$allowed/$header" ]; then found=1; break; fi
      done
      if [ -z "$found" ]; then
        echo "${file#"$root"/} includes \"$header\", which is not in ${*:-its own folder}"
        status=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done < <(find "$root/$folder" -name '*.h' -o -name '*.cpp')
}
check src/engine
check src/program src/engine common
check src/cluster src/engine src/program common
check src/cli src/engine common tools
check python src/engine src/cli common tools
# The public header names no header of the engine's own.
if grep -q '^#include "' "$root/src/engine/actor_centrality.h"; then
  echo "src/engine/actor_centrality.h includes an internal header"
  status=1
fi
[ "$status" -eq 0 ] && echo "layout: every include points down"
exit "$status"
