"""The real-data tests skip without ../shared, but fail on CI, where its
absence would otherwise let them stop running with the suite still green."""

import os
import pathlib
import subprocess
import sys

import pytest

HERE = pathlib.Path(__file__).parent


@pytest.mark.parametrize("ci, failed", [(None, False), ("false", False), ("true", True)])
def test_absent_real_data_skips_but_fails_on_ci(tmp_path, ci, failed):
    env = os.environ.copy()
    env["TOVIRA_SHARED_DIR"] = str(tmp_path)
    env.pop("CI", None)
    if ci is not None:
        env["CI"] = ci
    done = subprocess.run([sys.executable, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider",
                           "-k", "real", str(HERE / "test_reports.py"), str(HERE / "test_hours.py"),
                           str(HERE / "test_pandas.py")],
                          capture_output=True, env=env, cwd=tmp_path, timeout=600)
    out = done.stdout.decode()
    summary = out.strip().splitlines()[-1]
    if failed:
        assert done.returncode == 1, out
        # pytest counts a failure in the setup as an error.
        assert "error" in summary and "passed" not in summary and "skipped" not in summary, out
        assert f"no {tmp_path / 'data' / 'real'} on CI" in out
    else:
        assert done.returncode == 0, out
        assert "skipped" in summary and "passed" not in summary and "failed" not in summary, out
