"""tovira's library from Python: WDC year files, QDD tables, quiet levels and deviations.

    year = tovira.read_wdc("wdc/gef2005.wdc")
    qdd = tovira.read_qdd("qdd.txt")
    analysis = tovira.analyse(year, qdd)
    analysis["X"].quiet_level          # (12, 24) float32
    analysis.summary_report()          # the text of tovira's GEF_2005.txt
    judgement = tovira.judge(year, qdd)
    judgement.findings                 # [Finding]: steps, spikes, stuck runs, Q-days
    judgement.qday_shifts("H")         # (12, 5, 24): how each Q-day moves the quiet level

    years = tovira.read_iaga(sorted(glob.glob("bou/*.min")))   # as tovira-wdc makes them
    years[0].to_wdc()                  # the text of the bou2014.wdc it writes

Every figure is the one tovira's reports hold, computed by the same C++ code.
A file tovira refuses raises tovira.Error (a ValueError) with tovira's message
and, where there is one, the line; a missing file raises FileNotFoundError.
tovira's warnings for a file stay in Analysis.warnings and are also issued as
tovira.Warning. The GIL is released while a file is read and analysed;
analyse_file(path, qdd), the same as analyse(read_wdc(path), qdd), releases
it once for both, for threads that analyse many files.

read_iaga, read_iaf, read_imagcdf and read_observatory run tovira-wdc's
conversion of INTERMAGNET files in memory: the WdcYear of each station-year
(named as tovira-wdc names its file, bou2016.wdc) is the year read back from
the text tovira-wdc writes, which to_wdc() gives; tovira-wdc's warnings are
issued as tovira.Warning and its errors raise tovira.Error, each the line
tovira-wdc writes (a station-year's own messages name its file alone).

WdcYear, Qdd and Analysis pickle and copy (an analysis is computed again from
its year and Q-days where it lands, reports byte for byte the same), for
multiprocessing, concurrent.futures and dask. WdcYear.to_pandas() and
Analysis.to_pandas() give dated frames, to_xarray() datasets (with pandas and
xarray installed). Importing the module makes glibc's malloc keep blocks of up
to 4 MiB on the heap, and up to 8 MiB free at a heap's top, so that each
file's turn reuses the last one's pages; GLIBC_TUNABLES or MALLOC_*_ set in
the environment keep their own settings.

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

import collections
import os
import warnings as _warnings

try:
    import numpy as np
except ImportError as e:
    raise ImportError(f"tovira needs numpy, which cannot be imported: {e}") from e

from . import _core
from ._core import Analysis, ElementAnalysis, Error, Judgement, Qdd, WdcYear, __version__

__all__ = ["read_wdc", "read_qdd", "read_iaga", "read_iaf", "read_imagcdf", "read_observatory",
           "analyse", "analyse_file", "judge", "Error", "Warning", "WdcYear", "Qdd", "Analysis",
           "ElementAnalysis", "ElementFrames", "Judgement", "Finding"]

# What the values of each element count: nT for the intensities, degrees
# (base and tenths of minutes) for the angles.
UNITS = {"X": "nT", "Y": "nT", "Z": "nT", "F": "nT", "H": "nT", "D": "degrees", "I": "degrees"}


class Warning(UserWarning):  # noqa: A001 - tovira.Warning, as tovira.Error
    """A warning tovira writes for a file (incomplete data, filled Q-days or
    D-days), raised through Python's warnings machinery by analyse(); the
    same texts stay in Analysis.warnings."""


def _made_by_functions(cls, *args, **kwargs):
    raise TypeError(f"tovira.{cls.__name__} cannot be made from its class: it comes from "
                    "read_wdc, read_qdd or analyse")


# An object made by the class's __new__ would hold no data for its methods
# to read; pickles are rebuilt by the module's own functions instead.
for _cls in (WdcYear, Qdd, Analysis, ElementAnalysis, Judgement):
    _cls.__new__ = staticmethod(_made_by_functions)


# Python functions, which pickle names by module and name (the native ones
# it cannot).
def _year_from_state(state):
    return _core._year_from_state(state)


def _qdd_from_state(state):
    return _core._qdd_from_state(state)


def _analysis_from_state(state):
    return _core._analysis_from_state(state)


def _judgement_from_state(state):
    return _core._judgement_from_state(state)


WdcYear.__reduce__ = lambda self: (_year_from_state, (self._state(),))
Qdd.__reduce__ = lambda self: (_qdd_from_state, (self._state(),))
Analysis.__reduce__ = lambda self: (_analysis_from_state, (self._state(),))
Judgement.__reduce__ = lambda self: (_judgement_from_state, (self._state(),))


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


def judge(year, qdd=None):
    """What the judge of the data finds in the year (Judgement), as
    tovira-check reports it with its default thresholds: each element's
    steps, spikes and stuck runs, and with a QDD table (Qdd) the Q-days that
    move their month's quiet level; tovira.Error, with tovira's message, when
    the table cannot give the year's Q-days."""
    if not isinstance(year, WdcYear):
        raise TypeError(f"judge() takes a tovira.WdcYear, not {type(year).__name__}")
    if qdd is not None and not isinstance(qdd, Qdd):
        raise TypeError(f"judge() takes a tovira.Qdd or None, not {type(qdd).__name__}")
    return _core._judge(year, qdd)


