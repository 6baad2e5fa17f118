"""python/examples/fragment_heatmap.py writes the heat map and the per-atom
extended XYZ that ASE reads back."""

import subprocess
import sys

import numpy as np
import pytest

import tarnlib
from conftest import ROOT

SCRIPT = ROOT / "python" / "examples" / "fragment_heatmap.py"


def test_script_writes_heat_map_and_atom_energies(tmp_path):
    prefix = tmp_path / "hexamer"
    done = subprocess.run([sys.executable, str(SCRIPT), "--output", str(prefix)], cwd=ROOT,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert "6 fragments, total -188.937794 kJ/mol" in done.stdout

    image = pytest.importorskip("matplotlib.image").imread(str(prefix) + "_pairs.png")
    assert image.ndim == 3 and image.shape[0] > 300 and image.shape[1] > 300
    rgb = (image[:, :, :3] * 255).round().astype(int).reshape(-1, 3)
    # The six hydrogen-bonded neighbour pairs (-26.9 kJ/mol, the largest
    # magnitude) take the darkest blue of the colour map.
    darkest_blue = np.array([5, 48, 97])
    assert (np.abs(rgb - darkest_blue).max(axis=1) <= 2).sum() > 1000

    ase_io = pytest.importorskip("ase.io")
    atoms = ase_io.read(str(prefix) + "_atoms.extxyz")
    system = tarnlib.load("examples/water_hexamer.extxyz", type_property="type")
    result = tarnlib.calculate(system, lj_table="examples/tip3p_atomtypes.itp")
    assert atoms.get_chemical_symbols() == system.elements
    np.testing.assert_allclose(atoms.positions, system.positions, atol=1e-6)
    np.testing.assert_array_equal(atoms.arrays["fragment"], np.repeat(np.arange(1, 7), 3))
    for k, name in enumerate(tarnlib.COMPONENTS):
        np.testing.assert_allclose(atoms.arrays["eda_" + name],
                                   result.atom_contributions[:, k], atol=5e-7)
    assert abs(atoms.arrays["eda_total"].sum() - result.totals["total"]) < 18 * 5e-7


def test_script_reports_a_bad_input_like_the_program(tmp_path):
    done = subprocess.run([sys.executable, str(SCRIPT), "missing.xyz", "--output",
                           str(tmp_path / "x")], cwd=ROOT, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 2
    expected = tarnlib.run(["missing.xyz"]).error.splitlines()[0].replace("tarneda:", "", 1)
    assert done.stderr == "fragment_heatmap:" + expected + "\n"
