"""Many files read and analysed at once from threads (the GIL is released
meanwhile) give what one thread gives."""

import concurrent.futures
import hashlib
import subprocess

import tovira
from conftest import program


def outcome(path, table, one_call=False):
    """The file's whole result, as digests: its hours and both reports, by
    read_wdc and analyse or by analyse_file."""
    if one_call:
        analysis = tovira.analyse_file(path, table)
        year = analysis.wdc_year
    else:
        year = tovira.read_wdc(path)
        analysis = tovira.analyse(year, table)
    digest = hashlib.sha256()
    digest.update(year._hourly_table().tobytes())  # to_pandas' table, filled without the GIL
    for e in year.elements:
        digest.update(year.days(e).tobytes())
        digest.update(year.hours(e).tobytes())
        digest.update(analysis[e].months.tobytes())
        digest.update(analysis[e].quiet_level.tobytes())
    for text in (analysis.summary_report(), analysis.daily_report(), *analysis.warnings):
        digest.update(text.encode())
    return year.station, year.year, digest.hexdigest()


def test_eight_threads_give_what_one_gives(tmp_path):
    wdc, qdd = tmp_path / "wdc", tmp_path / "qdd.txt"
    subprocess.run([program("GEN_ARCHIVE_BIN"), wdc, qdd, "200"], check=True)
    files = sorted(wdc.iterdir())
    assert len(files) == 200
    table = tovira.read_qdd(qdd)
    alone = [outcome(f, table) for f in files]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(lambda f: outcome(f, table), files))
        in_one_call = list(pool.map(lambda f: outcome(f, table, one_call=True), files))
    assert together == alone
    assert in_one_call == alone
    assert len({result[2] for result in alone}) == 200