def read_qdd(path):
    """The QDD table of the file at `path` (Qdd): a regular file, or a link to
    one; anything else (a FIFO, a device, a folder) is tovira.Error."""
    return _core._read_qdd(_path(path))


def _paths(paths):
    """The raw paths of one path or of an iterable of them, in order."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    raw = [_path(p) for p in paths]
    if not raw:
        raise _error("no path given")
    return raw


def _convert(paths, format, from_minutes):
    """The WdcYears tovira-wdc would write for `paths` (files, or folders of
    them as tovira-wdc lists them); its warnings issued, its errors raised."""
    years, messages, failed = _core._convert(_paths(paths), format, from_minutes)
    for level, line in messages:
        if level == "warning":
            _warnings.warn(line, Warning, stacklevel=3)
    if failed:
        errors = [line for level, line in messages if level == "error"]
        raise _error("\n".join(errors) if errors else "nothing converted")
    return years


def read_iaga(paths):
    """The WdcYears, one per station and year in order, that tovira-wdc
    makes of the IAGA-2002 files `paths` (one path or several; a folder
    gives its *.min, *.hor and *.sec files, with or without .gz, in name
    order), without a file written.

    tovira-wdc's warnings are issued as tovira.Warning; its errors raise
    tovira.Error, whose message is tovira-wdc's error lines
    (FILE:LINE: error: TEXT), one per line. A file that is not IAGA-2002 by
    its content is an error: read_observatory reads any of the formats.
    """
    return _convert(paths, "iaga", False)


def read_iaf(paths, *, from_minutes=False):
    """The WdcYears tovira-wdc makes of the IAF month files `paths` (a
    folder gives its *.bin files), as read_iaga does for IAGA-2002: the
    files' own hourly means, or with
    from_minutes=True (tovira-wdc's --from-minutes) the means of the minutes
    by the 90 % rule."""
    return _convert(paths, "iaf", from_minutes)


def read_imagcdf(paths):
    """The WdcYears tovira-wdc makes of the ImagCDF files `paths` (a folder
    gives its *.cdf files), as read_iaga does for IAGA-2002."""
    return _convert(paths, "imagcdf", False)


def read_observatory(paths, *, from_minutes=False):
    """The WdcYears tovira-wdc makes of `paths` in any mix of IAGA-2002, IAF
    and ImagCDF, each file known by its content as tovira-wdc knows it (a
    folder gives its *.min, *.hor, *.sec, *.bin and *.cdf files, with or
    without .gz); from_minutes as read_iaf's, for the IAF files."""
    return _convert(paths, "", from_minutes)


def analyse(year, qdd):
    """The year's analysis (Analysis) with the QDD table's Q-days and D-days;
    tovira.Error, with tovira's message, when the table cannot give them.

    Each of tovira's warnings for the file is also issued as a
    tovira.Warning (its text without the leading "Warning: "), so that
    warnings.filterwarnings and pytest see them.
    """
    analysis = _core.analyse(year, qdd)
    for text in analysis.warnings:
        _warnings.warn(text.removeprefix("Warning: "), Warning, stacklevel=2)
    return analysis


def analyse_file(path, qdd):
    """The analysis (Analysis) of the WDC year file at `path` with the QDD
    table's Q-days and D-days: what analyse(read_wdc(path), qdd) gives, the
    same figures, reports, warnings and refusals, with the file's WdcYear as
    its wdc_year.

    One call, for many files from many threads: the file is read, analysed
    and both reports made while the GIL is released once, where read_wdc and
    analyse release it once each; each thread waits for the GIL once a file
    instead of twice.
    """
    if not isinstance(qdd, Qdd):
        raise TypeError(f"analyse_file() takes a tovira.Qdd, not {type(qdd).__name__}")
    raw = _path(path)
    analysis = _core._analyse_file(raw, os.path.basename(raw), qdd)
    for text in analysis.warnings:
        _warnings.warn(text.removeprefix("Warning: "), Warning, stacklevel=2)
    return analysis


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


def _import(name, what):
    """Module `name`, or ImportError saying which of tovira's methods needs it."""
    try:
        return __import__(name)
    except ImportError as e:
        raise ImportError(f"{what} needs {name}, which cannot be imported: {e}") from e


def _to_pandas(self):
    """A DataFrame with an hourly UTC DatetimeIndex over the file's year and one
    column per element; NaN where no record or a missing hour stood."""
    pandas = _import("pandas", "WdcYear.to_pandas")
    _pandas_years(pandas, self.year)
    table = self._hourly_table()
    index = pandas.date_range(start=pandas.Timestamp(year=self.year, month=1, day=1, tz="UTC"),
                              periods=table.shape[0], freq="h", name="time")
    return pandas.DataFrame(table, index=index, columns=list(self.elements))


WdcYear.to_pandas = _to_pandas


def _year_to_xarray(self):
    """An xarray.Dataset of the hours as to_pandas() gives them: one variable
    per element over the hourly `time` of the file's year, each with its
    units; the station, year and file name as attributes."""
    xarray = _import("xarray", "WdcYear.to_xarray")
    frame = self.to_pandas()
    frame.index = frame.index.tz_localize(None)  # xarray keeps naive UTC times
    data = {e: ("time", frame[e].to_numpy(), {"units": UNITS[e]}) for e in self.elements}
    return xarray.Dataset(data, coords={"time": frame.index.to_numpy()},
                          attrs={"station": self.station, "year": self.year, "name": self.name,
                                 "time_zone": "UTC"})


WdcYear.to_xarray = _year_to_xarray

ElementFrames = collections.namedtuple("ElementFrames", ["months", "deviations"])
ElementFrames.__doc__ = """One element's analysis as pandas frames.

months: the summary report's figures, a monthly PeriodIndex; NaN where the
    report prints 9999.00.
deviations: one row per deviation row of each month, in tovira's positional
    walk, indexed by the date of the row's record (a DatetimeIndex in UTC,
    NaT where the row has none; a date can come twice, as the last row of a
    month and the first of the next): the month and row (from 1) of tovira's
    daily report, the 24 absolute deviations h00 to h23 and the day's sum."""

_FIGURES = ("sum_of_delta", "q_average", "d_average", "a_average")


def _element_frames(self):
    """ElementFrames of the element: its months and its deviation rows."""
    pandas = _import("pandas", "ElementAnalysis.to_pandas")
    _pandas_years(pandas, self._year)
    records = self.months
    index = pandas.period_range(start=pandas.Period(year=self._year, month=1, freq="M"),
                                periods=12, name="month")
    months = pandas.DataFrame({f: np.where(records[f] == 9999, np.float32("nan"), records[f])
                               for f in _FIGURES}, index=index)
    parts = []
    for month in range(1, 13):
        dates = self.dates(month)
        table = pandas.DataFrame(self.deviations(month),
                                 columns=[f"h{h:02d}" for h in range(24)])
        table.insert(0, "row", np.arange(1, len(dates) + 1, dtype=np.int32))
        table.insert(0, "month", np.full(len(dates), month, dtype=np.int32))
        table["day_sum"] = self.day_sums(month)
        table.index = pandas.DatetimeIndex(dates, name="date").tz_localize("UTC")
        parts.append(table)
    return ElementFrames(months, pandas.concat(parts))


ElementAnalysis.to_pandas = _element_frames


def _analysis_to_pandas(self):
    """{element letter: ElementFrames}, in tovira's order: each element's
    month figures with a monthly PeriodIndex and its deviation rows with
    the dates tovira walks (see ElementFrames)."""
    return {e: self[e].to_pandas() for e in self}


Analysis.to_pandas = _analysis_to_pandas


def _analysis_to_xarray(self):
    """An xarray.Dataset of the analysis over the dimensions element (with
    its units), month (1 to 12), hour (0 to 23) and row (the year's
    deviation rows, month after month): the summary figures (NaN where the
    report prints 9999.00), the quiet levels, the absolute deviations and
    daily sums with each row's month and the date of its record; the
    station, year and file name as attributes."""
    xarray = _import("xarray", "Analysis.to_xarray")
    letters = list(self)
    frames = [self[e].to_pandas() for e in letters]
    hours = [f"h{h:02d}" for h in range(24)]
    data = {f: (("element", "month"), np.stack([fr.months[f].to_numpy() for fr in frames]))
            for f in _FIGURES}
    data["quiet_level"] = (("element", "month", "hour"),
                           np.stack([self[e].quiet_level for e in letters]))
    data["deviation"] = (("element", "row", "hour"),
                         np.stack([fr.deviations[hours].to_numpy() for fr in frames]))
    data["day_sum"] = (("element", "row"),
                       np.stack([fr.deviations["day_sum"].to_numpy() for fr in frames]))
    first = frames[0].deviations
    dates = np.stack([fr.deviations.index.tz_localize(None).to_numpy() for fr in frames])
    coords = {"element": letters, "units": ("element", [UNITS[e] for e in letters]),
              "month": np.arange(1, 13), "hour": np.arange(24),
              "row_month": ("row", first["month"].to_numpy()),
              "row_day": ("row", first["row"].to_numpy()),
              "date": (("element", "row"), dates)}
    return xarray.Dataset(data, coords=coords,
                          attrs={"station": self.station, "year": self.year,
                                 "name": self.wdc_year.name, "time_zone": "UTC"})


Analysis.to_xarray = _analysis_to_xarray


Finding = collections.namedtuple("Finding",
                                 ["element", "kind", "time", "hours", "size", "unit", "text"])
Finding.__doc__ = """One finding of the judge of the data, as tovira-check reports it.

element: the element's letter.
kind: tovira-check's code: "step", "spike", "stuck" or "qday-shift".
time: numpy.datetime64 (hours, UTC): the hour the fault starts at (a step's
    first hour at the new level), or a Q-day's 00 UT.
hours: a spike's 1 or 2, a stuck run's length; 0 for a step and a Q-day.
size: in `unit` (nT, or degrees for D and I, as the analysis gives values):
    a step's new level minus the old, a spike's first hour minus its
    neighbours' mean, the value a stuck run holds, the largest shift of the
    quiet level a Q-day's leaving out makes (signed, the first hour of that
    size).
unit: "nT" or "degrees".
text: tovira-check's words, after "element X: "."""

_FINDING_COLUMNS = list(Finding._fields)


def _findings(self):
    """[Finding], element by element (in tovira's order), each element's
    faults in the order of their hours and then its Q-days, month by month."""
    start = np.datetime64(self.wdc_year.year - 1970, "Y").astype("datetime64[h]")
    return [Finding(e, kind, start + np.timedelta64(hour, "h"), hours, size, UNITS[e], text)
            for e, kind, hour, hours, size, text in self._records()]


Judgement.findings = property(_findings)


def _judgement_to_pandas(self):
    """A DataFrame of the findings, one row each in findings' order, with the
    columns of Finding; `time` in UTC."""
    pandas = _import("pandas", "Judgement.to_pandas")
    found = self.findings
    columns = {c: [getattr(f, c) for f in found] for c in _FINDING_COLUMNS}
    frame = pandas.DataFrame({
        "element": pandas.Series(columns["element"], dtype=object),
        "kind": pandas.Series(columns["kind"], dtype=object),
        "time": pandas.DatetimeIndex(np.array(columns["time"], dtype="datetime64[h]"))
                .tz_localize("UTC"),
        "hours": np.array(columns["hours"], dtype=np.int32),
        "size": np.array(columns["size"], dtype=np.float64),
        "unit": pandas.Series(columns["unit"], dtype=object),
        "text": pandas.Series(columns["text"], dtype=object),
    })
    return frame


Judgement.to_pandas = _judgement_to_pandas
