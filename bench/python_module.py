#!/usr/bin/python3
"""Costs of the Python module on top of the calculation.

1. `import tarnlib` against a bare interpreter start (`-c pass`), wall-clock
   medians over --repeat runs each, taken alternately in one call.
2. A 30,000-atom water box in two fragments and in 100 fragments: the
   calculate() call against reading its arrays (fragment_pairs,
   atom_contributions, charges, each summed so the memory is touched) and,
   for scale, against building the same atom table as Python objects one
   element at a time. Medians over --repeat runs.

Usage: PYTHONPATH=build/python bench/python_module.py [--repeat 7] [--waters 10000]
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from whole_run import water_box, write_extended_xyz  # noqa: E402


def import_times(repeat):
    env = dict(os.environ)
    bare, module = [], []
    for _ in range(repeat):
        for command, times in (("pass", bare), ("import tarnlib", module)):
            start = time.perf_counter()
            subprocess.run([sys.executable, "-c", command], check=True, env=env)
            times.append(time.perf_counter() - start)
    return statistics.median(bare), statistics.median(module)


def timed(function, repeat):
    times, value = [], None
    for _ in range(repeat):
        start = time.perf_counter()
        value = function()
        times.append(time.perf_counter() - start)
    return statistics.median(times), value


def read_arrays(result):
    return (result.fragment_pairs.sum() + result.atom_contributions.sum()
            + result.charges.sum())


def per_element_table(result):
    contributions = result.atom_contributions
    return [tuple(float(v) for v in row) for row in contributions]


def array_case(tarnlib, system, fragments, repeat, label):
    calc_time, result = timed(lambda: tarnlib.calculate(system, fragments), repeat)
    array_time, _ = timed(lambda: read_arrays(result), repeat)
    python_time, _ = timed(lambda: per_element_table(result), repeat)
    print(f"{label}: calculate {calc_time * 1e3:.1f} ms; arrays {array_time * 1e3:.3f} ms "
          f"({array_time / calc_time:.2e} of the calculation); per-element Python table "
          f"{python_time * 1e3:.1f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--waters", type=int, default=10000)
    args = parser.parse_args()

    bare, module = import_times(args.repeat)
    print(f"import: interpreter start {bare * 1e3:.1f} ms, with import tarnlib "
          f"{module * 1e3:.1f} ms, import itself {max(module - bare, 0) * 1e3:.1f} ms")

    import tarnlib
    with tempfile.TemporaryDirectory() as scratch:
        path = pathlib.Path(scratch) / "box.extxyz"
        write_extended_xyz(path, water_box(args.waters), "water box")
        system = tarnlib.load(path)
        atoms = len(system)
        half = 3 * (args.waters // 2)
        two = tarnlib.fragment(system, [range(half), range(half, atoms)])
        array_case(tarnlib, system, two, args.repeat, f"{atoms} atoms, 2 fragments")
        step = 3 * (args.waters // 100)
        blocks = [range(k, min(k + step, atoms)) for k in range(0, atoms, step)]
        many = tarnlib.fragment(system, blocks)
        array_case(tarnlib, system, many, args.repeat, f"{atoms} atoms, {len(many)} fragments")


if __name__ == "__main__":
    main()
