"""The pandas frame: an hourly UTC index over the file's year, one column per
element, the decoded hours where records stand."""

import numpy as np
import pandas
import pytest

import tovira
from conftest import EXAMPLES, child_python, data_cases, record


@pytest.mark.parametrize("wdc, qdd", data_cases())
def test_frame_index_and_columns(wdc, qdd):
    year = tovira.read_wdc(wdc)
    frame = year.to_pandas()
    assert list(frame.columns) == list(year.elements)
    index = frame.index
    assert isinstance(index, pandas.DatetimeIndex)
    assert str(index.tz) == "UTC"
    days = 366 if pandas.Timestamp(year=year.year, month=1, day=1).is_leap_year else 365
    assert len(index) == 24 * days
    assert index[0] == pandas.Timestamp(year=year.year, month=1, day=1, tz="UTC")
    assert (np.diff(index.asi8) == 3600 * 10**9).all()
    for element in year.elements:
        days, hours = year.days(element), year.hours(element)
        for r in (0, len(days) // 2, len(days) - 1):
            at = frame.index.get_loc(index[0] + pandas.Timedelta(days=int(days[r]) - 1))
            np.testing.assert_array_equal(frame[element].to_numpy()[at:at + 24], hours[r])


def test_frame_without_pandas_says_so():
    script = (
        "import sys, tovira\n"
        "sys.modules['pandas'] = None  # import pandas fails\n"
        "try:\n"
        "    tovira.read_wdc(sys.argv[1]).to_pandas()\n"
        "except ImportError as e:\n"
        "    print(e)\n")
    done = child_python(script, EXAMPLES / "wdc" / "gef2005.wdc")
    assert done.returncode == 0, done.stderr
    assert done.stdout.decode().startswith(
        "WdcYear.to_pandas needs pandas, which cannot be imported")


def test_a_year_pandas_cannot_index_is_a_tovira_error(tmp_path):
    # Blank century columns: the file's year is 95.
    line = record(year=1995)
    path = tmp_path / "tst95.wdc"
    path.write_text((line[:14] + "  " + line[16:] + "\n") * 2)
    year = tovira.read_wdc(path)
    assert year.year == 95
    with pytest.raises(tovira.Error) as caught:
        year.to_pandas()
    first, last = pandas.Timestamp.min.year + 1, pandas.Timestamp.max.year - 1
    assert (first, last) == (1678, 2261)
    text = "year 95 cannot be indexed by pandas, whose timestamps hold the years 1678 to 2261"
    assert str(caught.value) == caught.value.message == text
    assert caught.value.line is None
