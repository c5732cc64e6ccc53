"""The module's version is the programs' version."""

import subprocess

import tovira
from conftest import program


def test_version_is_the_programs():
    shown = subprocess.run([program("TOVIRA_CHECK_BIN"), "--version"], capture_output=True,
                           check=True).stdout.decode().split()
    assert shown == ["tovira-check", tovira.__version__]
