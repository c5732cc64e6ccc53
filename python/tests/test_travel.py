"""Results that leave the process and the module: pickled and copied objects
equal to the originals, the dated frames and datasets against the reports,
tovira's warnings through Python's own machinery."""

import concurrent.futures
import copy
import multiprocessing
import pickle
import warnings

import numpy as np
import pandas
import pytest

import tovira
from conftest import EXAMPLES, child_python, data_cases, qdd_text, record


def same_year(a, b):
    assert (a.path, a.name, a.station, a.year, a.elements) == \
        (b.path, b.name, b.station, b.year, b.elements)
    for e in a.elements:
        assert a.days(e).tobytes() == b.days(e).tobytes()
        assert a.hours(e).tobytes() == b.hours(e).tobytes()  # NaN where NaN
        assert a.filled(e).tobytes() == b.filled(e).tobytes()


def same_analysis(a, b):
    same_year(a.wdc_year, b.wdc_year)
    assert a.summary_report() == b.summary_report()
    assert a.daily_report() == b.daily_report()
    assert a.warnings == b.warnings
    for e in a:
        assert a[e].months.tobytes() == b[e].months.tobytes()
        assert a[e].quiet_level.tobytes() == b[e].quiet_level.tobytes()
        for month in (1, 7, 12):
            assert a[e].deviations(month).tobytes() == b[e].deviations(month).tobytes()
            assert a[e].dates(month).tobytes() == b[e].dates(month).tobytes()


def round_trips(thing):
    yield from (pickle.loads(pickle.dumps(thing, protocol=p))
                for p in range(2, pickle.HIGHEST_PROTOCOL + 1))
    yield copy.copy(thing)
    yield copy.deepcopy(thing)


@pytest.mark.parametrize("wdc, qdd", data_cases())
def test_pickles_and_copies_are_equal(wdc, qdd):
    year, table = tovira.read_wdc(wdc), tovira.read_qdd(qdd)
    analysis = tovira.analyse(year, table)
    for other in round_trips(year):
        same_year(year, other)
    for other in round_trips(table):
        assert (len(other), other.path, repr(other)) == (len(table), table.path, repr(table))
        assert [other.days(y, 6) for y in (2005, year.year) if y >= 1932] == \
            [table.days(y, 6) for y in (2005, year.year) if y >= 1932]
        assert tovira.analyse(year, other).summary_report() == analysis.summary_report()
    for other in round_trips(analysis):
        same_analysis(analysis, other)


def report_in_a_worker(analysis):
    return analysis.summary_report(), analysis.daily_report()


def test_an_analysis_goes_to_a_worker_process_and_back():
    year = tovira.read_wdc(EXAMPLES / "wdc" / "gef2005.wdc")
    analysis = tovira.analyse(year, tovira.read_qdd(EXAMPLES / "qdd.txt"))
    context = multiprocessing.get_context("spawn")  # nothing inherited: all of it pickled
    with concurrent.futures.ProcessPoolExecutor(1, mp_context=context) as pool:
        assert pool.submit(report_in_a_worker, analysis).result() == report_in_a_worker(analysis)
        back = pool.submit(copy.copy, analysis).result()
    same_analysis(analysis, back)


BAD_STATES = [
    ("WdcYear", (2, b"", b"", b"", 2001, [(b"\0" * 4, b"", b"")] * 7, None)),  # no day
    ("WdcYear", (2, b"", b"", b"", 2001, [(b"", b"", b"")] * 6, None)),
    ("WdcYear", (2, b"", b"", b"", 2001, [(b"\0" * 3, b"", b"")] * 7, None)),
    ("WdcYear", (3, b"", b"", b"", 2001, [(b"", b"", b"")] * 7, None)),
    ("WdcYear", (1, b"", b"", b"", 2001, [(b"", b"", b"")] * 7)),  # the layout before the text
    ("Qdd", (1, b"q", b"\0" * 4, b"", [b""] * 5, [b""] * 5)),
    ("Qdd", (1, b"q", b"", b"", [b""] * 4, [b""] * 5)),
    ("Analysis", (1, None, b"\0" * 480)),
]


FACTORIES = {"WdcYear": "_year_from_state", "Qdd": "_qdd_from_state",
             "Analysis": "_analysis_from_state"}


