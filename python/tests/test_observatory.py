"""read_iaga, read_iaf, read_imagcdf and read_observatory against tovira-wdc
itself: the same WDC bytes, the same warnings and errors, for the same
inputs."""

import pickle
import subprocess
import warnings

import pytest

import tovira
from conftest import REAL, program, record

IAGA = REAL / "iaga"
WIC = REAL / "iaf" / "wic15mar.bin"
BOU_DAYS = [IAGA / f"bou2014110{d}vmin.min" for d in range(1, 8)]


class WdcRun:
    """tovira-wdc run in `folder` with -o out: its files and its messages,
    the messages about a station-year named as the module names them (by
    the file's name alone)."""

    def __init__(self, folder, inputs, options=()):
        done = subprocess.run([program("TOVIRA_WDC_BIN"), "-o", "out", *options,
                               *map(str, inputs)], cwd=folder, capture_output=True)
        self.status = done.returncode
        lines = done.stderr.decode().splitlines()
        assert lines and lines[-1].startswith("tovira-wdc: "), lines
        self.summary = lines.pop()
        self.warnings = [line.removeprefix("out/") for line in lines if ": warning: " in line]
        self.errors = [line for line in lines if ": error: " in line]
        assert len(self.warnings) + len(self.errors) == len(lines), lines
        out = folder / "out"
        self.files = {f.name: f.read_bytes() for f in out.iterdir()} if out.is_dir() else {}


def converted(read, inputs, **options):
    """read(inputs) and the tovira.Warning texts it issued, in order."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        years = read([str(p) for p in inputs], **options)
    return years, [str(w.message) for w in caught if w.category is tovira.Warning]


def refusal(read, inputs, **options):
    """The tovira.Error that read(inputs) raises, and the warnings before it."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(tovira.Error) as raised:
            read([str(p) for p in inputs], **options)
    return raised.value, [str(w.message) for w in caught if w.category is tovira.Warning]


def same_series(a, b):
    assert (a.station, a.year, a.elements) == (b.station, b.year, b.elements)
    for e in a.elements:
        assert a.days(e).tobytes() == b.days(e).tobytes()
        assert a.hours(e).tobytes() == b.hours(e).tobytes()
        assert a.filled(e).tobytes() == b.filled(e).tobytes()


# (id, reader, inputs, keywords, tovira-wdc's options)
REAL_CASES = [
    ("bou-minute-days", "read_iaga", BOU_DAYS, {}, []),
    ("bou-minutes-and-hours", "read_iaga",
     [IAGA / "BOU201601vmin.min", IAGA / "BOU20200831vhor.hor"], {}, []),
    ("iaga-folder", "read_iaga", [IAGA], {}, []),
    ("iaf-hourly-words", "read_iaf", [WIC], {}, []),
    ("iaf-from-minutes", "read_iaf", [WIC], {"from_minutes": True}, ["--from-minutes"]),
    ("mixed", "read_observatory", [IAGA, WIC], {}, []),
]


@pytest.mark.real_data
@pytest.mark.parametrize("read, inputs, options, flags",
                         [pytest.param(*c[1:], id=c[0]) for c in REAL_CASES])
def test_the_years_are_those_tovira_wdc_writes(tmp_path, read, inputs, options, flags):
    run = WdcRun(tmp_path, inputs, flags)
    assert run.status == 0, run.errors
    years, said = converted(getattr(tovira, read), inputs, **options)
    assert [y.name for y in years] == sorted(run.files)
    for year in years:
        assert year.to_wdc().encode() == run.files[year.name], year.name
        assert year.path == ""
        same_series(year, tovira.read_wdc(tmp_path / "out" / year.name))
    assert said == run.warnings
    assert said  # every one of these inputs has warnings to give


@pytest.mark.real_data
def test_a_year_from_iaga_files_is_analysed_as_its_wdc_file(tmp_path):
    run = WdcRun(tmp_path, BOU_DAYS)
    qdd = tovira.read_qdd(REAL / "qdd.txt")
    year, = converted(tovira.read_iaga, BOU_DAYS)[0]
    analysis = tovira.analyse(year, qdd)
    written = tovira.analyse(tovira.read_wdc(tmp_path / "out" / "bou2014.wdc"), qdd)
    assert analysis.summary_report() == written.summary_report()
    assert analysis.daily_report() == written.daily_report()
    assert analysis.elements == "ZFHD"


