"""A pytest plugin for the pytest files that CTest runs (`-p pytest_support`): the built
programs' paths from the environment CTest sets, and a run in which every test was skipped ends
with exit status 77, CTest's skip code here, its last line saying why, as `make test`'s list of
skipped tests expects."""

import os
import pathlib

import pytest

SKIP_STATUS = 77
_skip_reasons = []

# A sanitizer's runtime preloaded for a module built with it (tests/CMakeLists.txt) must not reach
# the programs the tests run, which carry their own.
if os.environ.get("PRELOADED_SANITIZER"):
    os.environ.pop("LD_PRELOAD", None)


def built(variable):
    """The path CTest passes in `variable`; the test is skipped when it is not set."""
    value = os.environ.get(variable)
    if not value:
        pytest.skip(f"{variable} is not set (these tests are run by ctest)")
    return pathlib.Path(value)


def pytest_runtest_logreport(report):
    if report.skipped:
        _skip_reasons.append(str(report.longrepr[-1]) if isinstance(report.longrepr, tuple)
                             else str(report.longrepr))
    elif report.when == "call" or report.failed:
        _skip_reasons.append(None)


def pytest_sessionfinish(session, exitstatus):
    if _skip_reasons and all(reason is not None for reason in _skip_reasons):
        session.exitstatus = SKIP_STATUS


def pytest_unconfigure(config):
    if _skip_reasons and all(reason is not None for reason in _skip_reasons):
        print(_skip_reasons[0].removeprefix("Skipped: "))