@pytest.mark.parametrize("cls, state", BAD_STATES)
def test_a_state_that_does_not_hold_is_a_value_error(cls, state):
    if cls == "Analysis":
        state = (1, tovira.read_wdc(EXAMPLES / "wdc" / "gef2005.wdc"), b"\0" * 479)
    with pytest.raises(ValueError):
        getattr(tovira._core, FACTORIES[cls])(state)


def test_no_object_is_made_without_its_data():
    for cls in (tovira.WdcYear, tovira.Qdd, tovira.Analysis, tovira.ElementAnalysis):
        for make in (cls, lambda: cls.__new__(cls), lambda: object.__new__(cls)):
            with pytest.raises(TypeError):
                make()


def missing_day_year(tmp_path):
    """H of January and February, 10 January absent and February ending on
    the 27th; QDD rows for 2001."""
    lines = [record(element="H", month=1, day=d, field=lambda h, d=d: str(d * 10 + h % 3))
             for d in range(1, 32) if d != 10]
    lines += [record(element="H", month=2, day=d, field=lambda h, d=d: str(500 + d))
              for d in range(1, 28)]
    (tmp_path / "tst2001.wdc").write_text("\n".join(lines) + "\n")
    (tmp_path / "qdd.txt").write_text(qdd_text(2001, 2001))
    return tovira.read_wdc(tmp_path / "tst2001.wdc"), tovira.read_qdd(tmp_path / "qdd.txt")


def summary_figures(report, element):
    """{month period: the four figures as printed} of the element's lines."""
    out = {}
    for line in report.splitlines()[1:]:
        year, month, letter, *figures = line.split()
        if letter == element:
            out[pandas.Period(f"{month} {year}", freq="M")] = figures
    return out


def frames_match_reports(analysis):
    frames = analysis.to_pandas()
    assert list(frames) == list(analysis)
    daily = iter(analysis.daily_report().splitlines()[1:])
    for element, frame in frames.items():
        months, rows = frame
        assert isinstance(months.index, pandas.PeriodIndex) and months.index.freqstr == "M"
        decimals = 4 if element in "DI" else 2
        printed = summary_figures(analysis.summary_report(), element)
        assert list(printed) == list(months.index)
        for period, figures in printed.items():
            shown = [f"{v:.{2 if k == 0 else decimals}f}" if not np.isnan(v) else "9999.00"
                     for k, v in enumerate(months.loc[period])]
            assert [("9999.00" if float(f) == 9999 else f) for f in figures] == shown
        assert isinstance(rows.index, pandas.DatetimeIndex) and str(rows.index.tz) == "UTC"
        for (date, row), line in zip(rows.iterrows(), daily):
            fields = line.split()
            assert (int(fields[0]), fields[1], int(fields[2]), fields[3]) == \
                (analysis.year, tovira_month(int(row["month"])), int(row["row"]), element)
            values = [row[f"h{h:02d}"] for h in range(24)] + [row["day_sum"]]
            assert fields[4:28] + fields[29:] == \
                ["9999.00" if np.isnan(v) else f"{v:.2f}" for v in values]
    assert next(daily, None) is None


def tovira_month(month):
    return ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV",
            "DEC"][month - 1]


@pytest.mark.parametrize("wdc, qdd", data_cases())
def test_dated_frames_are_the_reports(wdc, qdd):
    frames_match_reports(tovira.analyse(tovira.read_wdc(wdc), tovira.read_qdd(qdd)))


def test_the_frame_shows_the_positional_walk(tmp_path):
    analysis = tovira.analyse(*missing_day_year(tmp_path))
    frames_match_reports(analysis)
    months, rows = analysis.to_pandas()["H"]
    assert np.isnan(months.loc["2001-03"]).all()  # no records: 9999.00 throughout
    january = rows[rows["month"] == 1]
    assert list(january.index[8:11].strftime("%m-%d")) == ["01-09", "01-11", "01-12"]
    assert january.index[30] == pandas.Timestamp("2001-02-01", tz="UTC")
    february = rows[rows["month"] == 2]
    assert february.index[0] == pandas.Timestamp("2001-02-01", tz="UTC")  # again
    assert pandas.isna(february.index[27]) and february.iloc[27][["h00", "day_sum"]].isna().all()


