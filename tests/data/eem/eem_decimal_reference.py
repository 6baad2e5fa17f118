# Reference EEM charges for the MOL2-based tests in
# tests/chem/forcefield/test_eem.cpp (dioxin.mol2) and
# tests/apps/tarneda/test_charge.cpp (water_dimer.mol2): Gaussian elimination
# with partial pivoting in 50-digit decimal arithmetic, standard library only.
# Not needed by the build or the tests.
import os
from decimal import Decimal as D, getcontext

getcontext().prec = 50
HERE = os.path.dirname(os.path.abspath(__file__))
P = {'C1': ('2.482', '0.464'), 'C2': ('2.464', '0.392'), 'Cl1': ('2.519', '1.45'),
     'H1': ('2.385', '0.737'), 'O1': ('2.825', '0.844')}
KAPPA = D('0.302')


def solve(m, b):
    n = len(b)
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        b[c], b[p] = b[p], b[c]
        for r in range(c + 1, n):
            f = m[r][c] / m[c][c]
            for k in range(c, n):
                m[r][k] -= f * m[c][k]
            b[r] -= f * b[c]
    x = [D(0)] * n
    for i in reversed(range(n)):
        x[i] = (b[i] - sum(m[i][k] * x[k] for k in range(i + 1, n))) / m[i][i]
    return x


def eem(types, xyz, total):
    n = len(types)
    m = [[D(0)] * (n + 1) for _ in range(n + 1)]
    b = [D(0)] * (n + 1)
    for i in range(n):
        a, h = P[types[i]]
        m[i][i], b[i] = D(h), -D(a)
        m[i][n] = m[n][i] = D(1)
        for j in range(n):
            if j != i:
                r = sum((D(p) - D(q)) ** 2 for p, q in zip(xyz[i], xyz[j])).sqrt()
                m[i][j] = KAPPA / r
    b[n] = D(total)
    return solve(m, b)


def read_mol2(path):
    lines = open(path).read().split('\n')
    a0, b0 = lines.index('@<TRIPOS>ATOM'), lines.index('@<TRIPOS>BOND')
    atoms = [l.split() for l in lines[a0 + 1:b0] if l.strip()]
    order = [0] * len(atoms)
    for _, i, j, o in (l.split() for l in lines[b0 + 1:] if l.strip()):
        for k in (int(i) - 1, int(j) - 1):
            order[k] = max(order[k], int(o))
    element = lambda t: 'Cl' if t.startswith('Cl') else t[0]
    types = [element(a[5]) + str(order[k]) for k, a in enumerate(atoms)]
    return types, [a[2:5] for a in atoms]


def show(name, types, xyz, total):
    x = eem(types, xyz, total)
    print(name, 'Q=%s' % total, ' '.join('%.15g' % v for v in x[:-1]), 'chi=%.15g' % -x[-1])


types, xyz = read_mol2(os.path.join(HERE, '..', 'mol', 'dioxin.mol2'))
show('dioxin', types, xyz, 0)
types, xyz = read_mol2(os.path.join(HERE, '..', 'bond', 'water_dimer.mol2'))
show('water 1', types[:3], xyz[:3], 0)
show('water 2', types[3:], xyz[3:], -1)
