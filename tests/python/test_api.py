"""The staged API: what load, fragment and calculate return, and how the
arrays share the calculation's memory."""

import gc
import math
import threading

import numpy as np
import pytest

import tarnlib
from conftest import EXAMPLES

WATER_DIMER = "examples/water_dimer.xyz"
TYPED_DIMER = "examples/water_dimer_typed.extxyz"
TIP3P = "examples/tip3p_atomtypes.itp"


def test_load_exposes_atoms_charges_and_summaries():
    system = tarnlib.load(WATER_DIMER)
    assert len(system) == 6
    assert system.elements == ["O", "H", "H", "O", "H", "H"]
    assert system.positions.shape == (6, 3) and system.positions.dtype == np.float64
    lines = (EXAMPLES / "water_dimer.xyz").read_text().splitlines()[2:8]
    expected = np.array([[float(v) for v in line.split()[1:4]] for line in lines])
    np.testing.assert_array_equal(system.positions, expected)
    np.testing.assert_array_equal(system.charges, [-0.834, 0.417, 0.417, -0.834, 0.417, 0.417])
    assert system.bonds.shape == (0, 2)
    assert system.topology_source == "none"
    (summary,) = system.summaries
    assert (summary.path, summary.format, summary.atom_count, summary.charged_atom_count) == (
        WATER_DIMER, "XYZ", 6, 6)


def test_load_marks_absent_charges_and_reads_bond_tables_and_types():
    acetate = tarnlib.load("examples/acetate_water.xyz")
    assert np.isnan(acetate.charges).all()

    gjf = tarnlib.load("examples/methanol_water.gjf")
    assert gjf.topology_source == "input bond table"
    bonds = gjf.bonds
    assert bonds.dtype == np.int64 and bonds.shape[1] == 2 and len(bonds) == 7
    assert bonds.min() >= 0 and bonds.max() < len(gjf)
    assert len(gjf.bond_orders) == len(bonds)

    typed = tarnlib.load(TYPED_DIMER, type_property="type")
    assert typed.atom_types == ["OW", "HW", "HW", "OW", "HW", "HW"]
    assert tarnlib.load(TYPED_DIMER, 1, "charge", "type").atom_types == typed.atom_types


def test_load_of_several_files_gives_one_fragment_per_file(tmp_path):
    lines = (EXAMPLES / "water_dimer.xyz").read_text().splitlines()
    first, second = tmp_path / "first.xyz", tmp_path / "second.xyz"
    first.write_text("\n".join(["3", lines[1]] + lines[2:5]) + "\n")
    second.write_text("\n".join(["3", lines[1]] + lines[5:8]) + "\n")
    system = tarnlib.load([first, str(second)])
    assert [s.atom_offset for s in system.summaries] == [0, 3]
    fragments = tarnlib.fragment(system)
    assert fragments.labels == ["first.xyz", "second.xyz"]
    whole = tarnlib.calculate(tarnlib.load(WATER_DIMER))
    np.testing.assert_allclose(tarnlib.calculate(system).fragment_pairs, whole.fragment_pairs,
                               rtol=1e-12)


@pytest.mark.parametrize("fragments,names,labels", [
    (["1-3", "4-6"], None, ["Fragment 1", "Fragment 2"]),
    (["a=1-3", "b = 4,5,6"], None, ["a", "b"]),
    ([[0, 1, 2], np.array([3, 4, 5])], None, ["Fragment 1", "Fragment 2"]),
    ([[2, 0, 1], "4-6"], ["left", None], ["left", "Fragment 2"]),
])
def test_fragment_selections_text_and_index_lists(fragments, names, labels):
    system = tarnlib.load(WATER_DIMER)
    split = tarnlib.fragment(system, fragments, names=names)
    assert split.labels == labels
    assert [list(a) for a in split.atoms] == [[0, 1, 2], [3, 4, 5]]
    assert split.charges == [None, None]


def test_calculate_takes_selections_in_place_of_fragments():
    system = tarnlib.load(WATER_DIMER)
    direct = tarnlib.calculate(system, ["w1=1-3", [3, 4, 5]])
    assert direct.labels == ["w1", "Fragment 2"]
    staged = tarnlib.calculate(system, tarnlib.fragment(system, ["w1=1-3", "4-6"]))
    np.testing.assert_array_equal(direct.fragment_pairs, staged.fragment_pairs)
    with pytest.raises(tarnlib.Error):
        tarnlib.calculate(system, ["1-3", "3-6"])


def test_fragment_by_distance_with_pinned_atoms_and_by_bond_table():
    system = tarnlib.load("examples/methanol_water.chg")
    pinned = tarnlib.fragment(system, autofrag=True, prefrag={9: [6, 7, 8]})
    assert pinned.ids == [1, 9]
    assert [list(a) for a in pinned.atoms] == [[0, 1, 2, 3, 4, 5], [6, 7, 8]]
    assert tarnlib.fragment(system, prefrag=["9:7-9"]).ids == [1, 9]
    split = tarnlib.fragment(system, autofrag=True, prefrag={5: "1-2"})
    assert len(split) == 6 and list(split.atoms[4]) == [0, 1]
    gjf = tarnlib.fragment(tarnlib.load("examples/methanol_water.gjf"))
    assert [len(a) for a in gjf.atoms] == [6, 3]
    assert gjf.topology_source == "input bond table"


