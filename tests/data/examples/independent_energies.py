#!/usr/bin/env python3
"""Recomputes the fragment-pair energies of the shipped examples from their input files.

Independent of tarneda's code: its own small readers, its own atom typing of
methanol and water, its own EEM solve for the acetate-water example (charges of
each fragment from A_i + B_i q_i + kappa sum_j q_j / r_ij equal for all atoms and
the requested total), and the pair formulas written out:

  E_elec = q_i q_j / (r / 0.529177210903) * 2625.5             (r in angstrom)
  eps    = sqrt(eps_i eps_j) * 4.184                           (kcal/mol -> kJ/mol)
  R      = sqrt(x_i x_j)  (element mode, UFF x)   or   Rmin/2_i + Rmin/2_j  (typed mode)
  E_rep  = eps (R/r)^12,   E_disp = -2 eps (R/r)^6

Run from the repository root: python3 tests/data/examples/independent_energies.py
It prints one line per example: name, electrostatic, repulsion, dispersion (kJ/mol).
"""
import math
import os

BOHR = 0.529177210903
HARTREE_KJ = 2625.5
KCAL_KJ = 4.184

# UFF nonbond x (angstrom) and D (kcal/mol) of the elements used here.
UFF = {"H": (2.886, 0.044), "C": (3.851, 0.105), "O": (3.5, 0.06)}

# GAFF 1.81 nonbond Rmin/2 (angstrom) and epsilon (kcal/mol) of the types used here.
GAFF = {"c3": (1.908, 0.1094), "h1": (1.387, 0.0157), "oh": (1.721, 0.2104),
        "ho": (0.0, 0.0), "ow": (1.7683, 0.152)}


# EEM electronegativity A and hardness B of single-bonded C, O and H (all bonds
# guessed from distances are single), and the interaction scale kappa.
EEM_SINGLE_BOND = {"C": (2.482, 0.464), "O": (2.825, 0.844), "H": (2.385, 0.737)}
EEM_KAPPA = 0.302


def eem_charges(atoms, total):
    """Solves A_i + B_i q_i + kappa sum_j q_j / r_ij = chi, sum q = total by Gaussian elimination."""
    n = len(atoms)
    m = [[0.0] * (n + 2) for _ in range(n + 1)]
    for i, atom in enumerate(atoms):
        a, b = EEM_SINGLE_BOND[atom["el"]]
        m[i][i] = b
        for j in range(n):
            if j != i:
                m[i][j] = EEM_KAPPA / math.dist(atom["pos"], atoms[j]["pos"])
        m[i][n] = -1.0  # unknown n is chi
        m[i][n + 1] = -a
        m[n][i] = 1.0
    m[n][n + 1] = total
    for col in range(n + 1):
        pivot = max(range(col, n + 1), key=lambda row: abs(m[row][col]))
        m[col], m[pivot] = m[pivot], m[col]
        for row in range(n + 1):
            if row != col:
                factor = m[row][col] / m[col][col]
                m[row] = [x - factor * y for x, y in zip(m[row], m[col])]
    return [m[i][n + 1] / m[i][i] for i in range(n)]


def read_xyz(path):
    lines = open(path).read().splitlines()
    count = int(lines[0])
    return [{"el": f[0], "pos": [float(v) for v in f[1:4]], "q": None, "type": None}
            for f in (line.split() for line in lines[2:2 + count])]


def read_extxyz(path):
    """Element, position, charge and (when present) the 'type' column."""
    lines = open(path).read().splitlines()
    count = int(lines[0])
    has_type = "type:S:1" in lines[1]
    atoms = []
    for line in lines[2:2 + count]:
        f = line.split()
        atoms.append({"el": f[0], "pos": [float(v) for v in f[1:4]], "q": float(f[4]),
                      "type": f[5] if has_type else None})
    return atoms


