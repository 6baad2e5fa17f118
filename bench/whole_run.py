#!/usr/bin/python3
"""Whole-run benchmark of tarneda against a NumPy script of the same formulas.

Writes deterministic water boxes to a temporary directory and measures:

1. Two fragments of a water box (3,000 and 30,000 atoms by default): the
   whole tarneda run against bench/eda_numpy.py on the same file, wall-clock
   medians over --repeat runs each; the totals of both must agree.
2. Automatic fragmentation of the 10,000-water box (one fragment per
   molecule, 50 M fragment-pair rows in the report): CPU time, peak memory
   next to the size of the fragment-pair matrix, report size and the rate at
   which the report is written. The report rate is the report's bytes over
   the difference between the run with standard output on /dev/null and the
   same run on /dev/full, where writing stops at the first block, both in
   wall time and in CPU time (the CPU figure is the steadier one on a busy
   machine).

3. When double-precision GROMACS (gmx_d, Debian package gromacs) is
   installed: the two-fragment run of a 10,000-atom box against
   `gmx_d mdrun -rerun` of the same frame with a cut-off that holds every
   pair, both on two threads.

Usage: bench/whole_run.py [--tarneda build/tarneda] [--repeat 3]
       [--sizes 3000,30000] [--autofrag-waters 10000] [--no-autofrag]
       [--gromacs-atoms 10000]
Needs /usr/bin/python3 with NumPy (Debian package python3-numpy).
"""

import argparse
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent

# TIP3P-like water: O-H 0.9572 angstrom, H-O-H 104.52 degrees.
OH = 0.9572
HALF_ANGLE = math.radians(104.52) / 2.0
CHARGES = {"O": -0.834, "H": 0.417}
SPACING = 3.1  # angstrom between oxygen atoms, about the density of water

TOTAL_RE = re.compile(
    r"Total over unique fragment pairs:\s+Elec=(\S+)\s+Rep=(\S+)\s+Disp=(\S+)\s+vdW=(\S+)"
    r"\s+Total=(\S+)")


