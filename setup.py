"""Builds the Python module's native part, tovira._core, for pip and build.

The library and the converter's room are compiled from TOVIRA_LIBRARY_SOURCES
and TOVIRA_CONVERT_SOURCES in cmake/sources.cmake, read here, so that CMake's
lists stay the only ones (the converter reads gzip through ISA-L, ImagCDF through zlib); the version is the
project's, from CMakeLists.txt; the float flags are CMake's.
"""

import concurrent.futures
import os
import pathlib
import re

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def cmake_list(name):
    """The entries of set(NAME ...) in cmake/sources.cmake, relative to the root."""
    text = (ROOT / "cmake" / "sources.cmake").read_text()
    found = re.search(r"set\(\s*" + name + r"\s+([^)]*)\)", text)
    if not found:
        raise SystemExit(f"cmake/sources.cmake has no list {name}")
    entries = [line.split("#")[0].strip() for line in found.group(1).splitlines()]
    return [e for entry in entries for e in entry.split()]


def project_version():
    found = re.search(r"project\(\s*tovira\s+VERSION\s+([0-9.]+)",
                      (ROOT / "CMakeLists.txt").read_text())
    if not found:
        raise SystemExit("CMakeLists.txt names no project version")
    return found.group(1)


def pybind11_include():
    """pybind11's headers: the Python package's where it is installed, else
    the system's (Debian's pybind11-dev puts them on the default path)."""
    try:
        import pybind11
    except ImportError:
        return []
    return [pybind11.get_include()]


class parallel_build_ext(build_ext):
    """Compiles the extension's sources four at a time, as scripts/build
    does (setuptools' own --parallel only builds several extensions at once)."""

    def build_extension(self, ext):
        compiler = self.compiler

        def compile(sources, output_dir=None, macros=None, include_dirs=None, debug=0,
                    extra_preargs=None, extra_postargs=None, depends=None):
            macros, objects, extra_postargs, pp_opts, build = compiler._setup_compile(
                output_dir, macros, include_dirs, sources, depends, extra_postargs)
            cc_args = compiler._get_cc_args(pp_opts, debug, extra_preargs)

            def one(obj):
                source, kind = build[obj]
                compiler._compile(obj, source, kind, cc_args, extra_postargs, pp_opts)

            jobs = min(4, os.cpu_count() or 1)
            with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
                list(pool.map(one, [o for o in objects if o in build]))
            return objects

        compiler.compile = compile
        super().build_extension(ext)


VERSION = project_version()
sources = sorted(str(p.relative_to(ROOT)) for p in (ROOT / "python" / "src").glob("*.cpp"))
core = Extension(
    "tovira._core",
    sources=sources + cmake_list("TOVIRA_LIBRARY_SOURCES") + cmake_list("TOVIRA_CONVERT_SOURCES"),
    include_dirs=["src", "python/src"] + pybind11_include(),
    libraries=["isal", "z"],
    define_macros=[("TOVIRA_VERSION", f'"{VERSION}"')],
    # Every figure depends on the order and rounding of 32-bit float
    # additions: nothing may reorder or fuse them.
    # No debug information (the interpreter's flags ask for it): the module
    # would be ten times its size.
    extra_compile_args=["-std=c++20", "-ffp-contract=off", "-fno-fast-math",
                        "-fvisibility=hidden", "-g0"],
    language="c++",
)

# egg_info wants its folder made.
(ROOT / "build" / "setuptools").mkdir(parents=True, exist_ok=True)
setup(
    version=VERSION,
    packages=["tovira"],
    package_dir={"": "python"},
    package_data={"tovira": ["py.typed", "*.pyi"]},
    ext_modules=[core],
    cmdclass={"build_ext": parallel_build_ext},
    # Beside CMake's configurations, not over them.
    options={"build": {"build_base": "build/setuptools"},
             "egg_info": {"egg_base": "build/setuptools"}},
    zip_safe=False,
)
