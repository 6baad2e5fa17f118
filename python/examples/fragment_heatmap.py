#!/usr/bin/python3
"""Fragment-pair energies of a complex as a heat map, per-atom energies as
extended-XYZ columns.

Runs the decomposition with tarnlib, saves the matrix of fragment-pair
interaction energies (total, or one component) as a PNG, and writes every
atom's share of the energy (kJ/mol) as extended-XYZ columns that ASE reads
(ase.io.read(...).arrays["eda_total"]) and that structure viewers can colour
atoms by.

From the repository root, after building with -DTARN_PYTHON=ON:

    PYTHONPATH=build/python /usr/bin/python3 python/examples/fragment_heatmap.py

reads the cyclic water hexamer with its TIP3P types and writes
water_hexamer_pairs.png and water_hexamer_atoms.extxyz. Another input:

    ... fragment_heatmap.py examples/methanol_water.chg --base-types gaff --frag 1-6 --frag 7-9
"""

import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import tarnlib  # noqa: E402

HEXAMER = "examples/water_hexamer.extxyz"
TIP3P_TABLE = "examples/tip3p_atomtypes.itp"


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input", nargs="?", help="structure file (default: the water hexamer)")
    parser.add_argument("--frag", action="append", help="fragment selection, as --frag of tarneda")
    parser.add_argument("--type-property", help="per-atom type column of an extended XYZ file")
    parser.add_argument("--lj-table", action="append", help="Lennard-Jones table file")
    parser.add_argument("--base-types", help="built-in typing: gaff, amber or uff")
    parser.add_argument("--component", default="total",
                        choices=["total", "electrostatic", "repulsion", "dispersion", "vdw"],
                        help="energy shown in the heat map (default: total)")
    parser.add_argument("--output", help="output prefix (default: the input's base name)")
    args = parser.parse_args(argv)
    if args.input is None:
        args.input = HEXAMER
        args.type_property = args.type_property or "type"
        args.lj_table = args.lj_table or [TIP3P_TABLE]
    if args.output is None:
        args.output = os.path.splitext(os.path.basename(args.input))[0]
    return args


def component_matrix(result, component):
    """n x n matrix of one energy of every fragment pair (kJ/mol)."""
    pairs = result.fragment_pairs  # n x n x (electrostatic, repulsion, dispersion)
    if component == "total":
        return pairs.sum(axis=2)
    if component == "vdw":
        return pairs[:, :, 1] + pairs[:, :, 2]
    return pairs[:, :, tarnlib.COMPONENTS.index(component)]


def save_heatmap(matrix, labels, component, path):
    """Diverging colours centred on zero: attraction blue, repulsion red."""
    n = len(labels)
    limit = float(np.abs(matrix).max()) or 1.0
    figure, axes = plt.subplots(figsize=(1.2 + 0.9 * n, 0.8 + 0.8 * n), dpi=100)
    image = axes.imshow(matrix, cmap="RdBu_r", vmin=-limit, vmax=limit)
    axes.set_xticks(range(n), labels=labels, rotation=45, ha="right")
    axes.set_yticks(range(n), labels=labels)
    for a in range(n):
        for b in range(n):
            if a != b:
                dark = abs(matrix[a, b]) > 0.6 * limit
                axes.text(b, a, f"{matrix[a, b]:.1f}", ha="center", va="center", fontsize=8,
                          color="white" if dark else "black")
    figure.colorbar(image, ax=axes, label=f"{component} interaction energy (kJ/mol)")
    axes.set_title(f"Fragment-pair {component} energy")
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


def write_atom_energies(system, result, path):
    """Extended XYZ with the per-atom shares of each energy and the fragment."""
    contributions = result.atom_contributions  # N x 3, kJ/mol
    total = contributions.sum(axis=1)
    fragment = np.empty(len(system), dtype=int)
    for index, atoms in enumerate(result.fragment_atoms):
        fragment[atoms] = index + 1
    columns = ("species:S:1:pos:R:3:charge:R:1:fragment:I:1:eda_electrostatic:R:1:"
               "eda_repulsion:R:1:eda_dispersion:R:1:eda_total:R:1")
    with open(path, "w", encoding="utf-8") as out:
        out.write(f"{len(system)}\n")
        out.write(f'Properties={columns} comment="per-atom EDA-FF energies, kJ/mol"\n')
        for i, element in enumerate(system.elements):
            x, y, z = system.positions[i]
            elec, rep, disp = contributions[i]
            out.write(f"{element:<2} {x:12.6f} {y:12.6f} {z:12.6f} {result.charges[i]:10.6f} "
                      f"{fragment[i]:3d} {elec:14.6f} {rep:14.6f} {disp:14.6f} {total[i]:14.6f}\n")


def main(argv):
    args = parse_arguments(argv)
    system = tarnlib.load(args.input, type_property=args.type_property)
    fragments = tarnlib.fragment(system, args.frag)
    result = tarnlib.calculate(system, fragments, lj_table=args.lj_table,
                               base_types=args.base_types)
    png = args.output + "_pairs.png"
    extxyz = args.output + "_atoms.extxyz"
    save_heatmap(component_matrix(result, args.component), result.labels, args.component, png)
    write_atom_energies(system, result, extxyz)
    totals = result.totals
    print(f"{len(result)} fragments, total {totals['total']:.6f} kJ/mol "
          f"(electrostatic {totals['electrostatic']:.6f}, vdW {totals['vdw']:.6f})")
    print(f"wrote {png} and {extxyz}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except tarnlib.Error as error:
        print(f"fragment_heatmap: {error}", file=sys.stderr)
        sys.exit(error.status)
