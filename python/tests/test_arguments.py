"""No argument of any type ends the interpreter: every public function and
method, given None or a value of the wrong type, raises a Python exception."""

import pytest

from conftest import EXAMPLES, child_python

# Each call is made with every value of BAD in each argument place in turn
# (the other places holding good values), in a child interpreter, which
# prints one line per call: the exception's type, or "ok".
SCRIPT = """
import sys, tovira
wdc, qdd_path = sys.argv[1], sys.argv[2]
year = tovira.read_wdc(wdc)
qdd = tovira.read_qdd(qdd_path)
analysis = tovira.analyse(year, qdd)
element = analysis["H"]
judgement = tovira.judge(year, qdd)
BAD = [None, 0, -1, 2**70, 1.5, "", "HH", "\\udcff", b"H", [], {}, object(), year, qdd]
CALLS = [
    ("read_wdc", tovira.read_wdc, [wdc]),
    ("read_qdd", tovira.read_qdd, [qdd_path]),
    ("analyse", tovira.analyse, [year, qdd]),
    ("analyse_file", tovira.analyse_file, [wdc, qdd]),
    ("WdcYear.days", year.days, ["H"]),
    ("WdcYear.hours", year.hours, ["H"]),
    ("WdcYear.filled", year.filled, ["H"]),
    ("Qdd.check_year", qdd.check_year, [2005]),
    ("Qdd.days", qdd.days, [2005, 1]),
    ("Analysis[]", analysis.__getitem__, ["H"]),
    ("in Analysis", analysis.__contains__, ["H"]),
    ("ElementAnalysis.deviations", element.deviations, [1]),
    ("ElementAnalysis.signed_deviations", element.signed_deviations, [1]),
    ("ElementAnalysis.day_sums", element.day_sums, [1]),
    ("ElementAnalysis.dates", element.dates, [1]),
    ("judge", tovira.judge, [year, qdd]),
    ("Judgement.qday_shifts", judgement.qday_shifts, ["H"]),
]
for name, call, good in CALLS:
    for place in range(len(good)):
        for bad in BAD:
            args = list(good)
            args[place] = bad
            try:
                call(*args)
                print(name, place, "ok", flush=True)
            except Exception as e:
                print(name, place, type(e).__name__, flush=True)
for cls in (tovira.WdcYear, tovira.Qdd, tovira.Analysis, tovira.ElementAnalysis,
            tovira.Judgement):
    for args in ((), (None,), (1, 2)):
        try:
            cls(*args)
            print(cls.__name__, "made", flush=True)
        except TypeError:
            print(cls.__name__, "TypeError", flush=True)
print("survived")
"""

# What a wrong value may raise: never anything that is not an Exception,
# and never a crash.
ALLOWED = {"ok", "TypeError", "ValueError", "KeyError", "Error", "FileNotFoundError",
           "OverflowError", "UnicodeEncodeError"}


def test_no_argument_crashes_the_interpreter():
    done = child_python(SCRIPT, EXAMPLES / "wdc" / "gef2005.wdc", EXAMPLES / "qdd.txt")
    lines = done.stdout.decode().splitlines()
    assert done.returncode == 0, (lines[-1:], done.stderr.decode()[-2000:])
    assert lines[-1] == "survived"
    outcomes = {line.split()[-1] for line in lines[:-1]}
    assert outcomes <= ALLOWED, outcomes  # "made" would be an object without its data
    # None is a TypeError in every place that takes an object.
    for line in lines:
        if line.startswith(("analyse ", "analyse_file 1 ")):
            assert line.split()[-1] in ("ok", "TypeError"), line


@pytest.mark.parametrize("keywords", [{"year": None}, {"qdd": None}], ids=["year", "qdd"])
def test_analyse_of_none_is_a_type_error(keywords):
    script = ("import sys, tovira\n"
              "args = {'year': tovira.read_wdc(sys.argv[1]), 'qdd': tovira.read_qdd(sys.argv[2])}\n"
              f"args.update({keywords!r})\n"
              "try:\n"
              "    tovira.analyse(**args)\n"
              "except TypeError as e:\n"
              "    print('TypeError')\n")
    done = child_python(script, EXAMPLES / "wdc" / "gef2005.wdc", EXAMPLES / "qdd.txt")
    assert done.returncode == 0, done.stderr.decode()[-2000:]
    assert done.stdout.decode() == "TypeError\n"
