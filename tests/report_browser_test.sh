#!/usr/bin/env bash
# Renders the report of the fixture run directory in headless Chromium and checks, on the PNG
# screenshot, that both dot plots place one dot per value on a linear axis that spreads them over
# the plot. The fixture's values are first moved close together (0.5 to 0.517, and 10000 to
# 10574, as real top-100 lists are), where a chart with an axis from zero would hide the
# differences. The window is tall enough to hold the tables above the plots.
# Chromium (Debian's package) is installed with apt-get when missing; when it cannot be had, the
# test exits with 77, which CTest reports as skipped.
# Usage: report_browser_test.sh ACTOR_REPORT FIXTURE_DIR PNG_CHECK_SCRIPT
set -euo pipefail

report_tool=$1 fixture=$2 png_check=$3
skip() {
  echo "SKIPPED: $*" >&2
  exit 77
}

command -v python3 >/dev/null 2>&1 || skip "python3 is needed to read the screenshot"
if ! command -v chromium >/dev/null 2>&1; then
  [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1 ||
    skip "chromium is not installed and cannot be installed here (apt-get as root)"
  echo "Installing chromium with apt-get..." >&2
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends chromium; } >/dev/null 2>&1 ||
    skip "apt-get could not install chromium"
  command -v chromium >/dev/null 2>&1 || skip "chromium is still missing after apt-get"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$fixture" "$work/repo"
visualization="$work/repo/run/visualization"
narrow() {  # FILE OFFSET FACTOR: value -> OFFSET + FACTOR * value, on the "id TAB name TAB value" lines
  awk -F '\t' -v OFS='\t' -v offset="$2" -v factor="$3" \
    'NF >= 3 { $NF = sprintf("%g", offset + factor * $NF) } { print }' "$1" >"$1.new"
  mv "$1.new" "$1"
}
narrow "$visualization/top_actors_c.txt" 0.5 0.05
narrow "$visualization/top_actors_h.txt" 10000 100
"$report_tool" --run-dir "$work/repo/run" >/dev/null

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$work/profile" --hide-scrollbars
  --force-device-scale-factor=1 --window-size=1280,2400)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
mkdir "$work/profile"
if ! timeout 120 chromium "${flags[@]}" --screenshot="$work/report.png" \
  "file://$work/repo/run/visualization/report.html" >"$work/chromium.log" 2>&1 ||
  [ ! -s "$work/report.png" ]; then
  cat "$work/chromium.log" >&2
  echo "FAILED: chromium did not write a screenshot" >&2
  exit 1
fi

python3 "$png_check" "$work/report.png" \
  2f6db5 "$visualization/top_actors_c.txt" \
  d9731a "$visualization/top_actors_h.txt"