def iaga_text(lines, code="TST", elements="XYZF", reported=None, data_type="definitive"):
    """An IAGA-2002 file: the header tovira-wdc reads and `lines` (date,
    time, DOY and values as text)."""
    def label(name, value):
        return f" {name:<23}{value:<45}|\n"
    text = (label("Format", "IAGA-2002") + label("IAGA CODE", code)
            + label("Reported", reported or elements) + label("Data Type", data_type))
    heads = "DATE       TIME         DOY" + "".join(f"     {code}{e}" for e in elements)
    return text + f"{heads:<69}|\n" + "".join(line + "\n" for line in lines)


def hour_line(hour, values, day=1):
    return (f"2001-01-{day:02d} {hour:02d}:00:00.000 {day:03d}   "
            + "".join(f"{v:10.2f}" for v in values))


def hours(n=3, values=(100.0, 200.0, 300.0, 400.0)):
    return [hour_line(h, values) for h in range(n)]


# (id, files: {name: text}); each is refused by tovira-wdc.
BAD_CASES = [
    ("value-not-a-number", {"a.hor": iaga_text(hours(2) + [hour_line(2, [1, 2, 3, 4])[:-4] + "x.yz"])}),
    ("below-the-least", {"a.hor": iaga_text(hours(2) + [hour_line(2, [-99901, 2, 3, 4])])}),
    ("a-time-twice-with-other-values", {"a.hor": iaga_text(hours(3)),
                                        "b.hor": iaga_text([hour_line(1, (1, 2, 3, 4))])}),
    ("warnings-before-the-error", {"a.hor": iaga_text(hours(2) + ["2001-01-01 garbage"],
                                                      reported="HDZF")}),
    ("stamps-of-two-forms", {"a.hor": iaga_text(hours(2) + [hour_line(2, (1, 2, 3, 4))
                                                            .replace("02:00:00", "02:30:00")])}),
]


@pytest.mark.parametrize("files", [pytest.param(c[1], id=c[0]) for c in BAD_CASES])
def test_a_bad_file_raises_tovira_wdc_errors(tmp_path, files):
    for name, text in files.items():
        (tmp_path / name).write_text(text)
    inputs = [tmp_path / name for name in files]
    run = WdcRun(tmp_path, inputs)
    assert run.status == 1 and run.errors
    error, said = refusal(tovira.read_iaga, inputs)
    assert error.message == str(error) == "\n".join(run.errors)
    assert said == run.warnings


def test_a_warning_turned_error_is_raised_as_tovira_warning(tmp_path):
    (tmp_path / "a.hor").write_text(iaga_text(hours(), reported="HDZF"))
    with warnings.catch_warnings():
        warnings.simplefilter("error", tovira.Warning)
        with pytest.raises(tovira.Warning, match=r"a\.hor:\d+: warning: "):
            tovira.read_iaga(tmp_path / "a.hor")


def test_a_year_without_a_warning_issues_none(tmp_path):
    # 24 hours of each day: no hour left missing, definitive data.
    (tmp_path / "a.hor").write_text(iaga_text(hours(24)))
    run = WdcRun(tmp_path, [tmp_path / "a.hor"])
    years, said = converted(tovira.read_iaga, [tmp_path / "a.hor"])
    assert said == run.warnings == []
    assert [y.to_wdc().encode() for y in years] == [run.files["tst2001.wdc"]]


@pytest.mark.parametrize("read, named, content", [
    ("read_iaf", "a.bin", "IAGA-2002"),
    ("read_imagcdf", "a.cdf", "IAGA-2002"),
])
def test_a_file_of_another_format_is_refused(tmp_path, read, named, content):
    (tmp_path / named).write_text(iaga_text(hours()))
    (tmp_path / "b.hor").write_text(iaga_text(hours()))
    error, _ = refusal(getattr(tovira, read), [tmp_path / "b.hor", tmp_path / named])
    asked = {"read_iaf": "IAF", "read_imagcdf": "ImagCDF"}[read]
    assert error.message == "\n".join(
        f"{tmp_path / n}: error: {content} by its content, not {asked} as asked"
        for n in ("b.hor", named))


@pytest.mark.real_data
def test_an_iaf_file_is_not_iaga(tmp_path):
    error, _ = refusal(tovira.read_iaga, [WIC])
    assert error.message == f"{WIC}: error: IAF by its content, not IAGA-2002 as asked"


