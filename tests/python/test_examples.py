"""Every shipped example through the Python module: tarnlib.run gives the
program's exact texts, and the staged API gives the same numbers and report."""

import re

import pytest

import tarnlib
from conftest import EXAMPLES, example_commands, run_program

EXAMPLES_TABLE = example_commands()


def test_every_example_is_listed():
    assert len(EXAMPLES_TABLE) >= 8
    for name, _ in EXAMPLES_TABLE:
        assert (EXAMPLES / f"{name}.out").is_file(), name


@pytest.mark.parametrize("name,arguments", EXAMPLES_TABLE, ids=[n for n, _ in EXAMPLES_TABLE])
def test_run_returns_the_report_byte_for_byte(name, arguments, program):
    result = tarnlib.run(arguments)
    assert result.status == 0
    assert result.report == (EXAMPLES / f"{name}.out").read_text()
    assert result == run_program(program, arguments)


def staged_calculation(arguments):
    """The example's command line as load / fragment / calculate calls; returns
    the result and the report flags."""
    paths, frags, names, charges = [], [], [], []
    load_options, fragment_options, calculate_options, report_options = {}, {}, {}, {}
    words = list(arguments)
    while words:
        word = words.pop(0)
        if word == "--frag":
            name, _, selection = words.pop(0).rpartition("=")
            frags.append(selection)
            names.append(name or None)
            charge = None
            if words and re.fullmatch(r"[+-]?\d+", words[0]):
                charge = int(words.pop(0))
            charges.append(charge)
        elif word == "--guess-eem-connectivity":
            fragment_options["guess_eem_connectivity"] = True
        elif word == "--type-property":
            load_options["type_property"] = words.pop(0)
        elif word == "--lj-table":
            calculate_options.setdefault("lj_table", []).append(words.pop(0))
        elif word == "--base-types":
            calculate_options["base_types"] = words.pop(0)
        elif word == "--assign":
            calculate_options["assign"] = words.pop(0)
        elif word == "--atoms":
            report_options["atoms"] = True
        elif word == "--show-types":
            report_options["show_types"] = True
        elif word.startswith("-"):
            raise AssertionError(f"option {word} has no translation in this test")
        else:
            paths.append(word)
    system = tarnlib.load(paths, **load_options)
    if frags:
        fragment_options.update(names=names, charges=charges)
    fragments = tarnlib.fragment(system, frags or None, **fragment_options)
    return tarnlib.calculate(system, fragments, **calculate_options), report_options


def report_pair_rows(report):
    """{(id A, id B): [five printed numbers]} of the fragment-pair table."""
    table = report.split("Fragment-pair energies:\n", 1)[1].split("Total over", 1)[0]
    rows = {}
    for line in table.splitlines()[1:]:
        fields = line.split()
        rows[(int(fields[0]), int(fields[1]))] = fields[2:]
    return rows


@pytest.mark.parametrize("name,arguments", EXAMPLES_TABLE, ids=[n for n, _ in EXAMPLES_TABLE])
def test_staged_api_gives_the_reported_numbers(name, arguments):
    expected = (EXAMPLES / f"{name}.out").read_text()
    result, report_options = staged_calculation(arguments)
    assert result.report(**report_options) == expected

    rows = report_pair_rows(expected)
    ids = result.fragment_ids
    pairs = result.fragment_pairs
    assert pairs.shape == (len(ids), len(ids), 3)
    assert len(rows) == len(ids) * (len(ids) - 1) // 2
    for a in range(len(ids)):
        for b in range(a + 1, len(ids)):
            elec, rep, disp = pairs[a, b]
            printed = [f"{v:.6f}" for v in (elec, rep, disp, rep + disp, elec + rep + disp)]
            assert printed == rows[(ids[a], ids[b])], (a, b)

    totals = result.totals
    total_line = re.search(r"Elec=(\S+)\s+Rep=(\S+)\s+Disp=(\S+)\s+vdW=(\S+)\s+Total=(\S+)",
                           expected).groups()
    keys = ("electrostatic", "repulsion", "dispersion", "vdw", "total")
    assert [f"{totals[k]:.6f}" for k in keys] == list(total_line)