def test_guessed_connectivity_is_a_diagnostic_with_the_program_line():
    system = tarnlib.load("examples/acetate_water.xyz")
    fragments = tarnlib.fragment(system, ["1-7", "8-10"], names=["acetate", "water"],
                                 charges=[-1, 0], guess_eem_connectivity=True)
    assert fragments.topology_source == "distance-inferred single bonds"
    assert system.topology_source == "none"  # the loaded system is left as it was
    (warning,) = fragments.diagnostics
    assert warning.severity == "warning"
    run = tarnlib.run(["examples/acetate_water.xyz", "--guess-eem-connectivity",
                       "--frag", "acetate=1-7", "-1", "--frag", "water=8-10", "0"])
    assert run.error == str(warning) + "\n"
    result = tarnlib.calculate(system, fragments)
    assert [s["source"] for s in result.charge_sources] == ["EEM", "EEM"]
    assert math.isclose(result.charges[:7].sum(), -1.0, abs_tol=1e-9)
    assert [str(d) for d in result.diagnostics] == [str(warning)]


def test_calculation_choices_match_the_command_line():
    system = tarnlib.load(TYPED_DIMER, type_property="type")
    result = tarnlib.calculate(system, lj_table=TIP3P, electrostatic="1/r2", pairs=True)
    run = tarnlib.run([TYPED_DIMER, "--type-property", "type", "--lj-table", TIP3P,
                       "--electrostatic", "1/r2", "--pairs", "--atoms", "--show-types"])
    assert run.status == 0
    assert result.report(atoms=True, show_types=True) == run.report
    assert result.electrostatic_model == "1/r^2"
    assert result.types == ["OW", "HW", "HW", "OW", "HW", "HW"]
    assert result.type_sources == ["explicit"] * 6


def test_arrays_are_consistent_read_only_views():
    system = tarnlib.load(WATER_DIMER)
    result = tarnlib.calculate(system, pairs=True)
    pairs = result.fragment_pairs
    atoms = result.atom_contributions
    table = result.pairs
    assert pairs.shape == (2, 2, 3) and atoms.shape == (6, 3) and len(table) == 9
    for array in (pairs, atoms, table, result.charges):
        assert not array.flags.writeable
        with pytest.raises(ValueError):
            array[0] = 0
    # Each access is a view of the same buffer, not a copy.
    assert np.shares_memory(result.fragment_pairs, pairs)
    assert np.shares_memory(result.atom_contributions, atoms)
    np.testing.assert_array_equal(pairs[0, 1], pairs[1, 0])
    np.testing.assert_array_equal(pairs[0, 0], [0, 0, 0])
    total = [result.totals[k] for k in tarnlib.COMPONENTS]
    np.testing.assert_allclose(pairs[0, 1], total, rtol=1e-12)
    np.testing.assert_allclose(atoms.sum(axis=0), total, rtol=1e-12)
    summed = [table[k].sum() for k in tarnlib.COMPONENTS]
    np.testing.assert_allclose(summed, total, rtol=1e-12)
    assert (table["atom_i"] < 3).all() and (table["atom_j"] >= 3).all()
    assert (table["fragment_i"] == 0).all() and (table["fragment_j"] == 1).all()
    assert tarnlib.calculate(system).pairs is None


def test_arrays_outlive_the_result_object():
    result = tarnlib.calculate(tarnlib.load(WATER_DIMER))
    pairs, atoms, expected = result.fragment_pairs, result.atom_contributions, result.totals
    del result
    gc.collect()
    assert math.isclose(pairs[0, 1, 0], expected["electrostatic"], rel_tol=1e-12)
    assert math.isclose(atoms[:, 1].sum(), expected["repulsion"], rel_tol=1e-12)


def water_box(path, molecules):
    """A cubic lattice of identical waters 3.1 angstrom apart."""
    side = math.ceil(molecules ** (1 / 3))
    lines = [str(3 * molecules), "Properties=species:S:1:pos:R:3:charge:R:1"]
    for n in range(molecules):
        x, y, z = 3.1 * (n % side), 3.1 * (n // side % side), 3.1 * (n // side // side)
        lines += [f"O {x:.4f} {y:.4f} {z:.4f} -0.834",
                  f"H {x + 0.9572:.4f} {y:.4f} {z:.4f} 0.417",
                  f"H {x - 0.24:.4f} {y + 0.9266:.4f} {z:.4f} 0.417"]
    path.write_text("\n".join(lines) + "\n")


def test_calculation_releases_the_interpreter_lock(tmp_path):
    box = tmp_path / "box.xyz"
    water_box(box, 6000)
    system = tarnlib.load(box)
    half = 3 * 3000
    fragments = tarnlib.fragment(system, [range(half), range(half, len(system))])
    ticks = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        before = ticks[0]
        results = [tarnlib.calculate(system, fragments) for _ in range(3)]
        during = ticks[0] - before
    finally:
        stop.set()
        counter.join()
    # Holding the lock through the calculation would leave the counter a
    # handful of ticks at most.
    assert during > 1000
    for other in results[1:]:
        np.testing.assert_array_equal(other.fragment_pairs, results[0].fragment_pairs)


def test_concurrent_calculations_agree():
    system = tarnlib.load(TYPED_DIMER, type_property="type")
    expected = tarnlib.calculate(system, lj_table=TIP3P).report()
    reports = [None] * 4

    def work(k):
        reports[k] = tarnlib.calculate(system, lj_table=TIP3P).report()

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert reports == [expected] * 4


def test_concurrent_runs_keep_their_own_texts():
    commands = [
        ["examples/water_dimer.xyz"],
        ["examples/acetate_water.xyz", "--guess-eem-connectivity", "--frag", "acetate=1-7", "-1",
         "--frag", "water=8-10", "0"],
        ["examples/water_dimer.xyz", "--bogus"],
    ]
    expected = [tarnlib.run(command) for command in commands]
    assert expected[1].error and expected[2].status == 2
    results = [[] for _ in commands]

    def work(k):
        for _ in range(10):
            results[k].append(tarnlib.run(commands[k]))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(commands))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for k, runs in enumerate(results):
        assert runs == [expected[k]] * 10
