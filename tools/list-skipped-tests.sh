#!/usr/bin/env bash
# `make test`: after ctest, lists each skipped test with its reason, read from the JUnit file that
# `ctest --output-junit` wrote. The reason is what a GoogleTest skip printed after "Skipped", or
# else the last line the test printed (a script exiting with its skip code says why last).
# Prints nothing when no test was skipped.
# Usage: tools/list-skipped-tests.sh JUNIT_FILE
set -euo pipefail

[ -f "$1" ] || exit 0
awk '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "'\''", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  /<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    skipped = 0; in_out = 0; gtest = ""; in_gtest = 0; saw_gtest = 0; last = ""
  }
  /<skipped / { skipped = 1 }
  /<system-out>/ { in_out = 1; sub(/.*<system-out>/, "") }
  in_out {
    line = $0
    done = sub(/<\/system-out>.*/, "", line)
    if (line ~ /^\[  SKIPPED \]/) in_gtest = 0
    else if (in_gtest) gtest = gtest (gtest == "" ? "" : " ") line
    else if (line ~ /: Skipped$/) in_gtest = saw_gtest = 1
    if (line != "") last = line
    if (done) in_out = 0
  }
  /<\/testcase>/ && skipped {
    reason = saw_gtest ? gtest : last
    reasons[++count] = "  " name ": " (reason == "" ? "(no reason given)" : unescape(reason))
  }
  END {
    if (count == 0) exit
    print ""
    print count " test" (count == 1 ? "" : "s") " skipped, and why:"
    for (i = 1; i <= count; ++i) print reasons[i]
  }
' "$1"
