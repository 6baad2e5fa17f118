#pragma once
// The loader's per-family branches. Each reads one input, selects the
// requested frame, record or job and appends it with append_molecule.
// Each expects `options.frame` to be at least 1 (load_inputs checks it).

#include <string>

#include "apps/tarneda/input.hpp"

namespace tarneda {

/// CHG, XYZ and extended XYZ (`format` is Chg, Xyz or Extxyz); throws InputError.
void load_xyz_like(const InputLoadOptions& options, const std::string& path, InputFormat format,
                   LoadedSystem& system);

/// MOL, SDF and MOL2 (`format` is Mol, Sdf or Mol2): record `options.frame`
/// of the file; throws InputError.
void load_molecule_file(const InputLoadOptions& options, const std::string& path,
                        InputFormat format, LoadedSystem& system);

/// GJF and COM: Link1 job `options.frame` of the file, with its Cartesian
/// atoms and connectivity bonds; throws InputError.
void load_gaussian_input(const InputLoadOptions& options, const std::string& path,
                         LoadedSystem& system);

/// InputBondTable when the molecule has a connected bond or is a single atom
/// (whose empty bond table is complete); None otherwise.
TopologySource molecule_topology_source(const tarn::chem::mol::Molecule& molecule);

}  // namespace tarneda
