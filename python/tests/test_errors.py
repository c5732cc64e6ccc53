"""Refusals come as exceptions with tovira's texts, the ones tovira itself
writes for the same file; nothing ends the interpreter."""

import os

import pytest

import tovira
from conftest import EXAMPLES, SANITIZED, child_python, qdd_text, record, run_tovira

MONTH = "\n".join(record(day=d) for d in range(1, 6)) + "\n"


def short_third_line():
    lines = MONTH.split("\n")
    lines[2] = lines[2][:119]
    return "\n".join(lines)


# (what, contents of tst2001.wdc, message, line); None for a folder.
REFUSED = [
    ("first line short", MONTH[1:], "Not correct WDC file: tst2001.wdc !", None),
    ("one line only", record(), "Not correct WDC file: tst2001.wdc !", None),
    ("slash in the station code", "a/b" + MONTH[3:], "Not correct WDC file: tst2001.wdc !", None),
    ("third line short", short_third_line(), "Not correct WDC file: tst2001.wdc, line 3 !", 3),
    ("a folder", None, "Error opening WDC hourly mean file for one year", None),
    ("a FIFO", "fifo", "Error opening WDC hourly mean file for one year", None),
]


def place(tmp_path, contents):
    path = tmp_path / "tst2001.wdc"
    if contents is None:
        path.mkdir()
    elif contents == "fifo":
        os.mkfifo(path)
    else:
        path.write_text(contents)
    return path


@pytest.mark.parametrize("what, contents, message, line", REFUSED, ids=[c[0] for c in REFUSED])
def test_refused_file_raises_tovira_message(tmp_path, what, contents, message, line):
    (tmp_path / "in").mkdir()
    path = place(tmp_path / "in", contents)
    (tmp_path / "qdd.txt").write_text(qdd_text(2001, 2001))
    run = run_tovira(tmp_path, [path], tmp_path / "qdd.txt")
    assert message in (run.out + run.err).decode()  # tovira's own text
    with pytest.raises(tovira.Error) as caught:
        tovira.read_wdc(path)
    assert isinstance(caught.value, ValueError)
    assert str(caught.value) == message
    assert caught.value.message == message
    assert caught.value.line == line
    (tmp_path / "qdd.txt").write_text(qdd_text(2001, 2001))
    with pytest.raises(tovira.Error) as whole:
        tovira.analyse_file(path, tovira.read_qdd(tmp_path / "qdd.txt"))
    assert (whole.value.message, whole.value.line) == (message, line)


def test_year_missing_from_the_qdd_table(tmp_path):
    path = tmp_path / "in" / "tst2001.wdc"
    path.parent.mkdir()
    path.write_text(MONTH)
    qdd = tmp_path / "qdd.txt"
    qdd.write_text(qdd_text(2001, 2001, skip_month=3) + qdd_text(2002, 2002))
    message = "No valid Q-days and D-days for MAR 2001 in QDD file"
    run = run_tovira(tmp_path, [path], qdd)
    assert run.err.decode().endswith("\n  " + message + "\n\n")
    table = tovira.read_qdd(qdd)
    for call in (lambda: tovira.analyse(tovira.read_wdc(path), table),
                 lambda: tovira.analyse_file(path, table),
                 lambda: table.check_year(2001), lambda: table.days(2001, 1)):
        with pytest.raises(tovira.Error) as caught:
            call()
        assert str(caught.value) == message and caught.value.line is None
    assert table.check_year(2002) is None
    assert table.days(2002, 2) == ([1, 2, 3, 4, 5], [10, 11, 12, 13, 14])


def test_missing_files_are_file_not_found(tmp_path):
    table = tovira.read_qdd(EXAMPLES / "qdd.txt")
    cases = [(tovira.read_wdc, "Error opening WDC hourly mean file for one year"),
             (lambda path: tovira.analyse_file(path, table),
              "Error opening WDC hourly mean file for one year"),
             (tovira.read_qdd, "Error opening QDD file")]
    for read, message in cases:
        with pytest.raises(FileNotFoundError) as caught:
            read(tmp_path / "absent")
        assert caught.value.strerror == message
        assert caught.value.filename == str(tmp_path / "absent")


def test_a_null_byte_in_a_path_is_refused_before_any_file_is_opened(tmp_path):
    (tmp_path / "a.wdc").write_text(MONTH)
    table = tovira.read_qdd(EXAMPLES / "qdd.txt")
    for read in (tovira.read_wdc, tovira.read_qdd, lambda path: tovira.analyse_file(path, table)):
        with pytest.raises(ValueError, match="embedded null byte"):
            read(str(tmp_path / "a.wdc") + "\0ignored")


