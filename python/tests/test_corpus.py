"""The fuzz corpus's hostile inputs, made as fuzz/run makes them, through every
call of the module in a child interpreter: each input ends in a result or in
one of the module's exceptions, never in the end of the process."""

import subprocess

from conftest import REAL, child_python, program, real_data_absent

# Every call on one input; prints one line per input: "ok" or the exception's
# type. Anything else (a crash, an exit) ends the child before its last line.
SCRIPT = r"""
import os, sys, tovira

def year_qdd(year):
    lines = ["YYYY MM Q1Q2Q3Q4Q5 Q6Q7Q8Q9Q0 D1D2D3D4D5"]
    for m in range(1, 13):
        lines.append(f"{year:04d} {m:02d}  1 2 3 4 5  6 7 8 910 1011121314")
    return "\n".join(lines) + "\n"

def every_call(wdc, qdd):
    year = tovira.read_wdc(wdc)
    repr(year), year.station, year.year, year.elements
    for e in year.elements:
        year.days(e), year.hours(e), year.filled(e)
    year._hourly_table()
    if not os.path.exists(qdd):
        with open(qdd, "w") as f:
            f.write(year_qdd(year.year))
    table = tovira.read_qdd(qdd)
    table.check_year(year.year)
    table.days(year.year, 1)
    analysis = tovira.analyse(year, table)
    analysis.summary_report(), analysis.daily_report(), analysis.warnings
    for e in analysis.elements:
        a = analysis[e]
        a.months, a.quiet_level
        for m in range(1, 13):
            a.deviations(m), a.signed_deviations(m), a.day_sums(m)

def qdd_calls(qdd):
    table = tovira.read_qdd(qdd)
    for year in (-100, 0, 1995, 2000, 2001, 2002, 2003, 2004):
        for call in (lambda: table.check_year(year), lambda: table.days(year, 2)):
            try:
                call()
            except tovira.Error:
                pass

seeds, work = sys.argv[1], sys.argv[2]
count = 0
for kind in ("wdc", "check", "qdd"):
    for name in sorted(os.listdir(os.path.join(seeds, kind))):
        data = open(os.path.join(seeds, kind, name), "rb").read()
        folder = os.path.join(work, f"{kind}-{name}")
        os.mkdir(folder)
        wdc, qdd = os.path.join(folder, "fuzz.wdc"), os.path.join(folder, "qdd.txt")
        text, marker, qdd_text = data.partition(b"\n#QDD\n")
        open(wdc, "wb").write(text + b"\n" if marker else data)
        if marker or kind == "qdd":
            open(qdd, "wb").write(qdd_text if marker else data)
        try:
            qdd_calls(qdd) if kind == "qdd" else every_call(wdc, qdd)
            outcome = "ok"
        except (tovira.Error, KeyError, ValueError, OSError, MemoryError) as e:
            outcome = type(e).__name__ + " " + str(e)
        print(f"{kind}/{name}: {outcome}", flush=True)
        count += 1
for path in sys.argv[4:]:  # the real data's odd files, with its QDD file
    try:
        every_call(path, sys.argv[3])
    except tovira.Error:
        pass
    count += 1
for path in ("/dev/zero", "/dev/null", work, "/proc/self/mem"):
    for read in (tovira.read_wdc, tovira.read_qdd):
        try:
            read(path)
        except (tovira.Error, OSError, MemoryError):
            pass
print(f"done {count}")
"""


def test_hostile_inputs_end_in_exceptions(tmp_path):
    seeds = tmp_path / "seeds"
    subprocess.run([program("FUZZ_SEEDS_BIN"), seeds], check=True)
    work = tmp_path / "work"
    work.mkdir()
    # The real odd files join the corpus; without them (never on CI) the
    # seeds still run, each year with a QDD file made for it.
    absent = real_data_absent()
    odd = [] if absent else sorted((REAL / "odd").glob("*.wdc"))
    qdd = tmp_path / "qdd.txt" if absent else REAL / "qdd.txt"
    done = child_python(SCRIPT, seeds, work, qdd, *odd)
    assert done.returncode == 0, done.stderr.decode()[-2000:]
    lines = done.stdout.decode().splitlines()
    count = sum(len(list((seeds / kind).iterdir())) for kind in ("wdc", "check", "qdd"))
    count += len(odd)
    assert lines[-1] == f"done {count}"
    outcomes = dict(line.split(": ", 1) for line in lines[:-1])
    kinds = {outcome.split(" ")[0] for outcome in outcomes.values()}
    # The corpus reaches both sides: accepted files and refused ones.
    assert kinds == {"ok", "Error"}, outcomes
