"""The judge of the data from Python: its findings are tovira-check's on the
same file (the same places, sizes and words), as records and as a frame, and
the leave-one-out shifts of each month's quiet level are the means of the
Q-days' hours."""

import calendar
import json
import re
import subprocess

import numpy as np
import pytest

import tovira
from conftest import REAL, program, qdd_text, record

CURVE = [0, 0, 1, 1, 2, 4, 7, 11, 15, 18, 20, 19, 16, 12, 8, 5, 3, 2, 1, 1, 0, 0, 0, 0]
MONTHS = [m.upper() for m in calendar.month_abbr]


def quiet(element, day_of_year, hour):
    """A quiet field: a daily curve and a scatter of up to 2 units."""
    i = (day_of_year - 1) * 24 + hour
    scatter = ((i * 2654435761) % 2**32 >> 16) % 5 - 2
    return 100 + CURVE[hour] * (1 if element == "Z" else 2) + scatter


def write_year(path, plant=lambda element, month, day, hour, value: value, last_month=12):
    """Z (base 45000 nT) and D (base 5 degrees, tenths of minutes) of 2001,
    quiet, with `plant` changing any field."""
    lines = []
    for element, base in (("Z", 450), ("D", 5)):
        day_of_year = 0
        for month in range(1, last_month + 1):
            for day in range(1, calendar.monthrange(2001, month)[1] + 1):
                day_of_year += 1
                fields = [plant(element, month, day, h, quiet(element, day_of_year, h))
                          for h in range(24)]
                lines.append(record(year=2001, month=month, element=element, day=day, base=base,
                                    field=lambda h, f=fields: f[h]))
    path.write_text("\n".join(lines) + "\n")
    return path


def planted(element, month, day, hour, value):
    if element == "Z" and (month, day) >= (6, 10) and (month > 6 or day > 10 or hour >= 14):
        value += 100  # a step from 14 UT on 10 JUN
    if element == "Z" and (month, day, hour) == (3, 17, 5):
        value += 300  # a spike
    if element == "D" and month == 9 and ((day == 8 and hour >= 20) or (day == 9 and hour < 10)):
        value = 140  # stuck for 14 hours
    if element == "Z" and (month, day) == (4, 2) and 9 <= hour <= 14:
        value += 60  # a bay on a Q-day
    return value


@pytest.fixture
def planted_year(tmp_path):
    wdc = write_year(tmp_path / "tst2001.wdc", planted)
    qdd = tmp_path / "qdd.txt"
    qdd.write_text(qdd_text(2001, 2001))
    return wdc, qdd


def check_findings(wdc, qdd):
    """tovira-check's findings of the judge, as (element, code, words)."""
    done = subprocess.run([program("TOVIRA_CHECK_BIN"), "--json", "--qdd", str(qdd), str(wdc)],
                          capture_output=True, text=True)
    found = []
    for line in done.stdout.splitlines():
        f = json.loads(line)
        if f["code"] in ("step", "spike", "stuck", "qday-shift"):
            element, words = re.fullmatch(r"element (.): (.*)", f["message"]).groups()
            found.append((element, f["code"], words))
    return found


def judged(wdc, qdd):
    return tovira.judge(tovira.read_wdc(wdc), tovira.read_qdd(qdd))


def test_planted_faults_are_found_at_their_hours(planted_year):
    found = {(f.kind, f.element, str(f.time)) for f in judged(*planted_year).findings}
    assert ("step", "Z", "2001-06-10T14") in found
    assert ("spike", "Z", "2001-03-17T05") in found
    assert ("stuck", "D", "2001-09-08T20") in found
    assert ("qday-shift", "Z", "2001-04-02T00") in found


@pytest.mark.parametrize("real", [False, pytest.param(True, marks=pytest.mark.real_data)],
                         ids=["planted", "real/hon1982.wdc"])
def test_findings_are_tovira_checks(planted_year, real):
    wdc, qdd = (REAL / "wdc" / "hon1982.wdc", REAL / "qdd.txt") if real else planted_year
    ours = [(f.element, f.kind, f.text) for f in judged(wdc, qdd).findings]
    theirs = check_findings(wdc, qdd)
    assert len(ours) >= 4
    assert sorted(ours) == sorted(theirs)


