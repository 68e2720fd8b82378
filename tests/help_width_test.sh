#!/usr/bin/env bash
# Every program's and tool's --help fits an 80-column terminal.
set -uo pipefail
status=0
for program in "$@"; do
  # The usage goes to standard output; a sanitizer's report at exit, if any, to standard error.
  usage=$("$program" --help 2>/dev/null)
  if [ -z "$usage" ]; then
    echo "$(basename "$program") --help printed nothing on standard output"
    status=1
  fi
  wide=$(printf '%s\n' "$usage" | awk 'length($0) > 80 { print length($0) ": " $0 }')
  if [ -n "$wide" ]; then
    echo "$(basename "$program") --help has lines over 80 columns:"
    echo "$wide"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "every --help fits 80 columns"
exit "$status"
