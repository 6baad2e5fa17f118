#pragma once
// The loader's per-family branches. Each reads one input, selects the
// requested frame, record or job and appends it with append_molecule.

#include <string>

#include "apps/tarneda/input.hpp"

namespace tarneda {

/// CHG, XYZ and extended XYZ (`format` is Chg, Xyz or Extxyz); throws InputError.
void load_xyz_like(const InputLoadOptions& options, const std::string& path, InputFormat format,
                   LoadedSystem& system);

}  // namespace tarneda