@pytest.mark.real_data
def test_a_folder_gives_the_files_named_as_of_the_format(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    (folder / "a.hor").write_text(iaga_text(hours()))
    (folder / "wic15mar.bin").symlink_to(WIC)
    iaga, _ = converted(tovira.read_iaga, [folder])
    iaf, _ = converted(tovira.read_iaf, [folder])
    both, _ = converted(tovira.read_observatory, [folder])
    assert [y.name for y in iaga] == ["tst2001.wdc"]
    assert [y.name for y in iaf] == ["wic2015.wdc"]
    run = WdcRun(tmp_path, [folder])
    assert [y.name for y in both] == sorted(run.files) == ["tst2001.wdc", "wic2015.wdc"]
    assert [y.to_wdc().encode() for y in both] == [run.files[n] for n in sorted(run.files)]


def test_one_path_or_several_and_none(tmp_path):
    (tmp_path / "a.hor").write_text(iaga_text(hours()))
    one = tovira.read_iaga(tmp_path / "a.hor")
    several = tovira.read_iaga((p for p in [str(tmp_path / "a.hor")]))
    assert [y.to_wdc() for y in one] == [y.to_wdc() for y in several]
    with pytest.raises(tovira.Error, match="no path given"):
        tovira.read_observatory([])


def test_a_missing_file_is_tovira_wdc_error(tmp_path):
    missing = tmp_path / "none.min"
    run = WdcRun(tmp_path, [missing])
    error, _ = refusal(tovira.read_observatory, [missing])
    assert run.errors and error.message == "\n".join(run.errors)


def test_a_converted_year_pickles_with_its_text(tmp_path):
    (tmp_path / "a.hor").write_text(iaga_text(hours()))
    year, = tovira.read_iaga(tmp_path / "a.hor")
    back = pickle.loads(pickle.dumps(year))
    assert back.to_wdc() == year.to_wdc()
    same_series(back, year)
    assert back.name == "tst2001.wdc"


def test_a_year_read_from_a_wdc_file_has_no_text_to_give(tmp_path):
    (tmp_path / "tst2001.wdc").write_text(record() + "\n")
    year = tovira.read_wdc(tmp_path / "tst2001.wdc")
    with pytest.raises(tovira.Error, match="whose text is not kept"):
        year.to_wdc()
    with pytest.raises(tovira.Error, match="whose text is not kept"):
        pickle.loads(pickle.dumps(year)).to_wdc()


def minute_samples(days=2, elements="HDZF"):
    """(IAGA-2002 lines, the fixture program's lines) of the same minutes of
    2001 from 1 March, each element's value in hundredths of its unit; some
    minutes missing, and a whole hour of D, so that the hourly means take
    the 90 % rule and tovira-wdc has warnings to give."""
    base = {"H": 2000000, "D": 600, "Z": 4500000, "F": 4800000}
    iaga, fixture = [], ["TST " + elements]
    for day in range(days):
        doy = 60 + day
        for minute in range(1440):
            i = day * 1440 + minute
            values = [base[e] + (i * (37 + 11 * k)) % 5003 - 2500 for k, e in enumerate(elements)]
            if minute % 97 == 5:
                values[0] = None
            if day == 1 and minute // 60 == 7:
                values[1] = None
            hour, at = divmod(minute, 60)
            iaga.append(f"2001-03-{day + 1:02d} {hour:02d}:{at:02d}:00.000 {doy:03d}   "
                        + "".join(f"{99999.0 if v is None else v / 100:10.2f}" for v in values))
            fixture.append(f"2001 3 {day + 1} {minute * 60} "
                           + " ".join("-" if v is None else str(v) for v in values))
    return iaga, "\n".join(fixture) + "\n"


@pytest.mark.parametrize("kind", ["plain", "whole", "variables"])
def test_an_imagcdf_file_gives_the_year_tovira_wdc_writes(tmp_path, kind):
    iaga, values = minute_samples()
    cdf = tmp_path / "tst_200103_PT1M_4.cdf"
    subprocess.run([program("IMAGCDF_FIXTURE_BIN"), cdf, kind], input=values.encode(),
                   check=True)
    run = WdcRun(tmp_path, [cdf])
    assert run.status == 0, run.errors
    assert sorted(run.files) == ["tst2001.wdc"]
    for read in (tovira.read_imagcdf, tovira.read_observatory):
        years, said = converted(read, [cdf])
        assert [y.name for y in years] == ["tst2001.wdc"]
        assert years[0].to_wdc().encode() == run.files["tst2001.wdc"]
        same_series(years[0], tovira.read_wdc(tmp_path / "out" / "tst2001.wdc"))
        assert said == run.warnings
    assert said  # the hours of D that are missing
    # The same minutes as IAGA-2002 give the same year.
    (tmp_path / "a.min").write_text(iaga_text(iaga, elements="HDZF"))
    from_iaga, = converted(tovira.read_iaga, [tmp_path / "a.min"])[0]
    same_series(years[0], from_iaga)
    assert from_iaga.to_wdc() == years[0].to_wdc()
    assert years[0].elements == "ZFHD"
