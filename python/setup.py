"""Builds actor_centrality._native by running the repository's CMake project (target _native).

The module is built for the Python that runs this (the virtual environment's, under pip), with
the machine's compiler, CMake and pybind11 (Debian's python3-pybind11): nothing is fetched.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*actor_centrality\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_TESTING=OFF", f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_native", "--parallel",
                        str(os.cpu_count() or 1)], check=True)
        built = next((build / "python" / "actor_centrality").glob("_native*"))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    name="actor-centrality",
    version=version(),
    description="Exact top-k closeness and harmonic centrality of the actors of a film graph",
    packages=["actor_centrality"],
    ext_modules=[Extension("actor_centrality._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"pandas": ["pandas"], "networkx": ["networkx"]},
    zip_safe=False,
)