def test_unreadable_qdd_is_tovira_error(tmp_path):
    message = "Error opening QDD file"
    run = run_tovira(tmp_path, [], tmp_path)
    assert run.err.decode().endswith("\n  " + message + "\n\n")
    with pytest.raises(tovira.Error, match=f"^{message}$"):
        tovira.read_qdd(tmp_path)


def test_wrong_element_or_month_is_a_plain_python_error():
    year = tovira.read_wdc(EXAMPLES / "wdc" / "gef2005.wdc")
    analysis = tovira.analyse(year, tovira.read_qdd(EXAMPLES / "qdd.txt"))
    with pytest.raises(ValueError):
        year.hours("Q")
    with pytest.raises(ValueError):
        analysis["H"].deviations(13)


def test_an_element_without_records_is_a_key_error_naming_those_present():
    year = tovira.read_wdc(EXAMPLES / "wdc" / "gef2005.wdc")
    analysis = tovira.analyse(year, tovira.read_qdd(EXAMPLES / "qdd.txt"))
    text = "no X records in gef2005.wdc, which holds H, D, I"
    for call in (year.days, year.hours, year.filled, analysis.__getitem__):
        for letter in ("X", "x"):
            with pytest.raises(KeyError) as caught:
                call(letter)
            assert caught.value.args == (text,)


def test_an_analysis_is_a_mapping_of_its_element_letters():
    year = tovira.read_wdc(EXAMPLES / "wdc" / "gef2005.wdc")
    analysis = tovira.analyse(year, tovira.read_qdd(EXAMPLES / "qdd.txt"))
    assert len(analysis) == 3
    assert list(analysis) == ["H", "D", "I"] == list(year.elements)
    assert [analysis[e].element for e in analysis] == ["H", "D", "I"]
    for key, held in (("H", True), ("h", True), ("I", True), ("X", False), ("Q", False),
                      ("HD", False), ("", False), (0, False), (None, False), ("\udcff", False)):
        assert (key in analysis) is held, key


def test_a_fifo_as_qdd_file_is_refused_at_once(tmp_path):
    os.mkfifo(tmp_path / "qdd.txt")
    script = ("import sys, tovira\n"
              "try:\n"
              "    tovira.read_qdd(sys.argv[1])\n"
              "except tovira.Error as e:\n"
              "    print(e)\n")
    done = child_python(script, tmp_path / "qdd.txt", timeout=30)  # would wait for a writer
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout.decode() == "Error opening QDD file\n"
    for special in ("/dev/null", "/dev/zero"):
        with pytest.raises(tovira.Error, match="^Error opening QDD file$"):
            tovira.read_qdd(special)
    (tmp_path / "real.txt").write_text(qdd_text(2001, 2001))
    (tmp_path / "link.txt").symlink_to(tmp_path / "real.txt")
    assert len(tovira.read_qdd(tmp_path / "link.txt")) == 12  # a link to a file is the file


# The address space is cut to a little above what the interpreter holds, so
# that the file's bytes cannot fit.
MEMORY_SCRIPT = """
import resource, sys, tovira
def used():
    for line in open("/proc/self/status"):
        if line.startswith("VmSize:"):
            return int(line.split()[1]) * 1024
table = tovira.read_qdd(sys.argv[3])
resource.setrlimit(resource.RLIMIT_AS, (used() + (30 << 20),) * 2)
for read, path in ((tovira.read_wdc, sys.argv[1]), (tovira.read_qdd, sys.argv[2]),
                   (lambda path: tovira.analyse_file(path, table), sys.argv[1])):
    try:
        read(path)
    except MemoryError as e:
        print(e)
"""


@pytest.mark.skipif(SANITIZED, reason="the sanitizers reserve far more address space than "
                                      "any limit here")
def test_memory_that_runs_out_is_memory_error(tmp_path):
    big_wdc, big_qdd = tmp_path / "big.wdc", tmp_path / "big.qdd"
    big_wdc.write_text(MONTH)
    os.truncate(big_wdc, 300 << 20)
    big_qdd.write_text("")
    os.truncate(big_qdd, 60 << 20)
    done = child_python(MEMORY_SCRIPT, big_wdc, big_qdd, EXAMPLES / "qdd.txt")
    assert done.returncode == 0, done.stderr
    assert done.stdout.decode().splitlines() == [
        "Not enough memory for WDC hourly mean file for one year",
        "Not enough memory for QDD file",
        "Not enough memory for WDC hourly mean file for one year"]

