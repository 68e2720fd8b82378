#!/usr/bin/env bash
# Tests of tools/list-skipped-tests.sh on a JUnit file as ctest writes it: each skipped test is
# listed with its reason (a GoogleTest skip message, the last line of a script that exited with
# its skip code, XML escapes undone), passed and failed tests are not, and no skip prints nothing.
# Usage: list_skipped_tests_test.sh LIST_SKIPPED_TESTS_SCRIPT
set -euo pipefail

script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

cat >"$work/junit.xml" <<'END'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="5" failures="1" disabled="0" skipped="3" hostname="" time="0">
	<testcase name="Program.OnTheData" classname="Program.OnTheData" time="0.01" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>Running main() from ./googletest/src/gtest_main.cc
Note: Google Test filter = Program.OnTheData
[ RUN      ] Program.OnTheData
/src/tests/end_to_end_test.cpp:218: Skipped
data set not found at "/src/../shared/data"
[  SKIPPED ] Program.OnTheData (0 ms)
[==========] 1 test from 1 test suite ran. (0 ms total)
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] Program.OnTheData
</system-out>
	</testcase>
	<testcase name="Program.Passes" classname="Program.Passes" time="0.01" status="run">
		<system-out>[ RUN      ] Program.Passes
[       OK ] Program.Passes (0 ms)
</system-out>
	</testcase>
	<testcase name="report_browser" classname="report_browser" time="0.01" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>apt-get: some noise
Chromium &lt;cannot&gt; be installed &amp; &quot;so&quot; it&apos;s skipped
</system-out>
	</testcase>
	<testcase name="Quiet.Skip" classname="Quiet.Skip" time="0.01" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>[ RUN      ] Quiet.Skip
/src/tests/x.cpp:3: Skipped

[  SKIPPED ] Quiet.Skip (0 ms)
</system-out>
	</testcase>
	<testcase name="fails" classname="fails" time="0.01" status="fail">
		<failure message=""/>
		<system-out>bad: Skipped
</system-out>
	</testcase>
</testsuite>
END
expected='
3 tests skipped, and why:
  Program.OnTheData: data set not found at "/src/../shared/data"
  report_browser: Chromium <cannot> be installed & "so" it'\''s skipped
  Quiet.Skip: (no reason given)'
got=$("$script" "$work/junit.xml")
[ "$got" = "$expected" ] || fail "listing: got
$got
expected
$expected"

sed -i '/<testcase name="Program.OnTheData"/,/<\/testcase>/d; /<testcase name="report_browser"/,/<\/testcase>/d; /<testcase name="Quiet.Skip"/,/<\/testcase>/d' "$work/junit.xml"
got=$("$script" "$work/junit.xml")
[ -z "$got" ] || fail "no skipped test: printed $got"
got=$("$script" "$work/missing.xml")
[ -z "$got" ] || fail "no JUnit file: printed $got"

if [ $failures -gt 0 ]; then exit 1; fi
echo "list-skipped-tests: all cases passed"
