#!/usr/bin/env bash
# The library's example: built on the public header alone, it ranks a path of three actors (Bob in
# the middle first, then Ann and Cid, tied, by id) and reports a missing list as a value; and the
# documents quote the example's source as it is.
set -euo pipefail
example=$1 source=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '1\tAnn\n2\tBob\n3\tCid\n' >"$work/actors"
printf '10\tFirst\n11\tSecond\n' >"$work/films"
printf '10\t1\n10\t2\n11\t2\n11\t3\n' >"$work/relations"
"$example" "$work/actors" "$work/films" "$work/relations" >"$work/out"
expected=$'2\tBob\t1\treaches 3\n1\tAnn\t0.66666666666666663\treaches 3\n3\tCid\t0.66666666666666663\treaches 3\n2\tBob\t2\n1\tAnn\t1.5\n3\tCid\t1.5'
if [ "$(cat "$work/out")" != "$expected" ]; then
  echo "unexpected output:"; cat "$work/out"; exit 1
fi
"$example" "$work/actors" "$work/missing" "$work/relations" >/dev/null 2>"$work/errors"
grep -qx "$work/missing: cannot open: No such file or directory" "$work/errors" ||
  { echo "missing list not reported:"; cat "$work/errors"; exit 1; }
# Each document holds the source whole, line for line.
python3 - "$source" "$@" <<'PY'
import sys
source = open(sys.argv[1]).read()
for path in sys.argv[2:]:
    if source not in open(path).read():
        sys.exit("%s does not quote docs/examples/top_ten.cpp as it is" % path)
PY
echo "library example: ok"
