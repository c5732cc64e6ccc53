"""The module's reports are tovira's files byte for byte, its month figures
the summary lines' numbers, its warnings tovira's."""

import numpy as np
import pytest

import tovira
from conftest import EXAMPLES, data_cases, example_files, qdd_text, record, run_tovira


@pytest.mark.parametrize("wdc, qdd", data_cases())
def test_reports_are_tovira_files(tmp_path, wdc, qdd):
    run = run_tovira(tmp_path, [wdc], qdd)
    assert run.status == 0, run.err
    year = tovira.read_wdc(wdc)
    analysis = tovira.analyse(year, tovira.read_qdd(qdd))
    assert analysis.summary_report().encode() == run.report(year.station, year.year)
    assert analysis.daily_report().encode() == run.report(year.station, year.year, daily=True)
    assert analysis.warnings == run.warnings(wdc.name)
    # The one call for both steps gives the same.
    whole = tovira.analyse_file(wdc, tovira.read_qdd(qdd))
    assert whole.summary_report().encode() == run.report(year.station, year.year)
    assert whole.daily_report().encode() == run.report(year.station, year.year, daily=True)
    assert whole.warnings == analysis.warnings


@pytest.mark.parametrize("wdc, qdd", data_cases())
def test_month_figures_are_the_summary_lines(tmp_path, wdc, qdd):
    analysis = tovira.analyse(tovira.read_wdc(wdc), tovira.read_qdd(qdd))
    lines = analysis.summary_report().splitlines()[1:]
    assert len(lines) == 12 * len(analysis.elements)
    for k, element in enumerate(analysis.elements):
        months = analysis[element].months
        assert months.dtype["sum_of_delta"] == np.float32
        assert list(months["month"]) == list(range(1, 13))
        decimals = 4 if element in "DI" else 2
        for m in range(12):
            fields = lines[12 * k + m].split()
            assert fields[2] == element
            printed = [f"{months['sum_of_delta'][m]:.2f}"] + [
                f"{months[name][m]:.{decimals}f}"
                for name in ("q_average", "d_average", "a_average")]
            assert printed == fields[3:]


@pytest.mark.parametrize("wdc, qdd", data_cases())
def test_daily_arrays_are_the_day_lines(wdc, qdd):
    analysis = tovira.analyse(tovira.read_wdc(wdc), tovira.read_qdd(qdd))
    lines = iter(analysis.daily_report().splitlines()[1:])
    for element in analysis.elements:
        e = analysis[element]
        for month in range(1, 13):
            deviations, sums = e.deviations(month), e.day_sums(month)
            signed = e.signed_deviations(month)
            # Where a row is there, the absolute value of the signed one.
            np.testing.assert_array_equal(np.abs(signed), deviations)
            for d in range(deviations.shape[0]):
                fields = next(lines).split()
                row = np.append(deviations[d], sums[d])
                expected = ["9999.00" if np.isnan(v) else f"{v:.2f}" for v in row]
                assert fields[4:28] + fields[29:] == expected
    assert next(lines, None) is None


@pytest.mark.parametrize("wdc", example_files(), ids=lambda f: f.name)
def test_quiet_level_is_the_mean_of_the_quiet_days(wdc):
    year = tovira.read_wdc(wdc)
    qdd = tovira.read_qdd(EXAMPLES / "qdd.txt")
    analysis = tovira.analyse(year, qdd)
    checked = 0
    for element in analysis.elements:
        hours, days = year.hours(element), year.days(element)
        for month in range(1, 13):
            quiet, _ = qdd.days(year.year, month)
            first = (np.datetime64(f"{year.year}-{month:02d}-01") -
                     np.datetime64(f"{year.year}-01-01")).astype(int) + 1
            rows = [int(np.flatnonzero(days == first + q - 1)[0]) for q in quiet]
            level = np.zeros(24, dtype=np.float32)
            for r in rows:  # one float32 sum per hour, day by day
                level = level + hours[r].astype(np.float32)
            if np.isnan(level).any():
                continue  # filled hours: the fill's rule is tested elsewhere
            np.testing.assert_array_equal(analysis[element].quiet_level[month - 1],
                                          level / np.float32(5))
            checked += 1
    assert checked > 0


def test_months_and_days_without_figures_are_nan(scratch):
    """Where tovira's reports write the missing marker, the arrays hold NaN,
    not the 9999 that a field could also hold: February lacks its Q-day 3, so
    it has no quiet level and no row; the file ends on 20 March, so March's
    rows from the 21st on run past its end."""
    records = []
    for month, last in ((1, 31), (2, 28), (3, 20)):
        for day in range(1, last + 1):
            if (month, day) != (2, 3):
                records.append(record(month=month, day=day, field=lambda h, d=day: h + d))
    wdc = scratch / "tst2001.wdc"
    wdc.write_text("\n".join(records) + "\n")
    qdd = scratch / "qdd.txt"
    qdd.write_text(qdd_text(2001, 2001))
    x = tovira.analyse(tovira.read_wdc(wdc), tovira.read_qdd(qdd))["X"]
    level = x.quiet_level
    assert not np.isnan(level[[0, 2]]).any()
    assert np.isnan(level[1]).all()  # no Q-day 3 of February
    assert np.isnan(level[3:]).all()  # no month after March
    assert np.isnan(x.day_sums(2)).all()
    march = x.day_sums(3)
    assert march.shape == (31,)
    assert np.flatnonzero(np.isnan(march)).tolist() == list(range(20, 31))
    assert np.isnan(x.deviations(3)[20:]).all() and not np.isnan(x.deviations(3)[:20]).any()
    # January is whole: its figures are numbers, as the reports show them.
    assert not np.isnan(x.day_sums(1)).any()


def test_reports_of_a_station_named_beyond_ascii_are_tovira_files(tmp_path):
    # "ØA": three bytes of UTF-8 in the station code's three columns.
    lines = [record(station="XXX", element="H", day=d).encode().replace(b"XXX", "ØA".encode())
             for d in range(1, 32)]
    (tmp_path / "in").mkdir()
    path = tmp_path / "in" / "oa2001.wdc"
    path.write_bytes(b"\n".join(lines) + b"\n")
    (tmp_path / "qdd.txt").write_text(qdd_text(2001, 2001))
    run = run_tovira(tmp_path, [path], tmp_path / "qdd.txt")
    assert run.status == 0, run.err
    analysis = tovira.analyse(tovira.read_wdc(path), tovira.read_qdd(tmp_path / "qdd.txt"))
    assert analysis.station == "ØA"
    assert analysis.summary_report().encode() == run.report("ØA", 2001)
    assert analysis.daily_report().encode() == run.report("ØA", 2001, daily=True)
