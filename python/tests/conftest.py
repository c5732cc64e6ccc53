"""Shared helpers of the module's tests: the built programs, tovira run on a
folder, the example and real data."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(os.environ.get("TOVIRA_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
SHARED = pathlib.Path(os.environ.get("TOVIRA_SHARED_DIR", SOURCE / ".." / "shared"))
REAL = SHARED / "data" / "real"
EXAMPLES = SOURCE / "examples"
SANITIZED = os.environ.get("TOVIRA_SANITIZE") == "1"


def program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set (the tests run from ctest)")
    return path


class Run:
    """One run of the tovira binary: its streams and the reports it wrote."""

    def __init__(self, wdc_dir, out_dir, qdd):
        done = subprocess.run([program("TOVIRA_BIN"), f"{wdc_dir}/", f"{out_dir}/", str(qdd)],
                              capture_output=True)
        self.status = done.returncode
        self.out = done.stdout
        self.err = done.stderr
        self.out_dir = pathlib.Path(out_dir)

    def report(self, station, year, daily=False):
        return (self.out_dir / f"{station}_{year}{'_dh' if daily else ''}.txt").read_bytes()

    def warnings(self, name):
        """The warnings about file `name`, in order, without line ends."""
        key = f" in {name}, element "
        # The banner has no line end of its own.
        lines = self.err.decode().replace("Warning: ", "\nWarning: ").splitlines()
        return [line for line in lines if line.startswith("Warning: ") and key in line]


def run_tovira(tmp_path, files, qdd):
    """tovira on a folder that holds `files` (paths, linked in) alone."""
    wdc = tmp_path / "wdc"
    out = tmp_path / "out"
    wdc.mkdir(exist_ok=True)
    out.mkdir(exist_ok=True)
    for f in files:
        f = pathlib.Path(f)
        (wdc / f.name).symlink_to(f.resolve())
    return Run(wdc, out, qdd)


def example_files():
    return sorted((EXAMPLES / "wdc").glob("*.wdc"))


def on_ci():
    """CI=true: ../shared always lies beside the clone."""
    return os.environ.get("CI") == "true"


def real_data_absent():
    """Whether ../shared/data/real is absent. Every test that reads it asks
    here first: on CI its absence fails the test, so that the real-data tests
    cannot stop running there unseen."""
    if REAL.is_dir():
        return False
    if on_ci():
        pytest.fail(f"no {REAL} on CI")
    return True


def require_real_data():
    """Skips the test without the real data (fails it on CI)."""
    if real_data_absent():
        pytest.skip(f"no {REAL}")


def pytest_configure(config):
    config.addinivalue_line("markers", "real_data: reads ../shared/data/real")
    # tovira's warnings for the files the tests analyse are expected; the
    # tests that are about them catch them.
    config.addinivalue_line("filterwarnings", "ignore::tovira.Warning")


def pytest_runtest_setup(item):
    if item.get_closest_marker("real_data"):
        require_real_data()


def real_files():
    if not (REAL / "wdc").is_dir():
        return []
    return sorted((REAL / "wdc").glob("*.wdc"))


def data_cases():
    """(file, qdd) of the example and the real data; without ../shared, one
    real case stands for them all and skips (fails on CI)."""
    cases = [pytest.param(f, EXAMPLES / "qdd.txt", id=f"examples/{f.name}")
             for f in example_files()]
    real = real_files()
    if real:
        cases += [pytest.param(f, REAL / "qdd.txt", id=f"real/{f.name}",
                               marks=pytest.mark.real_data) for f in real]
    else:
        cases.append(pytest.param(None, None, id="real", marks=pytest.mark.real_data))
    return cases


def child_python(script, *args, timeout=600):
    """`script` run by a fresh interpreter with the same path: whatever it
    does, this one survives to judge it."""
    return subprocess.run([sys.executable, "-c", script, *map(str, args)], capture_output=True,
                          timeout=timeout, env=os.environ.copy())


@pytest.fixture
def scratch(tmp_path):
    yield tmp_path
    shutil.rmtree(tmp_path, ignore_errors=True)


def record(station="TST", year=2001, month=1, element="X", day=1, base=200, field=None):
    """One WDC record of 120 characters; field(h) gives hour h's text."""
    fields = "".join(f"{field(h) if field else h:>4}"[:4] for h in range(24))
    return (f"{station}{year % 100:02d}{month:02d}{element}{day:02d}    {year // 100:02d}"
            f"{base:4d}{fields} 100")


def qdd_text(first_year, last_year, skip_month=0):
    """A QDD file of the years, Q-days 1 to 5 and D-days 10 to 14 in every
    month but `skip_month`."""
    lines = ["YYYY MM Q1Q2Q3Q4Q5 Q6Q7Q8Q9Q0 D1D2D3D4D5"]
    for y in range(first_year, last_year + 1):
        for m in range(1, 13):
            if m != skip_month:
                days = ["".join(f"{d:2d}" for d in range(k, k + 5)) for k in (1, 6, 10)]
                lines.append(f"{y:04d} {m:02d} " + " ".join(days))
    return "\n".join(lines) + "\n"
