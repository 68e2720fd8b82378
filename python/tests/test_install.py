"""`pip install --no-build-isolation` of the module into a virtual environment made with
--system-site-packages, from a copy of the repository's files, with pip kept off the network
(--no-index): the installed module imports from the environment and ranks."""

import os
import pathlib
import shutil
import subprocess
import sys

from pytest_support import built


def copy_of_the_sources(source, target):
    """The repository's files as git lists them (or all but the build folders), in `target`."""
    try:
        files = subprocess.run(["git", "-C", source, "ls-files", "--cached", "--others",
                                "--exclude-standard"], check=True, capture_output=True,
                               text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        shutil.copytree(source, target, ignore=shutil.ignore_patterns("build*", ".git"))
        return
    for name in files:
        if (source / name).is_file():
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source / name, target / name)


def test_pip_installs_the_module_into_a_virtual_environment(tmp_path):
    source = built("SOURCE_DIR")
    copy = tmp_path / "source"
    copy_of_the_sources(source, copy)
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True)
    environment = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    subprocess.run([venv / "bin" / "pip", "install", "--no-build-isolation", "--no-index",
                    "--quiet", "."], cwd=copy / "python", check=True, env=environment)
    check = ("import actor_centrality as ac, sys;"
             "g = ac.Graph.from_edges([(1, 2), (2, 3)]);"
             "r = ac.rank(g, k=1);"
             "print(ac.__file__.startswith(sys.prefix), r.closeness[0].id, r.harmonic[0].score)")
    done = subprocess.run([venv / "bin" / "python", "-c", check], cwd=tmp_path, check=True,
                          capture_output=True, text=True, env=environment)
    assert done.stdout.split() == ["True", "2", "2.0"]
