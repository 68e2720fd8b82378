#!/usr/bin/env bash
# `make sample`: generates the sample data only when none of the program's three input files is
# there, and never over a user's data: when some are there and others missing, it stops with a
# message naming the missing ones. With RUN_DIR (`make run RUN_DIR=DIR`), it never generates: the
# lists must be where the program run in DIR reads them, and the message says where that is. Lists
# that an import stopped while it replaced them are refused, with the command that puts the
# previous ones back.
# Usage: tools/sample-if-missing.sh GENERATE_SAMPLE LISTS_DIR RELATIONS_FILE [RUN_DIR]
set -euo pipefail

generator=$1 lists=$2 relations=$3 run_dir=${4-}
inputs=("$lists/Attori.txt" "$lists/FilmFiltrati.txt" "$relations")
missing=() present=()
for file in "${inputs[@]}"; do
  if [ -e "$file" ]; then present+=("$file"); else missing+=("$file"); fi
done

if [ -e "$lists/.imdb-import.journal" ]; then
  {
    echo "The lists may mix two imports: an import into $lists/ was stopped while it replaced them."
    echo "Put the previous lists back with:"
    echo "  ${generator%/*}/imdb-import --recover${run_dir:+ --run-dir $run_dir}"
  } >&2
  exit 1
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "Using the existing data in $lists/ and $relations"
elif [ -n "$run_dir" ]; then
  {
    echo "The program run in $run_dir reads its lists here:"
    for file in "${inputs[@]}"; do
      if [ -e "$file" ]; then echo "  $file"; else echo "  $file  (missing)"; fi
    done
    echo "With RUN_DIR no sample is generated, since it would go outside $run_dir;"
    echo "${generator%/*}/imdb-import --run-dir $run_dir writes imported lists there."
    flat=()
    for name in Attori.txt FilmFiltrati.txt Relazioni.txt; do
      [ -f "$run_dir/$name" ] && flat+=("$run_dir/$name")
    done
    if [ ${#flat[@]} -eq 3 ]; then
      echo "$run_dir holds the three lists itself (as imdb-import --out writes them); to run on"
      echo "them, move them where the program reads them:"
      echo "  mkdir -p $lists $(dirname "$relations")"
      echo "  mv ${flat[0]} ${flat[1]} $lists/"
      echo "  mv ${flat[2]} $relations"
    fi
  } >&2
  exit 1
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
