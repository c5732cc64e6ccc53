"""A Judgement leaves the process as WdcYear, Qdd and Analysis do: pickled
and copied, it is made again from its year, its Q-days and its thresholds,
and finds the same."""

import copy
import pickle

import numpy as np
import pytest

import tovira
from conftest import qdd_text
from test_judge import planted, write_year


def table(tmp_path):
    (tmp_path / "qdd.txt").write_text(qdd_text(2001, 2001))
    return tovira.read_qdd(tmp_path / "qdd.txt")


def same_judgement(a, b):
    assert (repr(a), a.elements) == (repr(b), b.elements)
    assert a.findings == b.findings
    for e in a.elements:
        assert a.qday_shifts(e).tobytes() == b.qday_shifts(e).tobytes()  # NaN where NaN


def round_trips(thing):
    yield from (pickle.loads(pickle.dumps(thing, protocol=p))
                for p in range(2, pickle.HIGHEST_PROTOCOL + 1))
    yield copy.copy(thing)
    yield copy.deepcopy(thing)


@pytest.mark.parametrize("with_qdd", [True, False], ids=["qdd", "no-qdd"])
def test_a_judgement_pickles_and_copies(tmp_path, with_qdd):
    year = tovira.read_wdc(write_year(tmp_path / "tst2001.wdc", planted))
    judgement = tovira.judge(year, table(tmp_path) if with_qdd else None)
    kinds = {f.kind for f in judgement.findings}
    assert {"step", "spike", "stuck"} <= kinds
    assert ("qday-shift" in kinds) == with_qdd
    assert np.isnan(judgement.qday_shifts("Z")).all() != with_qdd
    for other in round_trips(judgement):
        same_judgement(judgement, other)


def bad_states(good):
    version, year, days, thresholds = good
    yield (2, year, days, thresholds)  # another layout
    yield (version, None, days, thresholds)  # no year
    yield (version, year, (1,) * 119, thresholds)  # the days of eleven months and a half
    yield (version, year, days, {"step-min": 7})  # the thresholds of another judge
    yield (version, year, days, dict(thresholds, **{"step-min": 0}))  # out of its range
    yield (version, year, days, dict(thresholds, **{"step-noise": 10**6}))


def test_a_judgement_state_that_does_not_hold_is_a_value_error(tmp_path):
    year = tovira.read_wdc(write_year(tmp_path / "tst2001.wdc", last_month=1))
    judgement = tovira.judge(year, table(tmp_path))
    good = judgement._state()
    assert tovira._core._judgement_from_state(good).findings == judgement.findings
    for state in bad_states(good):
        with pytest.raises(ValueError):
            tovira._core._judgement_from_state(state)