def read_chg(path):
    atoms = []
    for line in open(path).read().splitlines():
        f = line.split()
        if not f or f[0].startswith("#"):
            continue
        atoms.append({"el": f[0], "pos": [float(v) for v in f[1:4]], "q": float(f[4]),
                      "type": None})
    return atoms


def read_gjf(path):
    """Cartesian atoms of a one-job Gaussian input whose labels read element-type-charge,
    and the connectivity block after the molecule (1-based "atom partner order ...")."""
    blocks = [b.splitlines() for b in open(path).read().split("\n\n")]
    molecule, connectivity = blocks[2], blocks[3]
    atoms = []
    for line in molecule[1:]:
        label, x, y, z = line.split()
        el, mm_type, charge = label.split("-", 2)
        atoms.append({"el": el, "pos": [float(x), float(y), float(z)], "q": float(charge),
                      "type": mm_type})
    bonds = []
    for line in connectivity:
        f = line.split()
        bonds += [(int(f[0]) - 1, int(p) - 1) for p in f[1::2]]
    return atoms, bonds


def components(count, bonds):
    """Fragment index of each atom: connected components numbered by their lowest atom."""
    parent = list(range(count))

    def root(a):
        while parent[a] != a:
            a = parent[a]
        return a
    for a, b in bonds:
        parent[root(a)] = root(b)
    ids = {}
    return [ids.setdefault(root(a), len(ids)) for a in range(count)]


def read_sobtop(path):
    table = {}
    for line in open(path).read().splitlines():
        data = line.split(";")[0].split()
        if len(data) >= 3:
            table[data[0]] = (float(data[1]), float(data[2]))
    return table


def read_gromacs_atomtypes(path):
    """sigma (nm) and epsilon (kJ/mol) -> Rmin/2 (angstrom) and epsilon (kcal/mol)."""
    table = {}
    in_section = False
    for line in open(path).read().splitlines():
        text = line.strip()
        if not text or text[0] in ";#":
            continue
        if text.startswith("["):
            in_section = text.strip("[] ").lower() == "atomtypes"
            continue
        if in_section:
            f = text.split(";")[0].split()
            sigma, eps = float(f[-2]), float(f[-1])
            table[f[0]] = (10.0 * sigma * 2.0 ** (1.0 / 6.0) / 2.0, eps / KCAL_KJ)
    return table


def neighbours(atoms, i):
    """Covalent neighbours: within 1.2 angstrom of a hydrogen, else within 1.6 (C and O here)."""
    def limit(j):
        return 1.2 if "H" in (atoms[i]["el"], atoms[j]["el"]) else 1.6
    return [j for j in range(len(atoms))
            if j != i and math.dist(atoms[i]["pos"], atoms[j]["pos"]) < limit(j)]


def type_methanol_water(atoms, names):
    """Types each atom of methanol/water by its bonded neighbours.

    names maps the roles carbon, oxygen of an alcohol, oxygen of water, H on C,
    H on an alcohol O and H on a water O to type names.
    """
    out = []
    for i, atom in enumerate(atoms):
        nb = neighbours(atoms, i)
        els = sorted(atoms[j]["el"] for j in nb)
        if atom["el"] == "C":
            out.append(names["C"])
        elif atom["el"] == "O":
            out.append(names["water O"] if els == ["H", "H"] else names["alcohol O"])
        else:
            (heavy,) = nb
            if atoms[heavy]["el"] == "C":
                out.append(names["H on C"])
            else:
                hs = [j for j in neighbours(atoms, heavy) if atoms[j]["el"] == "H"]
                out.append(names["water H"] if len(hs) == 2 else names["alcohol H"])
    return out


