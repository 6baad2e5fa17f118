// A program built against an installed tarnlib: reads an extended-XYZ file
// whose first three atoms are one fragment and the rest another, gives every
// atom its UFF element Lennard-Jones record and prints the interaction
// energy, as `tarneda <file> --frag 1-3 --frag 4-N` does.
//
//   water_dimer_eda examples/water_dimer.xyz

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "chem/forcefield/lj.hpp"
#include "chem/fragment/partition.hpp"
#include "post/eda_ff/calculate.hpp"
#include "structure/xyz_parser.hpp"

namespace eda = tarn::post::eda_ff;
namespace ff = tarn::chem::forcefield;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: water_dimer_eda <file.xyz>\n");
        return 2;
    }
    const tarn::structure::XyzParseResult parsed = tarn::structure::parse_file(argv[1]);
    if (!parsed.success || parsed.frames.empty()) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], parsed.error_message.c_str());
        return 1;
    }
    const tarn::structure::XyzFrame& frame = parsed.frames.front();
    const auto charges = frame.get_real_scalar_property("charge");
    if (!charges || frame.geometry.size() < 4) {
        std::fprintf(stderr, "need a charge column and at least four atoms\n");
        return 1;
    }

    const ff::LJParameterTable uff = ff::make_uff_element_lj_table(ff::LJDistanceConvention::UffX);
    std::vector<eda::EDAFFAtom> atoms;
    for (std::size_t i = 0; i < frame.geometry.size(); ++i) {
        const auto& source = frame.geometry[i];
        const ff::LJParameter* lj = uff.find("UF_" + source.element);
        if (lj == nullptr) {
            std::fprintf(stderr, "no UFF record for %s\n", source.element.c_str());
            return 1;
        }
        atoms.push_back({source.element, source.x, source.y, source.z, (*charges)[i], lj->type, *lj});
    }

    tarn::chem::fragment::FragmentGroup first{1, "A", {0, 1, 2}, {}};
    tarn::chem::fragment::FragmentGroup second{2, "B", std::vector<std::size_t>(atoms.size() - 3), {}};
    std::iota(second.atoms.begin(), second.atoms.end(), std::size_t{3});
    const auto partition = tarn::chem::fragment::make_fragment_partition(
        atoms.size(), {first, second}, true);

    eda::EDAFFOptions options;
    options.mixing_rule = eda::LJMixingRule::UffGeometric;
    const eda::EDAFFResult result = eda::calculate(atoms, partition.partition, options);
    if (result.status != eda::EDAFFStatus::Complete) {
        std::fprintf(stderr, "calculation failed\n");
        return 1;
    }
    const eda::EnergyComponents& e = result.total;
    std::printf("Elec=%.6f  Rep=%.6f  Disp=%.6f  vdW=%.6f  Total=%.6f\n", e.electrostatic,
                e.repulsion, e.dispersion, e.repulsion + e.dispersion,
                e.electrostatic + e.repulsion + e.dispersion);
    return 0;
}
