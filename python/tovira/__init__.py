"""tovira's library from Python: WDC year files, QDD tables, quiet levels and deviations.

    year = tovira.read_wdc("wdc/gef2005.wdc")
    qdd = tovira.read_qdd("qdd.txt")
    analysis = tovira.analyse(year, qdd)
    analysis["X"].quiet_level          # (12, 24) float32
    analysis.summary_report()          # the text of tovira's GEF_2005.txt

Every figure is the one tovira's reports hold, computed by the same C++ code.
A file tovira refuses raises tovira.Error (a ValueError) with tovira's message
and, where there is one, the line; a missing file raises FileNotFoundError.
The GIL is released while a file is read and analysed.

What is missing. An hourly value is missing, NaN in WdcYear.hours() and True
in WdcYear.filled(), where its field is blank, where it holds 9999, and where
the value it gives with the record's tabular base comes to exactly 9999 (for
an intensity a base of 99 and a field of 99, 99 x 100 + 99 nT; for an angle a
base of 9999 degrees and a field of 0). tovira fills each missing hour with
the value before it (the first of a file's element with the first present
value), and computes every figure of the analysis from the filled series.

Which day a deviation row is. The rows of ElementAnalysis.deviations(),
signed_deviations() and day_sums() follow tovira's walk of the month: row d
(from 0) is the d-th run of 24 values from the first hour of the month's
first day, by position in the file's records, whatever day the records
carry. With 10 January absent from the file, row 9 holds 11 January, row 10
12 January, and the month's last row takes the first day of February (or is
missing when the records end). ElementAnalysis.dates(month) gives the date
of each row's record.
"""

import os

import numpy as np

from . import _core
from ._core import Analysis, ElementAnalysis, Error, Qdd, WdcYear, __version__, analyse

__all__ = ["read_wdc", "read_qdd", "analyse", "Error", "WdcYear", "Qdd", "Analysis",
           "ElementAnalysis"]


def _path(path):
    raw = os.fsencode(path)
    if b"\0" in raw:  # the C library would read another name
        raise ValueError("embedded null byte")
    return raw


def read_wdc(path):
    """The WDC year file at `path`, decoded as tovira decodes it (WdcYear).

    Refused exactly where tovira refuses it; tovira's messages name the file
    as tovira lists it, without its folder.
    """
    raw = _path(path)
    return _core._read_wdc(raw, os.path.basename(raw))


def read_qdd(path):
    """The QDD table of the file at `path` (Qdd)."""
    return _core._read_qdd(_path(path))


def _error(text):
    """tovira.Error with `text` and no line, as the module's own refusals are."""
    error = Error(text)
    error.message, error.line = text, None
    return error


def _pandas_years(pandas, year):
    """The years whose every hour pandas' timestamps can hold; tovira.Error
    naming `year` when it is not among them."""
    first, last = pandas.Timestamp.min.year + 1, pandas.Timestamp.max.year - 1
    if not first <= year <= last:
        raise _error(f"year {year} cannot be indexed by pandas, whose timestamps hold "
                     f"the years {first} to {last}")


def _dates(self, month):
    """(days,) datetime64[D]: the date of the record each deviation row comes
    from, by tovira's positional walk of the month (see the module's help);
    NaT where a row has no record."""
    days = self._row_days(month)
    start = np.datetime64(self._year - 1970, "Y").astype("datetime64[D]")
    dates = start + (days.astype("int64") - 1).astype("timedelta64[D]")
    dates[days == 0] = np.datetime64("NaT")
    return dates


ElementAnalysis.dates = _dates


def _to_pandas(self):
    """A DataFrame with an hourly UTC DatetimeIndex over the file's year and one
    column per element; NaN where no record or a missing hour stood."""
    try:
        import pandas
    except ImportError as e:
        raise ImportError("WdcYear.to_pandas needs pandas, which cannot be imported: "
                          f"{e}") from e
    _pandas_years(pandas, self.year)
    table = self._hourly_table()
    index = pandas.date_range(start=pandas.Timestamp(year=self.year, month=1, day=1, tz="UTC"),
                              periods=table.shape[0], freq="h", name="time")
    return pandas.DataFrame(table, index=index, columns=list(self.elements))


WdcYear.to_pandas = _to_pandas
