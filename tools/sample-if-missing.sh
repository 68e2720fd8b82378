#!/usr/bin/env bash
# `make sample`: generates the sample data only when none of the program's three input files is
# there, and never over a user's data: when some are there and others missing, it stops with a
# message naming the missing ones.
# Usage: tools/sample-if-missing.sh GENERATE_SAMPLE LISTS_DIR RELATIONS_FILE
set -euo pipefail

generator=$1 lists=$2 relations=$3
inputs=("$lists/Attori.txt" "$lists/FilmFiltrati.txt" "$relations")
missing=() present=()
for file in "${inputs[@]}"; do
  if [ -e "$file" ]; then present+=("$file"); else missing+=("$file"); fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "Using the existing data in $lists/ and $relations"
elif [ ${#present[@]} -eq 0 ]; then
  echo "No input data yet: generating the sample into $lists/ and $relations"
  "$generator" --lists-dir "$lists" --relations "$relations"
else
  {
    echo "Input data incomplete: ${missing[*]} missing (found: ${present[*]})."
    echo "The sample is generated only when all three files are missing, so as not to mix it with"
    echo "your data: add the missing file, or remove the others to get the sample."
  } >&2
  exit 1
fi
