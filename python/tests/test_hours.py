"""The decoded hours against a small parse of the records of its own, and NaN
exactly where a record held 9999 or a blank field."""

import datetime

import numpy as np
import pytest

import tovira
from conftest import data_cases


def parse_records(path):
    """{element: (days, hours)} read from the fixed columns: element in column
    8, date in 6-7 and 9-10 with the year in 15-16 and 4-5, tabular base in
    17-20, hour h in 21 + 4h to 24 + 4h. Every line but the last is a record."""
    lines = path.read_bytes().split(b"\n")[:-1]
    year = int(lines[0][14:16] + lines[0][3:5])
    parsed = {}
    for line in lines:
        element = chr(line[7]).upper()
        if element not in "XYZFHDI":
            continue
        date = datetime.date(year, int(line[5:7]), int(line[8:10]))
        base = np.float32(int(line[16:20]))
        row = []
        for h in range(24):
            field = line[20 + 4 * h:24 + 4 * h]
            if field.strip() == b"" or int(field) == 9999:
                row.append(np.nan)
            elif element in "DI":  # tenths of minutes on a base of degrees
                row.append(np.float32(int(field)) / np.float32(600) + base)
            else:  # nT on a base of hundreds of nT
                row.append(np.float32(100 * int(base) + int(field)))
        days, hours = parsed.setdefault(element, ([], []))
        days.append(date.timetuple().tm_yday)
        hours.append(row)
    return year, parsed


@pytest.mark.parametrize("wdc, qdd", data_cases())
def test_hours_are_the_records(wdc, qdd):
    year, parsed = parse_records(wdc)
    decoded = tovira.read_wdc(wdc)
    assert decoded.year == year
    assert decoded.elements == "".join(e for e in "XYZFHDI" if e in parsed)
    for element, (days, hours) in parsed.items():
        got = decoded.hours(element)
        assert got.dtype == np.float64 and got.shape == (len(days), 24)
        np.testing.assert_array_equal(decoded.days(element), days)
        # NaN exactly where 9999 or a blank stood, and nowhere else.
        np.testing.assert_array_equal(np.isnan(got), np.isnan(np.array(hours)))
        np.testing.assert_array_equal(got, np.array(hours, dtype=np.float64))
        # The hours that tovira fills are those.
        np.testing.assert_array_equal(decoded.filled(element), np.isnan(got))


def test_blank_and_9999_fields_are_nan(tmp_path):
    records = []
    for day in (1, 2):
        fields = [f"{h + day:4d}" for h in range(24)]
        fields[3] = "    "
        fields[7] = "9999"
        fields[8] = "9998"
        records.append(f"TST05{1:02d}X{day:02d}    20 200" + "".join(fields) + " 100")
    path = tmp_path / "tst2005.wdc"
    path.write_text("\n".join(records) + "\n")
    hours = tovira.read_wdc(path).hours("X")
    assert hours.shape == (2, 24)
    assert np.isnan(hours[:, [3, 7]]).all()
    assert np.flatnonzero(np.isnan(hours[0])).tolist() == [3, 7]
    assert hours[0, 8] == 20000 + 9998
    assert hours[1, 0] == 20000 + 2
