#!/usr/bin/python3
"""EDA-FF interaction energies between fragments, written with NumPy.

The reference for bench/whole_run.py: reads an extended-XYZ file with
species, positions and a per-atom charge column, gives every atom its UFF
element parameters (x in angstrom, D in kcal/mol, mixed geometrically), and
prints the energy totals over all fragment pairs in kJ/mol with the same
formulas as tarneda in element mode:

    r      = |p_i - p_j|                      (angstrom)
    E_elec = q_i q_j / (r / 0.529177210903) * 2625.5
    R      = sqrt(x_i x_j),  eps = sqrt(D_i D_j) * 4.184
    t      = (R / r)^6,  E_rep = eps t^2,  E_disp = -2 eps t

Fragments are given as in tarneda: --frag 1-1500 --frag 1501-3000 (1-based,
runs joined by commas). Only pairs of atoms in different fragments count.
The cross-fragment block is evaluated in slabs of rows so that memory stays
bounded for large inputs.

Output, one line:
Total over unique fragment pairs:  Elec=...  Rep=...  Disp=...  vdW=...  Total=...
"""

import argparse
import sys

import numpy as np

ANGSTROM_PER_BOHR = 0.529177210903
KJ_PER_MOL_PER_HARTREE = 2625.5
KJ_PER_KCAL = 4.184

# UFF element parameters: x (angstrom) and D (kcal/mol).
UFF_ELEMENT = {
    "H": (2.886, 0.044),
    "C": (3.851, 0.105),
    "N": (3.66, 0.069),
    "O": (3.5, 0.06),
    "Na": (2.983, 0.03),
}

SLAB_ELEMENTS = 8_000_000  # pair entries per slab (a few arrays of this size)


def read_extended_xyz(path):
    """Species, positions (n x 3) and charges of the first frame. The charge
    is the fifth column, as in files whose comment line declares
    Properties=species:S:1:pos:R:3:charge:R:1."""
    with open(path, "r", encoding="ascii") as handle:
        count = int(handle.readline())
        handle.readline()
        species = []
        table = np.empty((count, 4))
        for k in range(count):
            fields = handle.readline().split()
            species.append(fields[0])
            table[k] = [float(v) for v in fields[1:5]]
    return species, table[:, :3].copy(), table[:, 3].copy()


def parse_selection(text, atom_count):
    atoms = []
    for part in text.split(","):
        if "-" in part:
            first, last = (int(v) for v in part.split("-"))
        else:
            first = last = int(part)
        if not 1 <= first <= last <= atom_count:
            raise SystemExit(f"eda_numpy: bad selection '{text}'")
        atoms.extend(range(first - 1, last))
    return np.array(atoms, dtype=np.int64)


def cross_block(pos, charge, x, d, rows, cols):
    """Energy sums (elec, rep, disp) over all pairs of rows x cols."""
    total = np.zeros(3)
    step = max(1, SLAB_ELEMENTS // max(1, len(cols)))
    pc, qc, xc, dc = pos[cols], charge[cols], x[cols], d[cols]
    for start in range(0, len(rows), step):
        r_idx = rows[start:start + step]
        diff = pos[r_idx][:, None, :] - pc[None, :, :]
        r = np.sqrt(np.einsum("ijk,ijk->ij", diff, diff))
        if not np.all(np.isfinite(r)) or np.any(r <= np.finfo(float).eps):
            raise SystemExit("eda_numpy: zero or invalid separation")
        elec = (charge[r_idx][:, None] * qc[None, :]) / (r / ANGSTROM_PER_BOHR)
        big_r = np.sqrt(x[r_idx][:, None] * xc[None, :])
        eps = np.sqrt(d[r_idx][:, None] * dc[None, :]) * KJ_PER_KCAL
        t = (big_r / r) ** 6
        total += [elec.sum() * KJ_PER_MOL_PER_HARTREE, (eps * t * t).sum(),
                  (-2.0 * eps * t).sum()]
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input")
    parser.add_argument("--frag", action="append", required=True,
                        help="1-based atom selection of one fragment")
    args = parser.parse_args()

    species, pos, charge = read_extended_xyz(args.input)
    try:
        params = np.array([UFF_ELEMENT[s] for s in species])
    except KeyError as error:
        raise SystemExit(f"eda_numpy: no UFF parameters for element {error}")
    x, d = params[:, 0].copy(), params[:, 1].copy()
    fragments = [parse_selection(text, len(species)) for text in args.frag]
    if len(fragments) < 2:
        raise SystemExit("eda_numpy: at least two fragments are needed")

    total = np.zeros(3)
    for a in range(len(fragments)):
        for b in range(a + 1, len(fragments)):
            total += cross_block(pos, charge, x, d, fragments[a], fragments[b])
    elec, rep, disp = total
    sys.stdout.write(
        f"Total over unique fragment pairs:  Elec={elec:.6f}  Rep={rep:.6f}"
        f"  Disp={disp:.6f}  vdW={rep + disp:.6f}  Total={elec + rep + disp:.6f}\n")


if __name__ == "__main__":
    main()