def test_datasets_hold_the_frames(tmp_path):
    year, table = missing_day_year(tmp_path)
    analysis = tovira.analyse(year, table)
    hours = year.to_xarray()
    assert hours.attrs == {"station": "TST", "year": 2001, "name": "tst2001.wdc",
                           "time_zone": "UTC"}
    assert hours["H"].attrs["units"] == "nT"
    np.testing.assert_array_equal(hours["H"].to_numpy(), year.to_pandas()["H"].to_numpy())
    assert hours["time"].to_numpy()[0] == np.datetime64("2001-01-01T00:00")
    data = analysis.to_xarray()
    assert data.attrs["station"] == "TST" and data.attrs["year"] == 2001
    assert list(data["element"].to_numpy()) == ["H"] and list(data["units"].to_numpy()) == ["nT"]
    months, rows = analysis.to_pandas()["H"]
    np.testing.assert_array_equal(data["q_average"].sel(element="H").to_numpy(),
                                  months["q_average"].to_numpy())
    np.testing.assert_array_equal(data["quiet_level"].sel(element="H").to_numpy(),
                                  analysis["H"].quiet_level)
    np.testing.assert_array_equal(data["deviation"].sel(element="H").to_numpy(),
                                  rows[[f"h{h:02d}" for h in range(24)]].to_numpy())
    np.testing.assert_array_equal(data["date"].sel(element="H").to_numpy(),
                                  rows.index.tz_localize(None).to_numpy())
    assert list(data["row_day"].to_numpy()[:31]) == list(range(1, 32))


@pytest.mark.parametrize("call", ["read_wdc(sys.argv[1]).to_xarray()",
                                  "analyse(read_wdc(sys.argv[1]), read_qdd(sys.argv[2]))"
                                  ".to_xarray()"])
def test_without_xarray_the_error_says_so(call):
    script = ("import sys\n"
              "sys.modules['xarray'] = None  # import xarray fails\n"
              "from tovira import *\n"
              "try:\n"
              f"    {call}\n"
              "except ImportError as e:\n"
              "    print(e)\n")
    done = child_python(script, EXAMPLES / "wdc" / "gef2005.wdc", EXAMPLES / "qdd.txt")
    assert done.returncode == 0, done.stderr
    what = "WdcYear" if call.startswith("read_wdc(sys.argv[1]).") else "Analysis"
    assert done.stdout.decode().startswith(f"{what}.to_xarray needs xarray, which cannot be "
                                           "imported")


def test_without_numpy_the_import_says_so():
    script = ("import sys\n"
              "sys.modules['numpy'] = None  # import numpy fails\n"
              "try:\n"
              "    import tovira\n"
              "except ImportError as e:\n"
              "    print(e)\n")
    done = child_python(script)
    assert done.returncode == 0, done.stderr
    assert done.stdout.decode().startswith("tovira needs numpy, which cannot be imported")


def test_warnings_reach_the_warnings_machinery():
    year = tovira.read_wdc(EXAMPLES / "wdc" / "gef2005.wdc")
    table = tovira.read_qdd(EXAMPLES / "qdd.txt")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        analysis = tovira.analyse(year, table)
    assert len(analysis.warnings) == 2
    assert [w.category for w in caught] == [tovira.Warning] * 2
    assert issubclass(tovira.Warning, UserWarning)
    assert ["Warning: " + str(w.message) for w in caught] == analysis.warnings
    assert {w.filename for w in caught} == {__file__}  # the caller's line, not the module's
    with warnings.catch_warnings():
        warnings.simplefilter("error", tovira.Warning)
        with pytest.raises(tovira.Warning, match="^filled hours on Q-days or D-days in gef2005"):
            tovira.analyse(year, table)


def test_the_test_run_ignores_the_expected_warnings():
    # conftest's filter: catch_warnings(record=True) keeps the filters in
    # force, so a warning they let through is recorded here, and every
    # test that analyses a file with warnings would print it in the run's
    # summary.
    year = tovira.read_wdc(EXAMPLES / "wdc" / "gef2005.wdc")
    with warnings.catch_warnings(record=True) as caught:
        analysis = tovira.analyse(year, tovira.read_qdd(EXAMPLES / "qdd.txt"))
    assert analysis.warnings and caught == []
