#!/usr/bin/env bash
# Tests of tools/sample-if-missing.sh with a stand-in generator that records its call: the sample
# is generated only when all three input files are missing, existing data is used as it is, and a
# partial set stops with exit status 1, naming the missing files and touching nothing.
# Usage: sample_if_missing_test.sh SAMPLE_IF_MISSING_SCRIPT
set -euo pipefail

script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/generator" <<'GEN'
#!/bin/sh
echo "$@" >"$(dirname "$0")/generator-called"
GEN
chmod +x "$work/generator"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# CASE: which of the three files exist beforehand (a = actors, f = films, r = relations).
for present in "" "a f r" "a f" "r" "f"; do
  dir="$work/case" && rm -rf "$dir" "$work/generator-called" && mkdir -p "$dir/lists" "$dir/run"
  for file in $present; do
    case $file in
      a) echo "my actors" >"$dir/lists/Attori.txt" ;;
      f) echo "my films" >"$dir/lists/FilmFiltrati.txt" ;;
      r) echo "my relations" >"$dir/run/Relazioni.txt" ;;
    esac
  done
  before=$(cd "$dir" && find . -type f -exec md5sum {} + | sort)
  status=0
  "$script" "$work/generator" "$dir/lists" "$dir/run/Relazioni.txt" >"$work/out" 2>"$work/err" ||
    status=$?
  after=$(cd "$dir" && find . -type f -exec md5sum {} + | sort)
  case "$present" in
    "")
      [ $status -eq 0 ] && [ -f "$work/generator-called" ] || fail "nothing present: no sample generated"
      grep -q -- "--lists-dir $dir/lists --relations $dir/run/Relazioni.txt" "$work/generator-called" ||
        fail "nothing present: generator called with the wrong paths" ;;
    "a f r")
      [ $status -eq 0 ] && [ ! -f "$work/generator-called" ] && [ "$before" = "$after" ] ||
        fail "all present: the data was not used as it is" ;;
    *)
      [ $status -eq 1 ] && [ ! -f "$work/generator-called" ] && [ "$before" = "$after" ] ||
        fail "only '$present' present: expected exit 1 and no change (status $status)"
      for file in Attori.txt FilmFiltrati.txt Relazioni.txt; do
        named=0 && grep -q "/$file.* missing" "$work/err" && named=1
        exists=0 && [ -n "$(find "$dir" -name "$file")" ] && exists=1
        [ $named -ne $exists ] || fail "only '$present' present: $file named wrongly: $(cat "$work/err")"
      done ;;
  esac
done
[ $failures -eq 0 ] && echo "sample-if-missing: all cases passed"
exit $((failures > 0))
