"""The module installed as Python users install it: pip into a fresh virtual
environment (made with --system-site-packages, for Debian's numpy), and a
wheel made by build, both from a copy of the checkout's files; then
imported from outside the checkout, where it runs examples/notebook.py.

Run by ctest as Python.Install, apart from the other tests: it compiles the
module twice over (pip's build and the wheel's), a minute or so."""

import os
import pathlib
import shutil
import subprocess
import sys
import zipfile

import pytest

from conftest import EXAMPLES, SANITIZED, SOURCE

pytestmark = pytest.mark.skipif(SANITIZED, reason="builds a module of its own, without the "
                                                  "sanitizers: the release build runs it")

# What the build reads: the project files setup.py names, no build folder.
TREE = ["pyproject.toml", "setup.py", "CMakeLists.txt", "LICENSE", "cmake/sources.cmake", "src",
        "python/src", "python/tovira"]


def copy_of_checkout(where):
    for part in TREE:
        source, target = SOURCE / part, where / part
        target.parent.mkdir(parents=True, exist_ok=True)
        if source.is_dir():
            shutil.copytree(source, target, ignore=shutil.ignore_patterns("__pycache__"))
        else:
            shutil.copy2(source, target)
    return where


def clean_env():
    """The environment without the build's module on the path or the test
    run's settings, as a user's shell has it."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "PYTHONDONTWRITEBYTECODE", "LD_PRELOAD")}
    env["PIP_NO_INDEX"] = "1"  # the machine reaches no package index
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    return env


def run(command, cwd, env):
    done = subprocess.run([str(c) for c in command], cwd=cwd, env=env, capture_output=True,
                          timeout=900)
    assert done.returncode == 0, (command, done.stdout.decode()[-3000:],
                                  done.stderr.decode()[-3000:])
    return done.stdout.decode()


def venv(where, env):
    run([sys.executable, "-m", "venv", "--system-site-packages", where], where.parent, env)
    return where / "bin" / "python"


def notebook_runs(python, outside, env):
    where = run([python, "-c", "import tovira; print(tovira.__file__)"], outside, env).strip()
    assert pathlib.Path(where).is_relative_to(python.parent.parent), where
    out = run([python, EXAMPLES / "notebook.py", "--out", outside / "notebook.png"], outside,
              dict(env, MPLBACKEND="Agg"))
    assert "H month 3: sum of delta " in out
    assert (outside / "notebook.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    # Compiled by setuptools with the float rules CMake uses: every example's
    # reports byte for byte as the CMake build's module gives them.
    import tovira
    script = ("import sys, tovira\n"
              "qdd = tovira.read_qdd(sys.argv[1])\n"
              "for path in sys.argv[2:]:\n"
              "    a = tovira._core.analyse(tovira.read_wdc(path), qdd)\n"
              "    sys.stdout.write(a.summary_report() + a.daily_report())\n")
    wdc = sorted((EXAMPLES / "wdc").glob("*.wdc"))
    qdd = tovira.read_qdd(EXAMPLES / "qdd.txt")
    expected = "".join(a.summary_report() + a.daily_report()
                       for a in (tovira._core.analyse(tovira.read_wdc(f), qdd) for f in wdc))
    assert run([python, "-c", script, EXAMPLES / "qdd.txt", *wdc], outside, env) == expected
    # The stubs and the marker are installed beside the module.
    package = pathlib.Path(where).parent
    assert (package / "py.typed").is_file() and (package / "__init__.pyi").is_file()


def test_pip_installs_into_a_fresh_venv_and_build_makes_a_wheel(tmp_path):
    env = clean_env()
    checkout = copy_of_checkout(tmp_path / "checkout")
    outside = tmp_path / "elsewhere"
    outside.mkdir()
    python = venv(tmp_path / "venv", env)
    run([python, "-m", "pip", "install", "--no-build-isolation", "."], checkout, env)
    notebook_runs(python, outside, env)

    run([sys.executable, "-m", "build", "--no-isolation", "--wheel", "--outdir",
         tmp_path / "dist", "."], checkout, env)
    (wheel,) = (tmp_path / "dist").glob("tovira-*.whl")
    names = zipfile.ZipFile(wheel).namelist()
    for name in ("tovira/__init__.py", "tovira/__init__.pyi", "tovira/py.typed"):
        assert name in names
    assert any(n.startswith("tovira/_core.") and n.endswith(".so") for n in names), names
    wheel_python = venv(tmp_path / "wheel-venv", env)
    run([wheel_python, "-m", "pip", "install", wheel], outside, env)
    notebook_runs(wheel_python, outside, env)
