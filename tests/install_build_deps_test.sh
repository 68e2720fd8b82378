#!/usr/bin/env bash
# Tests of tools/install-build-deps.sh with stand-ins for id, sudo and apt-get first on PATH and a
# probe saying which packages are present: what it installs, and how, as root, through sudo
# without a password or not at all; that missing Open MPI or Python packages never stop the build,
# and that missing required packages do, with one line naming the command to run by hand.
# Usage: install_build_deps_test.sh INSTALL_BUILD_DEPS_SCRIPT
set -euo pipefail

script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# FAKE_UID: what id -u says. FAKE_SUDO: "ok" when sudo runs without a password.
# FAKE_APT_FAIL: a package whose installation fails. Every call is logged in $work/calls.
cat >"$work/bin/id" <<'END'
#!/bin/sh
echo "${FAKE_UID:?}"
END
cat >"$work/bin/sudo" <<'END'
#!/bin/sh
[ "$1" = -n ] && shift
if [ "${FAKE_SUDO:-}" != ok ]; then echo "sudo: a password is required" >&2; exit 1; fi
[ "$1" = true ] && exit 0
echo "sudo $*" >>"$FAKE_LOG"
exec "$@"
END
cat >"$work/bin/apt-get" <<'END'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_LOG"
case " $* " in *" install "*" ${FAKE_APT_FAIL:-none} "*) exit 100 ;; esac
exit 0
END
cat >"$work/probe" <<'END'
#!/bin/sh
case " $FAKE_PRESENT " in *" $1 "*) exit 0 ;; *) exit 1 ;; esac
END
chmod +x "$work/bin/"* "$work/probe"

python="python3-dev python3-pybind11 python3-numpy python3-pytest python3-venv python3-setuptools
  python3-pandas python3-networkx"
python=$(echo $python)
mpi="openmpi-bin libopenmpi-dev"
required="g++ cmake ninja-build libgtest-dev zlib1g-dev nlohmann-json3-dev"
all="$required $mpi $python"
base="$required $python"  # all but Open MPI
no_gtest="g++ cmake ninja-build zlib1g-dev nlohmann-json3-dev $python"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# run NAME UID SUDO PRESENT APT_FAIL EXPECTED_STATUS [EXTRA_PACKAGE...]
run() {
  name=$1
  local uid=$2 sudo=$3 present=$4 apt_fail=$5 expected=$6
  shift 6
  : >"$work/calls"
  status=0
  PATH="$work/bin:$PATH" FAKE_UID=$uid FAKE_SUDO=$sudo FAKE_PRESENT=$present \
    FAKE_APT_FAIL=$apt_fail FAKE_LOG="$work/calls" INSTALL_DEPS_PROBE="$work/probe" \
    "$script" "$@" >"$work/out" 2>"$work/err" || status=$?
  calls=$(cat "$work/calls")
  err=$(cat "$work/err")
  [ "$status" -eq "$expected" ] || fail "$name: exit status $status, expected $expected ($err)"
  [ ! -s "$work/out" ] || fail "$name: wrote on standard output: $(cat "$work/out")"
}
installs() { grep -q -- "$1" <<<"$calls" || fail "$name: no call '$1' in: $calls"; }
no_calls() { [ -z "$calls" ] || fail "$name: unexpected calls: $calls"; }
says() { grep -q -- "$1" <<<"$err" || fail "$name: no '$1' in: $err"; }
one_line() { [ "$(wc -l <<<"$err")" -eq 1 ] || fail "$name: more than one line: $err"; }

run "all present" 1000 no "$all" none 0
no_calls
[ -z "$err" ] || fail "all present: said something: $err"

run "no MPI, no root, no sudo" 1000 no "$base" none 0
no_calls && one_line
says "actor-centrality-mpi is not built (apt-get install openmpi-bin libopenmpi-dev adds it)"

run "no Python packages, no root, no sudo" 1000 no "$required $mpi" none 0
no_calls && one_line
says "the Python module or its tests are left out (apt-get install $python adds them)"

run "no GoogleTest and no MPI, no root, no sudo" 1000 no "$no_gtest" none 1
no_calls && one_line && says "apt-get install libgtest-dev$"

run "no MPI, root" 0 no "$base" none 0
installs "^apt-get install .*--no-install-recommends openmpi-bin libopenmpi-dev$"
grep -q "^sudo" <<<"$calls" && fail "root: used sudo: $calls"

run "no GoogleTest, no MPI, sudo without a password" 1000 ok "$no_gtest" none 0
installs "^sudo apt-get install .* libgtest-dev$"
installs "^sudo apt-get install .* openmpi-bin libopenmpi-dev$"

run "MPI cannot be installed" 0 no "$base" libopenmpi-dev 0
says "could not install Open MPI: actor-centrality-mpi is not built"

run "pybind11 cannot be installed, Open MPI can" 0 no "$required python3-dev" python3-pybind11 0
installs "^apt-get install .* openmpi-bin libopenmpi-dev$"
says "could not install Python's packages: the Python module or its tests are left out"

run "GoogleTest cannot be installed" 0 no "$no_gtest" libgtest-dev 1
says "could not install the build packages; .* apt-get install libgtest-dev$"

run "an extra package asked for is required" 1000 no "$all" none 1 clang
no_calls && says "apt-get install clang$"

run "an extra package as root" 0 no "$all" none 0 clang
installs "^apt-get install .* clang$"

if [ $failures -gt 0 ]; then exit 1; fi
echo "install-build-deps: all cases passed"
