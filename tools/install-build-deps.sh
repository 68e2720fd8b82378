#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing. Required: the compiler,
# CMake, Ninja, GoogleTest, zlib and nlohmann's JSON, and any package named on the command line.
# Optional, each group left out by CMake without it: Open MPI, for actor-centrality-mpi and its
# tests; Python's headers, pybind11 and NumPy for the Python module, with pytest, venv, setuptools,
# pandas and NetworkX for its tests and actor-rank's (pandas and NetworkX are optional for users).
# apt-get runs as root, or through sudo when sudo needs no password; otherwise nothing is
# installed: missing required packages stop the build with the command that installs them, and
# missing optional ones only get a note.
# Usage: tools/install-build-deps.sh [extra-package ...]
# INSTALL_DEPS_PROBE, when set, is a command that succeeds when the package named as its argument
# is present, in place of the checks below (for tests).
set -euo pipefail

required=(g++ cmake ninja-build libgtest-dev zlib1g-dev nlohmann-json3-dev "$@")
mpi=(openmpi-bin libopenmpi-dev)
python=(python3-dev python3-pybind11 python3-numpy python3-pytest python3-venv python3-setuptools
  python3-pandas python3-networkx)

present() {
  if [ -n "${INSTALL_DEPS_PROBE:-}" ]; then
    "$INSTALL_DEPS_PROBE" "$1"
    return
  fi
  case $1 in
    g++) command -v g++ >/dev/null 2>&1 ;;
    cmake) command -v cmake >/dev/null 2>&1 ;;
    ninja-build) command -v ninja >/dev/null 2>&1 ;;
    libgtest-dev) [ -f /usr/include/gtest/gtest.h ] ;;
    zlib1g-dev) [ -f /usr/include/zlib.h ] ;;
    *) dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' ;;
  esac
}

missing_required=()
missing_mpi=()
missing_python=()
for pkg in "${required[@]}"; do present "$pkg" || missing_required+=("$pkg"); done
for pkg in "${mpi[@]}"; do present "$pkg" || missing_mpi+=("$pkg"); done
for pkg in "${python[@]}"; do present "$pkg" || missing_python+=("$pkg"); done
missing_optional=("${missing_mpi[@]}" "${missing_python[@]}")
[ ${#missing_required[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

mpi_note="actor-centrality-mpi is not built (apt-get install ${missing_mpi[*]} adds it)"
python_note="the Python module or its tests are left out (apt-get install ${missing_python[*]} adds them)"

# How apt-get can run here: directly as root, through sudo without a password, or not at all.
apt=()
if ! command -v apt-get >/dev/null 2>&1; then
  :
elif [ "$(id -u)" -eq 0 ]; then
  apt=(apt-get)
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  apt=(sudo -n apt-get)
fi

if [ ${#apt[@]} -eq 0 ]; then
  if [ ${#missing_required[@]} -gt 0 ]; then
    echo "error: missing build packages; install them as root with:" \
      "apt-get install ${missing_required[*]}" >&2
    exit 1
  fi
  if [ ${#missing_mpi[@]} -gt 0 ]; then
    echo "note: Open MPI is not installed and cannot be without root: $mpi_note" >&2
  fi
  if [ ${#missing_python[@]} -gt 0 ]; then
    echo "note: Python's packages are not installed and cannot be without root: $python_note" >&2
  fi
  exit 0
fi

# Waits for another apt-get or dpkg holding the lock, instead of failing at once.
export DEBIAN_FRONTEND=noninteractive
apt_options=(-qq -o DPkg::Lock::Timeout=300)
install() {
  "${apt[@]}" install -y "${apt_options[@]}" --no-install-recommends "$@" >/dev/null
}
missing=("${missing_required[@]}" "${missing_optional[@]}")
echo "Installing missing packages: ${missing[*]}" >&2
"${apt[@]}" update "${apt_options[@]}" || true  # an old package list may still do
if [ ${#missing_required[@]} -gt 0 ] && ! install "${missing_required[@]}"; then
  echo "error: could not install the build packages; install them as root with:" \
    "apt-get install ${missing_required[*]}" >&2
  exit 1
fi
if [ ${#missing_mpi[@]} -gt 0 ] && ! install "${missing_mpi[@]}"; then
  echo "note: could not install Open MPI: $mpi_note" >&2
fi
if [ ${#missing_python[@]} -gt 0 ] && ! install "${missing_python[@]}"; then
  echo "note: could not install Python's packages: $python_note" >&2
fi
exit 0
