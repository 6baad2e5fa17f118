#!/usr/bin/python3
"""Writes the small trajectory fixtures of the trajectory reader tests with
the writers of Debian's python3-mdanalysis and python3-mdtraj, and what
MDAnalysis reads back from each file into <file>.ref.txt.

Run from this folder: /usr/bin/python3 make_fixtures.py
The system is 8 waters (24 atoms) moving on a fixed random walk in a
triclinic cell, 5 frames; tiny.* has 3 atoms (XTC stores those uncompressed).
The files of real/ come from public repositories (real/README.md); only
their references are written here.
"""
import glob
import os
import warnings

import numpy as np
import MDAnalysis as mda
import mdtraj

warnings.filterwarnings("ignore")

FRAMES = 5
CELL = [24.0, 26.0, 28.0, 80.0, 95.0, 100.0]


def water_universe(waters, frames, seed):
    atoms = 3 * waters
    u = mda.Universe.empty(atoms, n_residues=waters, atom_resindex=np.repeat(np.arange(waters), 3),
                           residue_segindex=[0] * waters, trajectory=True)
    u.add_TopologyAttr("names", ["OW", "HW1", "HW2"] * waters)
    u.add_TopologyAttr("types", ["O", "H", "H"] * waters)
    u.add_TopologyAttr("elements", ["O", "H", "H"] * waters)
    u.add_TopologyAttr("resnames", ["SOL"] * waters)
    u.add_TopologyAttr("resids", list(range(1, waters + 1)))
    rng = np.random.default_rng(seed)
    start = rng.uniform(0.0, 20.0, size=(atoms, 3))
    steps = rng.normal(0.0, 0.3, size=(frames, atoms, 3))
    coordinates = (start + np.cumsum(steps, axis=0)).astype(np.float32)
    from MDAnalysis.coordinates.memory import MemoryReader
    dims = np.array([CELL] * frames, dtype=np.float32)
    dims[:, :3] += np.arange(frames, dtype=np.float32)[:, None] * 0.5
    u.load_new(coordinates, format=MemoryReader, dimensions=dims, dt=2.0)
    return u


def write_mdanalysis(u, path, **kw):
    with mda.Writer(path, u.atoms.n_atoms, **kw) as w:
        for _ in u.trajectory:
            w.write(u.atoms)


def write_reference(path, n_atoms, n_frames, timesteps):
    """Per frame the time, the cell (lengths and angles, or none) and the
    float32 positions in angstrom, as MDAnalysis read them."""
    lines = [f"atoms {n_atoms} frames {n_frames}"]
    for ts in timesteps:
        dims = ts.dimensions
        cell = "none" if dims is None else " ".join(repr(float(v)) for v in dims)
        lines.append(f"frame {ts.frame + 1} time {float(ts.time)!r} cell {cell}")
        for x, y, z in ts.positions:
            lines.append(f"{float(x)!r} {float(y)!r} {float(z)!r}")
    with open(path + ".ref.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


def dump_reference(path, topology=None):
    """What MDAnalysis reads from a fixture, every frame."""
    u = mda.Universe(topology, path) if topology else mda.Universe(path)
    write_reference(path, u.atoms.n_atoms, len(u.trajectory), u.trajectory)


def dump_real_reference(path, frames=4):
    """What MDAnalysis's coordinate reader alone reads from a file of real/
    (they come without their topologies); only the first `frames` frames, to
    keep the references small."""
    reader = mda.coordinates.core.get_reader_for(path)(path)
    write_reference(path, reader.n_atoms, reader.n_frames, reader[:frames])


def mdtraj_copy(u, path):
    """The same frames written by mdtraj's writers (nm, ps)."""
    xyz = np.array([ts.positions.copy() for ts in u.trajectory], dtype=np.float32) / 10.0
    lengths = np.array([ts.dimensions[:3] for ts in u.trajectory], dtype=np.float32) / 10.0
    angles = np.array([ts.dimensions[3:] for ts in u.trajectory], dtype=np.float32)
    time = np.arange(len(u.trajectory), dtype=np.float32) * 2.0
    top = mdtraj.Topology()
    chain = top.add_chain()
    for i in range(u.atoms.n_residues):
        residue = top.add_residue("HOH", chain)
        top.add_atom("O", mdtraj.element.oxygen, residue)
        top.add_atom("H1", mdtraj.element.hydrogen, residue)
        top.add_atom("H2", mdtraj.element.hydrogen, residue)
    traj = mdtraj.Trajectory(xyz, top, time=time, unitcell_lengths=lengths, unitcell_angles=angles)
    traj.save(path)


def main():
    u = water_universe(8, FRAMES, seed=20261213)
    u.atoms.write("water.pdb")  # topology for the binary formats
    for name in ["water.xyz", "water.dcd", "water.xtc", "water.trr", "water.ncdf"]:
        write_mdanalysis(u, name)
    write_mdanalysis(u, "water_models.pdb", multiframe=True)
    dump_reference("water.xyz")
    dump_reference("water_models.pdb")
    for name in ["water.dcd", "water.xtc", "water.trr", "water.ncdf"]:
        dump_reference(name, "water.pdb")
    for name in ["water_mdtraj.dcd", "water_mdtraj.xtc", "water_mdtraj.trr", "water_mdtraj.nc"]:
        mdtraj_copy(u, name)
        dump_reference(name, "water.pdb")
    tiny = water_universe(1, 3, seed=7)
    tiny.atoms.write("tiny.pdb")
    write_mdanalysis(tiny, "tiny.xtc")
    dump_reference("tiny.xtc", "tiny.pdb")
    for path in sorted(glob.glob("real/*")):
        if not path.endswith(".ref.txt") and not path.endswith(".md"):  # README.md
            dump_real_reference(path)
    # MDAnalysis caches XDR frame offsets beside the files; they are not fixtures.
    for cache in glob.glob(".*_offsets.*") + glob.glob("real/.*_offsets.*"):
        os.remove(cache)


if __name__ == "__main__":
    main()
