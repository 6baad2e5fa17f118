"""Bad arguments raise tarnlib.Error (or TypeError) with the command line's
message; none of them takes the interpreter down."""

import pytest

import tarnlib
from conftest import run_program

WATER_DIMER = "examples/water_dimer.xyz"


def cli_message(arguments):
    """The program's error message for the arguments, without its prefix and hint."""
    run = tarnlib.run(arguments)
    assert run.status == 2 and run.report == ""
    first = run.error.splitlines()[-2] if "Use --help" in run.error else run.error.splitlines()[-1]
    assert first.startswith("tarneda: ")
    return first[len("tarneda: "):]


@pytest.mark.parametrize("arguments", [
    [],
    ["missing.xyz"],
    ["examples/water_dimer.xyz", "--frag", "1-3", "--frag", "4-9"],
    ["examples/water_dimer.xyz", "--frag", "1-3,x"],
    ["examples/water_dimer.xyz", "--base-types", "charmm"],
    ["examples/water_dimer.xyz", "--bogus"],
    ["examples/water_dimer.xyz", "--frame", "0"],
    ["examples/water_dimer.xyz", "--help"],
    ["examples/acetate_water.xyz", "--frag", "1-7", "-1", "--frag", "8-10", "0"],
])
def test_run_matches_the_program_exactly(arguments, program):
    assert tarnlib.run(arguments) == run_program(program, arguments)


@pytest.mark.parametrize("call,arguments", [
    (lambda: tarnlib.load("missing.xyz"), ["missing.xyz"]),
    (lambda: tarnlib.load(WATER_DIMER, frame=2), [WATER_DIMER, "--frame", "2"]),
    (lambda: tarnlib.load(WATER_DIMER, frame=-1), [WATER_DIMER, "--frame", "-1"]),
    (lambda: tarnlib.load([]), []),
    (lambda: tarnlib.fragment(tarnlib.load(WATER_DIMER), ["1-3", "4-9"]),
     [WATER_DIMER, "--frag", "1-3", "--frag", "4-9"]),
    (lambda: tarnlib.fragment(tarnlib.load(WATER_DIMER), ["1-3", "3-6"]),
     [WATER_DIMER, "--frag", "1-3", "--frag", "3-6"]),
    (lambda: tarnlib.fragment(tarnlib.load(WATER_DIMER), ["=1-3", "4-6"]),
     [WATER_DIMER, "--frag", "=1-3", "--frag", "4-6"]),
    (lambda: tarnlib.fragment(tarnlib.load(WATER_DIMER), autofrag=True, prefrag=["x:1"]),
     [WATER_DIMER, "--prefrag", "x:1"]),
    (lambda: tarnlib.fragment(tarnlib.load("examples/acetate_water.xyz"), ["1-7", "8-10"],
                              charges=[-1, 0]),
     ["examples/acetate_water.xyz", "--frag", "1-7", "-1", "--frag", "8-10", "0"]),
    (lambda: tarnlib.calculate(tarnlib.load(WATER_DIMER), base_types="charmm"),
     [WATER_DIMER, "--base-types", "charmm"]),
    (lambda: tarnlib.calculate(tarnlib.load(WATER_DIMER), rule_charge="sometimes"),
     [WATER_DIMER, "--rule-charge", "sometimes"]),
    (lambda: tarnlib.calculate(tarnlib.load(WATER_DIMER), electrostatic="1/r3"),
     [WATER_DIMER, "--electrostatic", "1/r3"]),
    (lambda: tarnlib.calculate(tarnlib.load(WATER_DIMER), lj_table="missing.itp"),
     [WATER_DIMER, "--lj-table", "missing.itp"]),
    (lambda: tarnlib.calculate(tarnlib.load(WATER_DIMER), assign="rules.dat"),
     [WATER_DIMER, "--assign", "rules.dat"]),
])
def test_stage_errors_carry_the_command_line_message(call, arguments):
    with pytest.raises(tarnlib.Error) as raised:
        call()
    assert str(raised.value) == cli_message(arguments)
    assert raised.value.status == 2
    assert isinstance(raised.value, ValueError)


def test_failed_stage_keeps_its_diagnostics():
    with pytest.raises(tarnlib.Error) as raised:
        tarnlib.fragment(tarnlib.load(WATER_DIMER), ["1-3", "3-6"])
    run = tarnlib.run([WATER_DIMER, "--frag", "1-3", "--frag", "3-6"])
    printed = "".join(str(d) + "\n" for d in raised.value.diagnostics)
    assert printed and run.error.startswith(printed)


@pytest.mark.parametrize("call,error", [
    (lambda s: tarnlib.fragment(s, [[0, 1, 2], [3, 4, 6]]), tarnlib.Error),
    (lambda s: tarnlib.fragment(s, [[0, 1, 2], [-1, 4, 5]]), tarnlib.Error),
    (lambda s: tarnlib.fragment(s, [[0, 1, 2], []]), tarnlib.Error),
    (lambda s: tarnlib.fragment(s, [[0, 1, 2], [2**70]]), tarnlib.Error),
    (lambda s: tarnlib.fragment(s, ["1-3", "4-6"], names=["a", 5]), TypeError),
    (lambda s: tarnlib.fragment(s, prefrag=[9]), TypeError),
    (lambda s: tarnlib.fragment(s, prefrag={"x": "1-3"}), tarnlib.Error),
    (lambda s: tarnlib.fragment(s, [[0, 1, 2], [3.0, 4, 5]]), TypeError),
    (lambda s: tarnlib.fragment(s, "1-3"), TypeError),
    (lambda s: tarnlib.fragment(s, [None, "4-6"]), TypeError),
    (lambda s: tarnlib.fragment(s, ["1-3", "4-6"], charges=[0]), tarnlib.Error),
    (lambda s: tarnlib.fragment(s, ["1-3", "4-6"], charges=[0.5, 0]), TypeError),
    (lambda s: tarnlib.fragment(s, ["1-3", "4-6"], charges=[2**31, 0]), tarnlib.Error),
    (lambda s: tarnlib.fragment(s, ["1-3", "4-6"], charges=[2**80, 0]), tarnlib.Error),
    (lambda s: tarnlib.fragment(s, bond_scale=float("nan")), tarnlib.Error),
    (lambda s: tarnlib.fragment(s, fragment_base=0), tarnlib.Error),
    (lambda s: tarnlib.calculate(s, tarnlib.fragment(tarnlib.load(WATER_DIMER))), tarnlib.Error),
    (lambda s: tarnlib.calculate(s, base_types=3), TypeError),
    (lambda s: tarnlib.calculate(s, lj_table=42), TypeError),
    (lambda s: tarnlib.load(42), TypeError),
    (lambda s: tarnlib.load(WATER_DIMER, frame="1"), TypeError),
    (lambda s: tarnlib.run("examples/water_dimer.xyz"), TypeError),
    (lambda s: tarnlib.run([WATER_DIMER, 3]), TypeError),
])
def test_bad_python_arguments_raise(call, error):
    system = tarnlib.load(WATER_DIMER)
    with pytest.raises(error):
        call(system)