def water_box(waters):
    """Atoms (element, x, y, z) of `waters` molecules on a cubic grid, all
    with the same orientation, so covalent-radius bonding finds exactly one
    fragment per molecule."""
    side = math.ceil(waters ** (1.0 / 3.0))
    hx, hy = OH * math.sin(HALF_ANGLE), OH * math.cos(HALF_ANGLE)
    atoms = []
    for k in range(waters):
        i, j, l = k % side, (k // side) % side, k // (side * side)
        ox, oy, oz = i * SPACING, j * SPACING, l * SPACING
        atoms.append(("O", ox, oy, oz))
        atoms.append(("H", ox + hx, oy + hy, oz))
        atoms.append(("H", ox - hx, oy + hy, oz))
    return atoms


def write_extended_xyz(path, atoms, comment):
    lines = [str(len(atoms)),
             f'Properties=species:S:1:pos:R:3:charge:R:1 comment="{comment}"']
    for element, x, y, z in atoms:
        lines.append(f"{element} {x:.6f} {y:.6f} {z:.6f} {CHARGES[element]:.3f}")
    path.write_text("\n".join(lines) + "\n", encoding="ascii")


def measure(command, stdout):
    """Wall, CPU (user + system) and peak RSS of one child run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=stdout, stderr=subprocess.PIPE)
    counted = 0
    if stdout == subprocess.PIPE:
        while True:
            block = process.stdout.read(1 << 20)
            if not block:
                break
            counted += len(block)
    err = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return {
        "wall": wall,
        "cpu": usage.ru_utime + usage.ru_stime,
        "user": usage.ru_utime,
        "rss": usage.ru_maxrss * 1024,
        "status": process.returncode,
        "bytes": counted,
        "stderr": err.decode(errors="replace"),
    }


def totals_of(text):
    match = TOTAL_RE.search(text)
    if not match:
        raise SystemExit("whole_run: no total line in output:\n" + text[-2000:])
    return [float(v) for v in match.groups()]


def agree(a, b):
    return all(math.isclose(x, y, rel_tol=1e-8, abs_tol=1e-5) for x, y in zip(a, b))


def median_wall(command, repeat):
    times, output = [], None
    for _ in range(repeat):
        start = time.perf_counter()
        result = subprocess.run(command, capture_output=True, text=True, check=False)
        times.append(time.perf_counter() - start)
        if result.returncode != 0:
            raise SystemExit(f"whole_run: {' '.join(command)} failed:\n{result.stderr}")
        output = result.stdout
    return statistics.median(times), output


def two_fragment_case(tarneda, workdir, atoms_wanted, repeat):
    waters = atoms_wanted // 3
    path = workdir / f"water_{atoms_wanted}.xyz"
    write_extended_xyz(path, water_box(waters), f"{waters} waters")
    half = 3 * (waters // 2)
    frags = ["--frag", f"1-{half}", "--frag", f"{half + 1}-{3 * waters}"]
    t_tarneda, out_tarneda = median_wall([str(tarneda), str(path)] + frags, repeat)
    t_numpy, out_numpy = median_wall(
        ["/usr/bin/python3", str(HERE / "eda_numpy.py"), str(path)] + frags, repeat)
    a, b = totals_of(out_tarneda), totals_of(out_numpy)
    if not agree(a, b):
        raise SystemExit(f"whole_run: totals differ at {atoms_wanted} atoms:\n"
                         f"  tarneda {a}\n  numpy   {b}")
    print(f"{3 * waters:>7} atoms, 2 fragments: tarneda {t_tarneda:8.3f} s   "
          f"numpy {t_numpy:8.3f} s   numpy/tarneda {t_numpy / t_tarneda:7.1f}x   "
          f"(Total={a[4]:.6f} kJ/mol, agree)")


def autofrag_case(tarneda, workdir, waters):
    path = workdir / f"water_box_{waters}.xyz"
    write_extended_xyz(path, water_box(waters), f"{waters} waters")
    command = [str(tarneda), str(path)]
    with open(os.devnull, "wb") as null:
        full_run = measure(command, null)
    if full_run["status"] != 0:
        raise SystemExit("whole_run: autofrag run failed:\n" + full_run["stderr"])
    with open("/dev/full", "wb") as full:
        no_report = measure(command, full)
    counted = measure(command, subprocess.PIPE)
    report_bytes = counted["bytes"]
    report_seconds = full_run["wall"] - no_report["wall"]
    report_cpu = full_run["cpu"] - no_report["cpu"]
    matrix_bytes = waters * waters * 24
    gib = 1024.0 ** 3
    print(f"autofrag, {waters} waters ({3 * waters} atoms, {waters} fragments):")
    print(f"  CPU {full_run['cpu']:.2f} s (user {full_run['user']:.2f} s), "
          f"wall {full_run['wall']:.2f} s")
    print(f"  peak RSS {full_run['rss'] / gib:.3f} GiB; fragment-pair matrix "
          f"{matrix_bytes / gib:.3f} GiB; excess {(full_run['rss'] - matrix_bytes) / 2**20:.0f} MiB")
    print(f"  without the report (stdout on /dev/full) {no_report['wall']:.2f} s wall")
    def rate(seconds):
        return f"{report_bytes / seconds / 1e6:.0f} MB/s" if seconds > 0 else "n/a"
    print(f"  without the report (stdout on /dev/full) CPU {no_report['cpu']:.2f} s")
    print(f"  report {report_bytes / 1e9:.2f} GB: {report_seconds:.2f} s wall "
          f"({rate(report_seconds)}), {report_cpu:.2f} s CPU ({rate(report_cpu)})")


GROMACS_MDP = """integrator = md
nsteps = 0
cutoff-scheme = Verlet
pbc = xyz
verlet-buffer-tolerance = -1
rlist = {cutoff}
coulombtype = Reaction-field
epsilon-rf = 1
coulomb-modifier = None
rcoulomb = {cutoff}
vdwtype = Cut-off
vdw-modifier = None
rvdw = {cutoff}
constraints = none
energygrps = A B
nstcalcenergy = 1
nstenergy = 1
"""


def write_gromacs_inputs(workdir, atoms, half):
    """A TIP3P water box in a periodic cell large enough that the cut-off
    holds every pair, with index groups A (first `half` atoms) and B."""
    extent = max(max(a[1:]) for a in atoms) / 10.0
    cutoff = round(extent * math.sqrt(3.0) + 1.0, 1)
    box = 2.0 * cutoff + 0.5
    lines = ["water box", str(len(atoms))]
    names = ("OW", "HW1", "HW2")
    for k, (_, x, y, z) in enumerate(atoms):
        residue = k // 3 + 1
        lines.append(f"{residue % 100000:5d}{'SOL':<5}{names[k % 3]:>5}{(k + 1) % 100000:5d}"
                     f"{x / 10.0:8.3f}{y / 10.0:8.3f}{z / 10.0:8.3f}")
    lines.append(f"{box:10.5f}{box:10.5f}{box:10.5f}")
    (workdir / "conf.gro").write_text("\n".join(lines) + "\n", encoding="ascii")
    (workdir / "topol.top").write_text(
        '#include "amber99sb.ff/forcefield.itp"\n#include "amber99sb.ff/tip3p.itp"\n'
        f"[ system ]\nwater\n[ molecules ]\nSOL {len(atoms) // 3}\n", encoding="ascii")
    def group(name, first, last):
        numbers = [str(i) for i in range(first, last + 1)]
        rows = [" ".join(numbers[i:i + 15]) for i in range(0, len(numbers), 15)]
        return f"[ {name} ]\n" + "\n".join(rows) + "\n"
    (workdir / "index.ndx").write_text(group("A", 1, half) + group("B", half + 1, len(atoms)),
                                       encoding="ascii")
    (workdir / "rerun.mdp").write_text(GROMACS_MDP.format(cutoff=cutoff), encoding="ascii")


def gromacs_case(tarneda, workdir, atoms_wanted, repeat, gmx):
    """tarneda against double-precision GROMACS re-running the same frame
    with every pair inside the cut-off (GROMACS also computes the pairs
    inside each group); both on two threads, wall-clock medians."""
    waters = atoms_wanted // 3
    atoms = water_box(waters)
    half = 3 * (waters // 2)
    gro_dir = workdir / f"gromacs_{atoms_wanted}"
    gro_dir.mkdir()
    write_gromacs_inputs(gro_dir, atoms, half)
    prep = subprocess.run([gmx, "grompp", "-f", "rerun.mdp", "-c", "conf.gro", "-p",
                           "topol.top", "-n", "index.ndx", "-o", "rerun.tpr", "-maxwarn", "5"],
                          cwd=gro_dir, capture_output=True, text=True, check=False)
    if prep.returncode != 0:
        raise SystemExit("whole_run: grompp failed:\n" + prep.stderr[-3000:])
    rerun = [gmx, "mdrun", "-s", str(gro_dir / "rerun.tpr"), "-rerun", str(gro_dir / "conf.gro"),
             "-deffnm", str(gro_dir / "rerun"), "-ntmpi", "1", "-ntomp", "2", "-nb", "cpu"]
    probe = subprocess.run(rerun, capture_output=True, text=True, check=False)
    if probe.returncode != 0:
        reason = re.search(r"Fatal error:\n(.*)", probe.stderr)
        print("GROMACS comparison skipped: gmx_d mdrun does not run here"
              + (f" ({reason.group(1).strip()})" if reason else ""))
        return
    t_gromacs, _ = median_wall(rerun, repeat)
    path = workdir / f"water_{atoms_wanted}.xyz"
    write_extended_xyz(path, atoms, f"{waters} waters")
    frags = ["--frag", f"1-{half}", "--frag", f"{half + 1}-{3 * waters}"]
    t_tarneda, _ = median_wall([str(tarneda), str(path)] + frags, repeat)
    print(f"{3 * waters:>7} atoms, 2 fragments: tarneda {t_tarneda:8.3f} s   "
          f"GROMACS (double, mdrun -rerun) {t_gromacs:8.3f} s   "
          f"GROMACS/tarneda {t_gromacs / t_tarneda:7.1f}x")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tarneda", default=str(REPO / "build" / "tarneda"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--sizes", default="3000,30000",
                        help="atom counts of the two-fragment boxes")
    parser.add_argument("--autofrag-waters", type=int, default=10000)
    parser.add_argument("--no-autofrag", action="store_true")
    parser.add_argument("--gromacs-atoms", type=int, default=10000,
                        help="atoms of the box run against double-precision GROMACS when "
                             "gmx_d is installed (0: skip)")
    args = parser.parse_args()
    tarneda = Path(args.tarneda).resolve()
    if not tarneda.is_file():
        raise SystemExit(f"whole_run: no program at {tarneda} (build it or pass --tarneda)")
    with tempfile.TemporaryDirectory(prefix="tarneda-whole-run-") as tmp:
        workdir = Path(tmp)
        print(f"tarneda: {tarneda}; medians of {args.repeat} runs")
        for size in (int(v) for v in args.sizes.split(",") if v):
            two_fragment_case(tarneda, workdir, size, args.repeat)
        gmx = shutil.which("gmx_d")
        if args.gromacs_atoms > 0 and gmx:
            gromacs_case(tarneda, workdir, args.gromacs_atoms, args.repeat, gmx)
        elif args.gromacs_atoms > 0:
            print("GROMACS comparison skipped: no gmx_d on PATH (Debian package gromacs)")
        if not args.no_autofrag:
            autofrag_case(tarneda, workdir, args.autofrag_waters)


if __name__ == "__main__":
    main()
