"""analyse_file(path, qdd) is analyse(read_wdc(path), qdd) in one call: the
same year, figures, reports and warnings, for whole years and for files of a
few days (whose daily report still has a line for every day)."""

import copy
import pickle
import warnings

import numpy as np
import pytest

import tovira
from conftest import EXAMPLES, example_files, qdd_text, record

QDD = EXAMPLES / "qdd.txt"


def same_analysis(got, expected):
    """Every figure, report and warning of `got` is `expected`'s."""
    assert got.elements == expected.elements
    assert got.summary_report() == expected.summary_report()
    assert got.daily_report() == expected.daily_report()
    assert got.warnings == expected.warnings
    for e in expected:
        assert got[e].months.tobytes() == expected[e].months.tobytes()
        assert got[e].quiet_level.tobytes() == expected[e].quiet_level.tobytes()
        for m in range(1, 13):
            assert got[e].deviations(m).tobytes() == expected[e].deviations(m).tobytes()
            assert got[e].day_sums(m).tobytes() == expected[e].day_sums(m).tobytes()


@pytest.mark.parametrize("wdc", example_files(), ids=lambda f: f.name)
def test_one_call_is_the_two_steps(wdc):
    table = tovira.read_qdd(QDD)
    year = tovira.read_wdc(wdc)
    whole = tovira.analyse_file(wdc, table)
    same_analysis(whole, tovira.analyse(year, table))
    got = whole.wdc_year
    assert (got.path, got.name, got.station, got.year, got.elements) == \
        (year.path, year.name, year.station, year.year, year.elements)
    for e in year.elements:
        assert got.days(e).tobytes() == year.days(e).tobytes()
        assert got.hours(e).tobytes() == year.hours(e).tobytes()
    assert repr(whole) == repr(tovira.analyse(year, table))


def test_its_warnings_reach_the_warnings_machinery(tmp_path):
    # February without its 3rd: the month is incomplete.
    lines = [record(month=m, day=d) for m, last in ((1, 31), (2, 28)) for d in range(1, last + 1)
             if (m, d) != (2, 3)]
    wdc = tmp_path / "tst2001.wdc"
    wdc.write_text("\n".join(lines) + "\n")
    (tmp_path / "qdd.txt").write_text(qdd_text(2001, 2001))
    table = tovira.read_qdd(tmp_path / "qdd.txt")
    with warnings.catch_warnings(record=True) as two_steps:
        warnings.simplefilter("always")
        expected = tovira.analyse(tovira.read_wdc(wdc), table)
    with warnings.catch_warnings(record=True) as one_call:
        warnings.simplefilter("always")
        got = tovira.analyse_file(wdc, table)
    assert expected.warnings and got.warnings == expected.warnings
    assert [(w.category, str(w.message)) for w in one_call] == \
        [(w.category, str(w.message)) for w in two_steps]
    assert {w.category for w in one_call} == {tovira.Warning}
    assert {w.filename for w in one_call} == {__file__}  # the caller's line, as analyse's


def test_reports_beyond_ascii(tmp_path):
    lines = [record(station="XXX", element="H", day=d).encode().replace(b"XXX", "ØA".encode())
             for d in range(1, 32)]
    wdc = tmp_path / "oa2001.wdc"
    wdc.write_bytes(b"\n".join(lines) + b"\n")
    (tmp_path / "qdd.txt").write_text(qdd_text(2001, 2001))
    table = tovira.read_qdd(tmp_path / "qdd.txt")
    whole = tovira.analyse_file(wdc, table)
    assert whole.station == "ØA"
    same_analysis(whole, tovira.analyse(tovira.read_wdc(wdc), table))


def test_its_analysis_travels():
    table = tovira.read_qdd(QDD)
    whole = tovira.analyse_file(EXAMPLES / "wdc" / "gef2005.wdc", table)
    for other in (pickle.loads(pickle.dumps(whole)), copy.deepcopy(whole)):
        same_analysis(other, whole)
        assert np.array_equal(other.wdc_year.days("H"), whole.wdc_year.days("H"))


def test_a_qdd_that_is_not_a_table_is_a_type_error():
    for bad in (None, str(QDD), tovira.read_wdc(EXAMPLES / "wdc" / "gef2005.wdc")):
        with pytest.raises(TypeError, match="analyse_file"):
            tovira.analyse_file(EXAMPLES / "wdc" / "gef2005.wdc", bad)
