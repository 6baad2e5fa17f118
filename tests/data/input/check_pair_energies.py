#!/usr/bin/env python3
"""Recomputes the fragment-pair energies of the molecule-file transcripts
(tests/apps/tarneda/transcripts/molecule_inputs.txt) from the formulas alone.

It reads the fixture files next to it with its own small parsers, solves the
EEM equations by plain Gaussian elimination, and evaluates the pair sums:
Coulomb with 0.529177210903 A per bohr and 2625.5 kJ/mol per hartree, and the
Rmin form of the 12-6 potential, eps*((R/r)^12 - 2 (R/r)^6) with
eps = sqrt(eps_i eps_j) * 4.184, R = sqrt(x_i x_j) for UFF x values (element
mode) and R = Rmin/2_i + Rmin/2_j for GAFF values (typed mode).

Run it with python3 (standard library only); it prints every recomputed
number and exits with status 1 when one differs from the transcript by more
than 1e-6 kJ/mol (charges: 1e-6 e, the report's precision).
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BOHR = 0.529177210903
HARTREE = 2625.5
KCAL = 4.184
TOLERANCE = 1e-6

# UFF nonbond x (A) and D (kcal/mol) by element.
UFF = {"H": (2.886, 0.044), "C": (3.851, 0.105), "O": (3.5, 0.06)}
# GAFF 1.81 Rmin/2 (A) and epsilon (kcal/mol) of the types the typer gives.
GAFF = {"c3": (1.908, 0.1094), "oh": (1.721, 0.2104), "h1": (1.387, 0.0157),
        "ho": (0.0, 0.0), "ow": (1.7683, 0.152)}
# EEM 2009 B3LYP/6-31G* MK set: (element, highest bond order) -> (A, B); kappa.
EEM = {("C", 1): (2.482, 0.464), ("C", 2): (2.464, 0.392), ("H", 1): (2.385, 0.737),
       ("O", 1): (2.825, 0.844), ("O", 2): (2.789, 0.834)}
KAPPA = 0.302


def read_mol2(path):
    """Atoms (element, x, y, z, charge) and bonds (i, j, order) of the first record."""
    atoms, bonds, section = [], [], None
    with open(path) as f:
        for line in f:
            text = line.strip()
            if text.startswith("@<TRIPOS>"):
                section = text[9:]
                continue
            if not text:
                continue
            words = text.split()
            if section == "ATOM":
                element = words[5].split(".")[0]
                atoms.append((element, float(words[2]), float(words[3]), float(words[4]),
                              float(words[8])))
            elif section == "BOND":
                bonds.append((int(words[1]) - 1, int(words[2]) - 1, int(words[3])))
    return atoms, bonds


def read_sdf_record(path, record):
    """Atoms (element, x, y, z, None) and bonds of one 1-based SD record."""
    with open(path) as f:
        records = f.read().split("$$$$\n")
    lines = records[record - 1].splitlines()
    natoms, nbonds = int(lines[3][0:3]), int(lines[3][3:6])
    atoms = []
    for line in lines[4:4 + natoms]:
        words = line.split()
        atoms.append((words[3], float(words[0]), float(words[1]), float(words[2]), None))
    bonds = []
    for line in lines[4 + natoms:4 + natoms + nbonds]:
        bonds.append((int(line[0:3]) - 1, int(line[3:6]) - 1, int(line[6:9])))
    return atoms, bonds


def distance(a, b):
    return math.sqrt((a[1] - b[1]) ** 2 + (a[2] - b[2]) ** 2 + (a[3] - b[3]) ** 2)


def solve(matrix, rhs):
    """Gaussian elimination with partial pivoting."""
    n = len(rhs)
    m = [row[:] + [rhs[i]] for i, row in enumerate(matrix)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(m[r][col]))
        m[col], m[pivot] = m[pivot], m[col]
        for r in range(col + 1, n):
            factor = m[r][col] / m[col][col]
            for c in range(col, n + 1):
                m[r][c] -= factor * m[col][c]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (m[r][n] - sum(m[r][c] * x[c] for c in range(r + 1, n))) / m[r][r]
    return x


def eem_charges(atoms, bonds, group, total):
    """EEM charges of the atoms in `group` (0-based) for the given total charge."""
    order = {i: 0 for i in group}
    for i, j, bond_order in bonds:
        if i in order and j in order:
            order[i] = max(order[i], bond_order)
            order[j] = max(order[j], bond_order)
    n = len(group)
    matrix = [[0.0] * (n + 1) for _ in range(n + 1)]
    rhs = [0.0] * (n + 1)
    for a, i in enumerate(group):
        electronegativity, hardness = EEM[(atoms[i][0], order[i])]
        matrix[a][a] = hardness
        matrix[a][n] = matrix[n][a] = 1.0
        rhs[a] = -electronegativity
        for b, j in enumerate(group):
            if a != b:
                matrix[a][b] = KAPPA / distance(atoms[i], atoms[j])
    rhs[n] = total
    return solve(matrix, rhs)[:n]


def pair_energies(atoms, charges, lj, groups, additive):
    """Electrostatic, repulsion and dispersion between the two groups."""
    elec = rep = disp = 0.0
    for i in groups[0]:
        for j in groups[1]:
            r = distance(atoms[i], atoms[j])
            elec += charges[i] * charges[j] / (r / BOHR) * HARTREE
            (di, ei), (dj, ej) = lj[i], lj[j]
            big_r = di + dj if additive else math.sqrt(di * dj)
            eps = math.sqrt(ei * ej) * KCAL
            t = (big_r / r) ** 6
            rep += eps * t * t
            disp += -2.0 * eps * t
    return elec, rep, disp


failures = 0


def check(label, got, expected):
    global failures
    ok = abs(got - expected) <= TOLERANCE
    failures += 0 if ok else 1
    print(f"{label:40s} {got:16.9f} {expected:16.6f} {'ok' if ok else 'MISMATCH'}")


def check_energies(case, energies, expected):
    for name, got, want in zip(("electrostatic", "repulsion", "dispersion"), energies, expected):
        check(f"{case} {name}", got, want)


complex_atoms, complex_bonds = read_mol2(os.path.join(HERE, "methanol_water.mol2"))
methanol, water = list(range(0, 6)), list(range(6, 9))
uff = [UFF[a[0]] for a in complex_atoms]

# mol2_complex_fragmented_by_bond_table and two_mol2_inputs_one_fragment_each.
input_charges = [a[4] for a in complex_atoms]
check_energies("mol2 input charges", pair_energies(complex_atoms, input_charges, uff,
                                                   (methanol, water), False),
               (-5.959474, 115.505936, -15.288106))

# mol2_complex_eem_fragments: both fragments with net charge 0.
eem = [0.0] * 9
for group in (methanol, water):
    for i, q in zip(group, eem_charges(complex_atoms, complex_bonds, group, 0)):
        eem[i] = q
for i, want in enumerate([-0.165476, -0.592279, 0.162062, 0.145416, 0.145416, 0.304860,
                          -0.648326, 0.324163, 0.324163]):
    check(f"mol2 EEM charge of atom {i + 1}", eem[i], want)
check_energies("mol2 EEM charges", pair_energies(complex_atoms, eem, uff, (methanol, water), False),
               (-11.860451, 115.505936, -15.288106))

# mol2_complex_gaff_types: the types the report lists, Rmin/2 additive.
gaff_types = ["c3", "oh", "h1", "h1", "h1", "ho", "ow", "ho", "ho"]
check_energies("mol2 GAFF types", pair_energies(complex_atoms, input_charges,
                                                [GAFF[t] for t in gaff_types],
                                                (methanol, water), True),
               (-5.959474, 9.442572, -6.790643))

# sdf_second_record_eem_fragments: record 2, formaldehyde 1-4 and water 5-7.
sdf_atoms, sdf_bonds = read_sdf_record(
    os.path.join(HERE, "methane_then_formaldehyde_water.sdf"), 2)
formaldehyde, water2 = list(range(0, 4)), list(range(4, 7))
sdf_eem = [0.0] * 7
for group in (formaldehyde, water2):
    for i, q in zip(group, eem_charges(sdf_atoms, sdf_bonds, group, 0)):
        sdf_eem[i] = q
for i, want in enumerate([0.159994, -0.455414, 0.147710, 0.147710, -0.641889, 0.320944,
                          0.320944]):
    check(f"sdf EEM charge of atom {i + 1}", sdf_eem[i], want)
check_energies("sdf EEM charges", pair_energies(sdf_atoms, sdf_eem,
                                                [UFF[a[0]] for a in sdf_atoms],
                                                (formaldehyde, water2), False),
               (-16.731479, 125.419013, -14.972712))

sys.exit(1 if failures else 0)
