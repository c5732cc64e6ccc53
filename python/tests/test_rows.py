"""What the docs promise: which hours are missing, and which day each
deviation row is."""

import numpy as np
import pytest

import tovira
from conftest import qdd_text, record


def write(path, lines):
    path.write_text("\n".join(lines) + "\n")
    return path


def test_a_field_that_comes_to_9999_with_its_base_is_missing(tmp_path):
    # H on a base of 99 hundreds: hour 3's field 99 gives 9999 nT, hour 4's
    # 98 gives 9998 nT; hour 5 is blank and hour 6 holds 9999.
    fields = {3: "99", 4: "98", 5: "", 6: "9999"}
    lines = [record(element="H", day=d, base=99, field=lambda h: fields.get(h, str(h)))
             for d in (1, 2)]
    year = tovira.read_wdc(write(tmp_path / "tst2001.wdc", lines))
    hours, filled = year.hours("H"), year.filled("H")
    assert np.isnan(hours[:, [3, 5, 6]]).all()
    assert (hours[:, 4] == 9998).all() and (hours[:, 2] == 9902).all()
    assert (filled == np.isnan(hours)).all()
    # The docs say so, in the words of the rule.
    assert "with the record's tabular base is exactly 9999" in tovira.WdcYear.hours.__doc__
    assert "a base of 99 and a field of 99" in " ".join(tovira.__doc__.split())


def test_deviation_rows_follow_the_positional_walk_of_the_month(tmp_path):
    # January without the 10th: row 9 is 11 January's record, and the
    # month's last row takes 1 February's. February ends on the 27th.
    days = [d for d in range(1, 32) if d != 10]
    lines = [record(element="H", month=1, day=d, field=lambda h, d=d: str(d * 10 + h % 3))
             for d in days]
    lines += [record(element="H", month=2, day=d, field=lambda h, d=d: str(500 + d))
              for d in range(1, 28)]
    year = tovira.read_wdc(write(tmp_path / "tst2001.wdc", lines))
    (tmp_path / "qdd.txt").write_text(qdd_text(2001, 2001))
    h = tovira.analyse(year, tovira.read_qdd(tmp_path / "qdd.txt"))["H"]
    dates = h.dates(1)
    assert dates.dtype == np.dtype("datetime64[D]") and len(dates) == 31
    assert dates[8] == np.datetime64("2001-01-09")
    assert dates[9] == np.datetime64("2001-01-11")
    assert dates[30] == np.datetime64("2001-02-01")
    # Row 9 holds 11 January's hours, their distance from the quiet level.
    level = h.quiet_level[0]
    np.testing.assert_array_equal(h.signed_deviations(1)[9],
                                  (year.hours("H")[9] - level).astype(np.float32))
    assert len(h.dates(2)) == 28 and h.dates(2)[0] == np.datetime64("2001-02-01")
    # The records end before February's last row: it has none.
    assert np.isnat(h.dates(2)[27]) and np.isnan(h.deviations(2)[27]).all()
    assert "With 10 January absent from the file, row 9 holds 11 January" in " ".join(
        tovira.__doc__.split())
    assert "dates() gives each row's date" in tovira.ElementAnalysis.deviations.__doc__


def test_a_month_without_its_first_day_has_no_row_dates(tmp_path):
    lines = [record(element="H", month=1, day=d) for d in range(2, 32)]
    year = tovira.read_wdc(write(tmp_path / "tst2001.wdc", lines))
    (tmp_path / "qdd.txt").write_text(qdd_text(2001, 2001))
    h = tovira.analyse(year, tovira.read_qdd(tmp_path / "qdd.txt"))["H"]
    assert np.isnat(h.dates(1)).all()
    with pytest.raises(ValueError):
        h.dates(0)
