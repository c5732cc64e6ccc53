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
"""

import os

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


def _to_pandas(self):
    """A DataFrame with an hourly UTC DatetimeIndex over the file's year and one
    column per element; NaN where no record or a missing hour stood."""
    try:
        import pandas
    except ImportError as e:
        raise ImportError("WdcYear.to_pandas needs pandas, which cannot be imported: "
                          f"{e}") from e
    table = self._hourly_table()
    index = pandas.date_range(start=pandas.Timestamp(year=self.year, month=1, day=1, tz="UTC"),
                              periods=table.shape[0], freq="h", name="time")
    return pandas.DataFrame(table, index=index, columns=list(self.elements))


WdcYear.to_pandas = _to_pandas