def test_times_and_sizes_are_those_the_words_give(planted_year):
    for f in judged(*planted_year).findings:
        per = 60 if f.unit == "degrees" else 1  # the words give minutes of arc
        date = f.time.astype(object)
        if f.kind == "qday-shift":
            day, month, by = re.match(r"(\d+) (\w+) moves the quiet level of . by up to ([\d.]+)",
                                      f.text).groups()
            assert abs(abs(f.size) * per - float(by)) <= 0.005 * per, f
            assert date.hour == 0
        elif f.kind == "stuck":
            hours, hour, day, month = re.search(r"for (\d+) hours from (\d+) UT on (\d+) (\w+)",
                                                f.text).groups()
            assert int(hours) == f.hours
            assert date.hour == int(hour)
        else:
            size, hour, day, month = re.search(r"of ([-+][\d.]+)(?: nT|') at (\d+) UT on (\d+) (\w+)",
                                               f.text).groups()
            assert f.size * per == pytest.approx(float(size)), f
            assert date.hour == int(hour)
        assert (date.day, MONTHS[date.month]) == (int(day), month), f
        assert f.unit == tovira.UNITS[f.element]


def test_findings_as_a_frame(planted_year):
    j = judged(*planted_year)
    frame = j.to_pandas()
    assert list(frame.columns) == list(tovira.Finding._fields)
    assert len(frame) == len(j.findings)
    assert list(frame.itertuples(index=False, name=None))[0][:2] == j.findings[0][:2]
    assert str(frame["time"].dt.tz) == "UTC"
    assert list(frame["text"]) == [f.text for f in j.findings]
    assert (frame["size"].to_numpy() == np.array([f.size for f in j.findings])).all()


def test_qday_shifts_are_the_leave_one_out_means(tmp_path):
    # Six months only: the others lack their Q-days.
    wdc = write_year(tmp_path / "tst2001.wdc", planted, last_month=6)
    (tmp_path / "qdd.txt").write_text(qdd_text(2001, 2001))
    year, qdd = tovira.read_wdc(wdc), tovira.read_qdd(tmp_path / "qdd.txt")
    j = tovira.judge(year, qdd)
    for element in "ZD":
        shifts = j.qday_shifts(element)
        assert shifts.shape == (12, 5, 24) and shifts.dtype == np.float64
        # The file's whole units: nT, tenths of minutes of arc for D.
        per = 600 if element == "D" else 1
        hours = np.rint(year.hours(element) * per).reshape(-1, 24)
        start = 0
        for month in range(1, 13):
            if month > 6:
                assert np.isnan(shifts[month - 1]).all(), month
                continue
            quiet_days = qdd.days(2001, month)[0]
            values = np.array([hours[start + d - 1] for d in quiet_days])
            expected = values.sum(axis=0) - 5 * values  # the mean of the others minus all five, x 20
            np.testing.assert_allclose(shifts[month - 1], expected / 20 / per, atol=1e-12, rtol=0)
            start += calendar.monthrange(2001, month)[1]
    # 2 APR's bay of 60 nT: leaving the day out lowers the level by about 12 nT.
    assert j.qday_shifts("Z")[3, 1].min() == pytest.approx(-12, abs=1)
    # Without a table: no Q-days, no findings of them, no shifts.
    alone = tovira.judge(year)
    assert np.isnan(alone.qday_shifts("Z")).all()
    assert all(f.kind != "qday-shift" for f in alone.findings)
    assert [f for f in alone.findings] == [f for f in j.findings if f.kind != "qday-shift"]


def test_judge_refuses_what_it_cannot_judge(planted_year, tmp_path):
    wdc, _ = planted_year
    year = tovira.read_wdc(wdc)
    (tmp_path / "other.txt").write_text(qdd_text(1990, 1991))
    with pytest.raises(tovira.Error, match="No valid Q-days and D-days for JAN 2001"):
        tovira.judge(year, tovira.read_qdd(tmp_path / "other.txt"))
    with pytest.raises(TypeError):
        tovira.judge(None)
    with pytest.raises(KeyError, match="no X records in tst2001.wdc"):
        tovira.judge(year).qday_shifts("X")
    assert repr(tovira.judge(year)).startswith("<tovira.Judgement of tst2001.wdc: TST 2001, "
                                                "elements ZD, ")
