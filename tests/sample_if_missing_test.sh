#!/usr/bin/env bash
# Tests of tools/sample-if-missing.sh with a stand-in generator that records its call: the sample
# is generated only when all three input files are missing, existing data is used as it is, and a
# partial set stops with exit status 1, naming the missing files and touching nothing. With a run
# directory (make run RUN_DIR=DIR, checked in the Makefile's commands too) nothing is generated,
# and lists that an import was stopped while replacing are refused with the command to recover.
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
# Runs the script on $dir with the arguments "$@" after the three usual ones; sets $status, $before
# and $after (the files under $dir) and leaves standard error in $work/err.
run_script() {
  rm -f "$work/generator-called"
  before=$(cd "$dir" && find . -type f -exec md5sum {} + | sort)
  status=0
  "$script" "$work/generator" "$dir/lists" "$dir/run/data/Relazioni.txt" "$@" >"$work/out" \
    2>"$work/err" || status=$?
  after=$(cd "$dir" && find . -type f -exec md5sum {} + | sort)
}
unchanged() { [ $status -eq 1 ] && [ ! -f "$work/generator-called" ] && [ "$before" = "$after" ]; }

# With a run directory: all three lists there are used; none there is refused with the layout
# (never a sample, which would go outside it), and lists found in the directory itself are named
# with the commands that move them.
for layout in all none flat; do
  dir="$work/case" && rm -rf "$dir" && mkdir -p "$dir/run/data" "$dir/lists"
  case $layout in
    all) touch "$dir/lists/Attori.txt" "$dir/lists/FilmFiltrati.txt" "$dir/run/data/Relazioni.txt" ;;
    flat) touch "$dir/run/Attori.txt" "$dir/run/FilmFiltrati.txt" "$dir/run/Relazioni.txt" ;;
  esac
  run_script "$dir/run"
  if [ $layout = all ]; then
    [ $status -eq 0 ] && [ ! -f "$work/generator-called" ] || fail "RUN_DIR, all present: not used"
    continue
  fi
  unchanged || fail "RUN_DIR, $layout: expected exit 1 and no change (status $status)"
  grep -qx "  $dir/run/data/Relazioni.txt  (missing)" "$work/err" ||
    fail "RUN_DIR, $layout: the layout is not shown: $(cat "$work/err")"
  hinted=0 && grep -qx "  mv $dir/run/Attori.txt $dir/run/FilmFiltrati.txt $dir/lists/" "$work/err" &&
    hinted=1
  [ $hinted -eq $([ $layout = flat ] && echo 1 || echo 0) ] ||
    fail "RUN_DIR, $layout: the commands that move the lists are wrongly there or not: $(cat "$work/err")"
done

# The journal of an import stopped while it replaced the lists: refused, with or without a run
# directory, with the command that puts the previous lists back.
for run_dir in "" run; do
  dir="$work/case" && rm -rf "$dir" && mkdir -p "$dir/run/data" "$dir/lists"
  touch "$dir/lists/Attori.txt" "$dir/lists/FilmFiltrati.txt" "$dir/run/data/Relazioni.txt" \
    "$dir/lists/.imdb-import.journal"
  run_script ${run_dir:+"$dir/$run_dir"}
  unchanged || fail "journal: expected exit 1 and no change (status $status)"
  grep -qx "  $work/imdb-import --recover${run_dir:+ --run-dir $dir/$run_dir}" "$work/err" ||
    fail "journal (RUN_DIR '$run_dir'): no command to recover: $(cat "$work/err")"
done

# The Makefile passes the run directory only when RUN_DIR is not run/.
makefile=$(dirname "$script")/../Makefile
for run_dir in run elsewhere; do
  line=$(make -n -f "$makefile" -C "$(dirname "$makefile")" sample RUN_DIR=$run_dir 2>/dev/null |
    grep sample-if-missing.sh | tr -s ' ' | sed 's/ *$//')
  case $run_dir in
    run) expected="data/data_actor_graph run/data/Relazioni.txt" ;;
    *) expected="elsewhere/../data/data_actor_graph elsewhere/data/Relazioni.txt elsewhere" ;;
  esac
  [ "${line#*generate-sample }" = "$expected" ] || fail "make sample RUN_DIR=$run_dir runs: $line"
done

[ $failures -eq 0 ] && echo "sample-if-missing: all cases passed"
exit $((failures > 0))
