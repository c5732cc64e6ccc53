"""The module as tools see it: the shipped stubs name exactly what the module
holds, with the same signatures; every function has one; arguments are
keywords; every object says what it is."""

import ast
import inspect
import pathlib

import pytest

import tovira
from conftest import EXAMPLES

PACKAGE = pathlib.Path(tovira.__file__).parent
# The special methods a class offers on purpose (the rest come from pybind11
# or object).
OFFERED = {"__getitem__", "__contains__", "__len__", "__iter__"}
EXCEPTIONS = {"Error", "Warning"}


def stub():
    """{name: node} of the stub's top level, and {class: {member: node}}."""
    tree = ast.parse((PACKAGE / "__init__.pyi").read_text())
    top, classes = {}, {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            top[node.target.id] = node
        if isinstance(node, ast.ClassDef):
            classes[node.name] = {n.target.id if isinstance(n, ast.AnnAssign) else n.name: n
                                  for n in node.body
                                  if isinstance(n, (ast.FunctionDef, ast.AnnAssign))}
    return top, classes


def public(cls):
    names = {n for n in vars(cls) if not n.startswith("_") or n in OFFERED}
    return names


def is_property(node):
    return any(isinstance(d, ast.Name) and d.id == "property" for d in node.decorator_list)


def stub_parameters(node):
    return [a.arg for a in node.args.posonlyargs + node.args.args + node.args.kwonlyargs]


def test_the_package_ships_its_stubs_and_marker():
    assert (PACKAGE / "py.typed").is_file()
    assert (PACKAGE / "__init__.pyi").is_file()


def test_the_stubs_name_what_the_module_holds():
    top, _ = stub()
    held = {n for n, v in vars(tovira).items()
            if not n.startswith("_") and not inspect.ismodule(v)} | {"__version__"}
    assert set(top) - {"_Path"} == held


@pytest.mark.parametrize("name", ["WdcYear", "Qdd", "Analysis", "ElementAnalysis", "Judgement"])
def test_each_class_stub_has_the_real_members_and_signatures(name):
    _, classes = stub()
    cls = getattr(tovira, name)
    members = classes[name]
    assert set(members) == public(cls)
    for member, node in members.items():
        real = getattr(cls, member)
        if is_property(node):
            assert isinstance(real, property), member
            continue
        assert not isinstance(real, property), member
        assert list(inspect.signature(real).parameters) == stub_parameters(node), member


def test_module_functions_have_the_stubs_signatures():
    top, _ = stub()
    for name, node in top.items():
        if isinstance(node, ast.FunctionDef):
            assert list(inspect.signature(getattr(tovira, name)).parameters) == \
                stub_parameters(node), name


def test_keyword_only_arguments_are_so_in_the_stubs():
    top, _ = stub()
    for name, node in top.items():
        if isinstance(node, ast.FunctionDef):
            stubbed = {a.arg for a in node.args.kwonlyargs}
            for p in inspect.signature(getattr(tovira, name)).parameters.values():
                assert (p.kind == inspect.Parameter.KEYWORD_ONLY) == (p.name in stubbed), \
                    (name, p.name)


def test_exceptions_and_frames_derive_as_stubbed():
    top, classes = stub()
    for name in EXCEPTIONS:
        (base,) = top[name].bases
        assert getattr(tovira, name).__bases__ == (getattr(__builtins__, base.id, None) or
                                                   {"ValueError": ValueError,
                                                    "UserWarning": UserWarning}[base.id],)
    assert tovira.ElementFrames._fields == tuple(classes["ElementFrames"])
    assert tovira.Finding._fields == tuple(classes["Finding"])


@pytest.fixture(scope="module")
def objects():
    year = tovira.read_wdc(EXAMPLES / "wdc" / "gef2005.wdc")
    qdd = tovira.read_qdd(EXAMPLES / "qdd.txt")
    return year, qdd, tovira.analyse(year, qdd)


def test_arguments_are_keywords(objects):
    year, qdd, analysis = objects
    h = analysis["H"]
    assert tovira.read_wdc(path=EXAMPLES / "wdc" / "gef2005.wdc").elements == "HDI"
    assert len(tovira.read_qdd(path=EXAMPLES / "qdd.txt")) == len(qdd)
    assert tovira.analyse(year=year, qdd=qdd).summary_report() == analysis.summary_report()
    assert tovira.analyse_file(path=EXAMPLES / "wdc" / "gef2005.wdc",
                               qdd=qdd).daily_report() == analysis.daily_report()
    assert (year.hours(element="H") == year.hours("H"))[~year.filled("H")].all()
    assert (year.days(element="D") == year.days("D")).all()
    assert (year.filled(element="I") == year.filled("I")).all()
    assert qdd.days(year=2005, month=3) == qdd.days(2005, 3)
    assert qdd.check_year(year=2005) is None
    for method in ("deviations", "signed_deviations", "day_sums", "dates"):
        got, expected = getattr(h, method)(month=3), getattr(h, method)(3)
        assert got.shape == expected.shape and got.tobytes() == expected.tobytes(), method


def test_every_object_says_what_it_is(objects):
    year, qdd, analysis = objects
    assert repr(year) == "<tovira.WdcYear gef2005.wdc: GEF 2005, elements HDI>"
    assert repr(qdd) == "<tovira.Qdd qdd.txt: 180 rows, years 2005 to 2019>"
    assert repr(analysis) == "<tovira.Analysis of gef2005.wdc: GEF 2005, elements HDI>"
    assert repr(analysis["D"]) == "<tovira.ElementAnalysis D of gef2005.wdc: GEF 2005>"