def energies(atoms, fragment_of, params, typed):
    """Sum over atom pairs in different fragments (over every fragment pair)."""
    elec = rep = disp = 0.0
    for i in range(len(atoms)):
        for j in range(i + 1, len(atoms)):
            if fragment_of[i] == fragment_of[j]:
                continue
            r = math.dist(atoms[i]["pos"], atoms[j]["pos"])
            elec += atoms[i]["q"] * atoms[j]["q"] / (r / BOHR) * HARTREE_KJ
            (di, ei), (dj, ej) = params[i], params[j]
            big_r = di + dj if typed else math.sqrt(di * dj)
            eps = math.sqrt(ei * ej) * KCAL_KJ
            t = (big_r / r) ** 6
            rep += eps * t * t
            disp += -2.0 * eps * t
    return elec, rep, disp


def main():
    ex = "examples"
    results = []

    # Water dimer, element mode: molecules are atoms 1-3 and 4-6.
    w = read_extxyz(os.path.join(ex, "water_dimer.xyz"))
    results.append(("water_dimer", energies(w, [0, 0, 0, 1, 1, 1],
                                            [UFF[a["el"]] for a in w], False)))

    # Water dimer with TIP3P types from the GROMACS table, typed mode.
    wt = read_extxyz(os.path.join(ex, "water_dimer_typed.extxyz"))
    tip3p = read_gromacs_atomtypes(os.path.join(ex, "tip3p_atomtypes.itp"))
    results.append(("water_dimer_lj_table", energies(wt, [0, 0, 0, 1, 1, 1],
                                                     [tip3p[a["type"]] for a in wt], True)))

    # Cyclic water hexamer, TIP3P types: six molecules of three atoms each.
    hx = read_extxyz(os.path.join(ex, "water_hexamer.extxyz"))
    results.append(("water_hexamer", energies(hx, [i // 3 for i in range(len(hx))],
                                              [tip3p[a["type"]] for a in hx], True)))

    # Methanol (atoms 1-6) and water (atoms 7-9).
    mw = read_chg(os.path.join(ex, "methanol_water.chg"))
    frags = [0] * 6 + [1] * 3
    results.append(("methanol_water_chg", energies(mw, frags, [UFF[a["el"]] for a in mw], False)))

    gaff_types = type_methanol_water(mw, {"C": "c3", "alcohol O": "oh", "water O": "ow",
                                          "H on C": "h1", "alcohol H": "ho", "water H": "ho"})
    results.append(("methanol_water_gaff",
                    energies(mw, frags, [GAFF[t] for t in gaff_types], True)))

    # The same complex as a Gaussian input: charges from the atom labels,
    # fragments from the connectivity block, GAFF types from the geometry.
    mg, gjf_bonds = read_gjf(os.path.join(ex, "methanol_water.gjf"))
    gjf_types = type_methanol_water(mg, {"C": "c3", "alcohol O": "oh", "water O": "ow",
                                         "H on C": "h1", "alcohol H": "ho", "water H": "ho"})
    results.append(("methanol_water_gjf", energies(mg, components(len(mg), gjf_bonds),
                                                   [GAFF[t] for t in gjf_types], True)))

    table = read_sobtop(os.path.join(ex, "methanol_water_lj.txt"))
    rule_types = type_methanol_water(mw, {"C": "CT", "alcohol O": "OH", "water O": "OW",
                                          "H on C": "HC", "alcohol H": "HO", "water H": "HW"})
    results.append(("methanol_water_rules",
                    energies(mw, frags, [table[t] for t in rule_types], True)))

    # Acetate (atoms 1-7, net charge -1) and water (atoms 8-10, net charge 0), each
    # with EEM charges, element mode.
    aw = read_xyz(os.path.join(ex, "acetate_water.xyz"))
    for (first, last), total in (((0, 7), -1.0), ((7, 10), 0.0)):
        for atom, q in zip(aw[first:last], eem_charges(aw[first:last], total)):
            atom["q"] = q
    results.append(("acetate_water_eem", energies(aw, [0] * 7 + [1] * 3,
                                                  [UFF[a["el"]] for a in aw], False)))

    for name, (elec, rep, disp) in results:
        print("%-22s %.10f %.10f %.10f" % (name, elec, rep, disp))


if __name__ == "__main__":
    main()
